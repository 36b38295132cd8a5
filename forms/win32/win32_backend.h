// Real windows for the window model (Windows only): the program's forms
// become top-level windows, edits and buttons the system's controls, the
// grid and the radio group windows of our own; labels and pictures are
// painted by their form. Keys go through the model's keyboard rules
// before any control sees them.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "forms/application.h"

namespace forms::win32 {

class Win32Backend : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;

    void attach(Application& app) override;
    void form_destroyed(Form& f) override;
    void control_destroyed(Form& f, Control& c) override;
    void show_form(Form& f, bool modal) override;
    void hide_form(Form& f, ModalResult result) override;
    void control_changed(Form& f, Control& c, Change what) override;
    void form_changed(Form& f) override;
    void focus_changed(Form& f, Control* c) override;
    void wait_event(Form& top) override;
    void process_messages() override;
    void message_box(std::string_view text, std::string_view caption, bool closed_at_once) override;
    void set_busy(bool on) override;
    Rect work_area() const override;
    std::uint32_t tick_count() const override;
    std::pair<int, int> frame_extra(BorderStyle b) const override;

    // A font of the model as a GDI font (kept for the life of the backend).
    HFONT font(const Font& f);
    HBRUSH brush(Color c);
    Application& app() const { return *app_; }
    bool busy() const { return busy_; }

    // Window procedures' way back to the backend.
    void command(Form& f, HWND control, WORD code);
    void fire_timer(UINT_PTR id);

private:
    void route(MSG& msg);
    Form* form_of(HWND hwnd) const;
    void create_window(Form& f);
    void create_control(Form& f, Control& c);
    void update_control(Form& f, Control& c, Change what);
    void update_timer(Timer& t);
    void place_form(Form& f);

    HWND timer_window_ = nullptr;
    bool busy_ = false;
    bool setting_text_ = false;
    std::map<std::tuple<std::string, int, bool, bool, bool>, HFONT> fonts_;
    std::map<std::uint32_t, HBRUSH> brushes_;
    std::map<UINT_PTR, Timer*> timers_;
    std::map<Timer*, UINT_PTR> timer_ids_;
    UINT_PTR next_timer_id_ = 1;
    std::map<const Form*, std::vector<HWND>> disabled_;  // per open modal window: the windows it disabled
};

}  // namespace forms::win32

#endif
