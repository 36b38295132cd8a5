// The application object: title, main window, modal windows, timers,
// message handling, the plain message box, the hourglass and the run's end.
// The screen is a Backend: headless (scripted user, transcript) or win32.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forms/form.h"
#include "forms/types.h"

namespace forms {

class Backend;

class Application {
public:
    explicit Application(Backend& backend);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Backend& backend() const { return *backend_; }

    const std::string& title() const { return title_; }
    void set_title(TextArg t) { title_ = std::string(t.v); }

    // Shows `main` and handles messages until it closes or terminate() is
    // called. OnActivate of the main form runs when it is first shown.
    void run(Form& main);
    Form* main_form() const { return main_form_; }

    // Shows `f` modally: every other window is disabled until it closes;
    // returns its modal result. After terminate() the window is shown,
    // activated and closed again at once with result cancel.
    ModalResult show_modal(Form& f);

    // Handles every pending message once (activations, due timers, paints).
    void process_messages();

    // A plain message window with one OK button; returns when it is closed
    // (at once after terminate()). An empty caption shows the title.
    void message_box(TextArg text, TextArg caption = std::string_view{});

    // The hourglass pointer for the whole program.
    void begin_busy();
    void end_busy();
    bool busy() const { return busy_; }

    // The screen without the task bar.
    Rect work_area() const;

    void terminate();
    bool terminate_requested() const { return terminated_; }

    // Milliseconds, wrapping at 2^32 (GetTickCount; headless: the virtual clock).
    std::uint32_t tick_count() const;
    // Reads the ticks, handles pending messages, and repeats while fewer than
    // `ms` milliseconds (difference modulo 2^32) have passed. Messages are
    // handled at least once, so 0 or a negative count handles them once.
    void wait_ms(std::int32_t ms);

    // The window that has the focus: top of the modal stack, else the main form.
    Form* active_form() const;
    const std::vector<Form*>& modal_stack() const { return modal_stack_; }
    // Every form alive, in creation order.
    const std::vector<Form*>& forms() const { return forms_; }

    // For forms and backends.
    void form_created(Form& f);
    void form_destroyed(Form& f);
    void control_changed(Form& f, Control& c, Change what);
    void form_changed(Form& f);
    // Runs queued activations (OnActivate) of the active form.
    void run_pending();
    // Queues OnActivate of `f` for the next message handling.
    void queue_activation(Form& f);
    // The form's main loop or modal loop ends when this is true.
    bool main_closed() const { return main_closed_; }
    void close_main() { main_closed_ = true; }

private:
    Backend* backend_;
    std::string title_;
    Form* main_form_ = nullptr;
    bool main_closed_ = false;
    bool busy_ = false;
    bool terminated_ = false;
    std::vector<Form*> forms_;
    std::vector<Form*> modal_stack_;
    std::vector<Form*> pending_activation_;
};

// What a screen offers the application. The modal and main loops live in
// Application; a backend shows and hides windows and waits for one event.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void attach(Application& app) { app_ = &app; }

    virtual void form_created(Form&) {}
    virtual void form_destroyed(Form&) {}
    virtual void control_destroyed(Form&, Control&) {}
    // The form becomes visible (modal: every other window is disabled).
    virtual void show_form(Form& f, bool modal) = 0;
    virtual void hide_form(Form& f, ModalResult result) = 0;
    virtual void control_changed(Form&, Control&, Change) {}
    virtual void form_changed(Form&) {}
    virtual void focus_changed(Form&, Control*) {}

    // Waits for one event for the active window `top` and handles it.
    virtual void wait_event(Form& top) = 0;
    // Handles whatever is pending without waiting.
    virtual void process_messages() = 0;

    virtual void message_box(std::string_view text, std::string_view caption, bool closed_at_once) = 0;
    virtual void set_busy(bool on) = 0;
    virtual Rect work_area() const = 0;
    virtual std::uint32_t tick_count() const = 0;
    // Outer size minus client size for a border style: {width, height}.
    virtual std::pair<int, int> frame_extra(BorderStyle b) const;

protected:
    Application* app_ = nullptr;
};

}  // namespace forms
