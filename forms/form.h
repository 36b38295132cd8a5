// A window of the program. Window classes derive from Form, hold their
// controls as members and set the handlers in their constructor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/picture.h"
#include "forms/types.h"

namespace forms {

class Application;

enum class BorderStyle {
    single,             // fixed single border, title bar with its buttons (system menu, close box)
    single_no_buttons,  // fixed single border, title bar without any button
};
enum class WindowState { normal, maximized };
enum class CloseAction { none, hide, free };

// What the keyboard rules did with a key-down.
enum class KeyOutcome {
    dialog_key,  // Enter, Esc, Tab or an arrow moved focus or pressed a button; no character follows
    consumed,    // a handler set the key to 0
    pass,        // the focused control's own behaviour applies, a character may follow
};

class Form {
public:
    Form(Application& app, std::string class_name, Form* owner = nullptr);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Application& app() const { return *app_; }
    // "Tinfofrm", ...: the name the transcript and the scripted user use.
    const std::string& class_name() const { return class_name_; }

    const std::string& caption() const { return caption_; }
    void set_caption(TextArg t);

    // Client area in pixels; width()/height() are the outer size, title
    // bar and borders included (as the backend measures them).
    int client_width() const { return client_width_; }
    int client_height() const { return client_height_; }
    void set_client_size(int w, int h);
    int width() const;
    int height() const;
    void set_width(int outer);
    void set_height(int outer);
    // Outer top-left in screen coordinates.
    int left() const { return left_; }
    int top() const { return top_; }
    void set_position(int left, int top);
    // Centred on the screen's work area whenever it is shown.
    bool centered() const { return centered_; }
    void set_centered(bool on) { centered_ = on; }
    // Centres now on the work area.
    void center_on_screen();

    BorderStyle border_style() const { return border_; }
    void set_border_style(BorderStyle b) { border_ = b; }
    WindowState window_state() const { return window_state_; }
    void set_window_state(WindowState s);

    Color color() const { return color_; }
    void set_color(Color c);
    const Font& font() const { return font_; }
    void set_font(const Font& f);
    void set_font_face(TextArg name, int pixel_height);
    const Image& icon() const { return icon_; }
    void set_icon(const Image& i) { icon_ = i; }

    // The form sees keys before its controls (OnKeyDown, OnKeyUp, OnKeyPress).
    bool key_preview() const { return key_preview_; }
    void set_key_preview(bool on) { key_preview_ = on; }

    ModalResult modal_result() const { return modal_result_; }
    void set_modal_result(ModalResult r) { modal_result_ = r; }

    Form* owner() const { return owner_; }
    void set_owner(Form* f) { owner_ = f; }

    bool visible() const { return visible_; }
    bool showing_modal() const { return modal_; }
    bool active() const;

    // Handlers. OnActivate runs each time the form becomes the active window
    // of the program: when shown, and again when a modal window shown on top
    // of it closes. A window that wants its work once guards that itself.
    std::function<void()> on_activate;
    std::function<void(KeyEvent&)> on_key_down;
    std::function<void(KeyEvent&)> on_key_up;
    std::function<void(char&)> on_key_press;
    std::function<void(CloseAction&)> on_close;

    // Closes the form: a modal form ends its loop with modal result cancel
    // (unless OnClose answers none); the main form ends the program's loop.
    void close();

    // Focus.
    Control* active_control() const { return active_control_; }
    void set_active_control(Control* c);
    // Focus to the next (or previous) control in tab order that can take it.
    void select_next(bool forward);

    // Controls in creation order; by name (nullptr when none).
    const std::vector<Control*>& controls() const { return controls_; }
    Control* find(std::string_view name) const;
    // Focusable controls in tab order.
    std::vector<Control*> tab_ordered() const;

    // Order in which Enter and Esc are offered to the buttons: creation order
    // unless set; the first button able to answer takes the key.
    void set_esc_order(std::vector<Button*> order) { esc_order_ = std::move(order); }
    std::vector<Button*> key_order() const;
    Button* default_button() const;

    // Keyboard entry, called by the backends; the rules live here:
    //  - Tab / Shift-Tab move the focus in tab order (disabled or hidden controls skipped);
    //    arrows do so too unless the focused control takes arrows itself;
    //  - Enter presses the focused button, else the enabled default button; none → passes on;
    //  - Esc presses the first enabled button with the cancel role (key_order());
    //  - anything else goes to OnKeyDown when key preview is on, then to the focused control.
    KeyOutcome key_down(KeyEvent e);
    void key_up(KeyEvent e);
    // A typed character (after a key-down that passed): access keys of buttons
    // when the focused control takes no characters; OnKeyPress when key preview
    // is on; the grid's OnKeyPress. True when one of them took it; otherwise
    // the backend lets the focused edit type it (Edit::type_char or natively).
    bool key_char(char c);
    // Alt+letter: presses the button with that access key.
    bool access_key(char c);

    // Backend data (a window handle on Windows).
    void* peer = nullptr;

    // For the model's own bookkeeping.
    void register_control(Control* c);
    void unregister_control(Control* c);
    void control_changed(Control& c, Change what);
    void set_visible_internal(bool on) { visible_ = on; }
    void set_modal_internal(bool on) { modal_ = on; }
    // Focus to the active control or the first in tab order, if none can take it yet.
    void ensure_focus();

private:
    Application* app_;
    std::string class_name_;
    Form* owner_;
    std::string caption_;
    int client_width_ = 300, client_height_ = 200;
    int left_ = 0, top_ = 0;
    bool centered_ = true;
    BorderStyle border_ = BorderStyle::single;
    WindowState window_state_ = WindowState::normal;
    Color color_ = colors::button_face;
    Font font_;
    Image icon_;
    bool key_preview_ = false;
    ModalResult modal_result_ = mr::none;
    bool visible_ = false;
    bool modal_ = false;
    Control* active_control_ = nullptr;
    std::vector<Control*> controls_;
    std::vector<Button*> esc_order_;
    int next_creation_index_ = 0;
};

}  // namespace forms
