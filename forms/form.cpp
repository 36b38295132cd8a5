#include "forms/form.h"

#include <algorithm>

#include "base/cp1252.h"
#include "forms/application.h"

namespace forms {

Form::Form(Application& app, std::string class_name, Form* owner)
    : app_(&app), class_name_(std::move(class_name)), owner_(owner) {
    app.form_created(*this);
}

Form::~Form() { app_->form_destroyed(*this); }

void Form::set_caption(TextArg t) {
    caption_ = std::string(t.v);
    app_->form_changed(*this);
}

void Form::set_client_size(int w, int h) {
    client_width_ = w;
    client_height_ = h;
    app_->form_changed(*this);
}

int Form::width() const { return client_width_ + app_->backend().frame_extra(border_).first; }
int Form::height() const { return client_height_ + app_->backend().frame_extra(border_).second; }
void Form::set_width(int outer) { set_client_size(outer - app_->backend().frame_extra(border_).first, client_height_); }
void Form::set_height(int outer) { set_client_size(client_width_, outer - app_->backend().frame_extra(border_).second); }

void Form::set_position(int left, int top) {
    left_ = left;
    top_ = top;
    app_->form_changed(*this);
}

void Form::center_on_screen() {
    Rect wa = app_->work_area();
    set_position(wa.left + (wa.width - width()) / 2, wa.top + (wa.height - height()) / 2);
}

void Form::set_window_state(WindowState s) {
    window_state_ = s;
    app_->form_changed(*this);
}

void Form::set_color(Color c) {
    color_ = c;
    app_->form_changed(*this);
}

void Form::set_font(const Font& f) {
    font_ = f;
    for (Control* c : controls_)
        if (c->parent_font()) control_changed(*c, Change::font);
}

void Form::set_font_face(TextArg name, int pixel_height) {
    Font f = font_;
    f.name = std::string(name.v);
    f.height = pixel_height;
    set_font(f);
}

bool Form::active() const { return app_->active_form() == this; }

void Form::close() {
    if (modal_) {
        set_modal_result(mr::cancel);
        return;
    }
    CloseAction a = CloseAction::hide;
    if (on_close) on_close(a);
    if (a == CloseAction::none) return;
    if (app_->main_form() == this) {
        app_->close_main();
        app_->terminate();
    } else if (visible_) {
        visible_ = false;
        app_->backend().hide_form(*this, mr::none);
    }
}

void Form::set_active_control(Control* c) {
    if (c == active_control_) return;
    active_control_ = c;
    // Entering a field by the keyboard selects its whole text.
    if (c && c->kind() == ControlKind::edit) static_cast<Edit*>(c)->select_all();
    app_->backend().focus_changed(*this, c);
}

void Form::ensure_focus() {
    if (active_control_ && active_control_->can_focus()) return;
    for (Control* c : tab_ordered())
        if (c->can_focus()) {
            set_active_control(c);
            return;
        }
}

std::vector<Control*> Form::tab_ordered() const {
    std::vector<Control*> v;
    for (Control* c : controls_)
        if (c->focusable() && c->tab_stop()) v.push_back(c);
    std::stable_sort(v.begin(), v.end(), [](const Control* a, const Control* b) {
        bool ua = a->tab_order() < 0, ub = b->tab_order() < 0;
        if (ua != ub) return !ua;
        if (!ua && a->tab_order() != b->tab_order()) return a->tab_order() < b->tab_order();
        return a->creation_index() < b->creation_index();
    });
    return v;
}

void Form::select_next(bool forward) {
    std::vector<Control*> order = tab_ordered();
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), active_control_);
    std::size_t n = order.size();
    std::size_t start = it == order.end() ? (forward ? n - 1 : 0) : static_cast<std::size_t>(it - order.begin());
    for (std::size_t step = 1; step <= n; ++step) {
        std::size_t i = forward ? (start + step) % n : (start + n - step % n) % n;
        if (order[i]->can_focus()) {
            set_active_control(order[i]);
            return;
        }
    }
}

Control* Form::find(std::string_view name) const {
    for (Control* c : controls_)
        if (c->name() == name) return c;
    return nullptr;
}

std::vector<Button*> Form::key_order() const {
    if (!esc_order_.empty()) return esc_order_;
    std::vector<Button*> v;
    for (Control* c : controls_)
        if (c->kind() == ControlKind::button) v.push_back(static_cast<Button*>(c));
    return v;
}

Button* Form::default_button() const {
    for (Button* b : key_order())
        if (b->is_default()) return b;
    return nullptr;
}

void Form::register_control(Control* c) {
    c->creation_index_ = next_creation_index_++;
    controls_.push_back(c);
}

void Form::unregister_control(Control* c) {
    app_->backend().control_destroyed(*this, *c);
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    esc_order_.erase(std::remove(esc_order_.begin(), esc_order_.end(), c), esc_order_.end());
    if (active_control_ == c) active_control_ = nullptr;
}

void Form::control_changed(Control& c, Change what) {
    if (what == Change::enabled || what == Change::visible) {
        // A control that can no longer take the focus keeps it, as Windows
        // does; the keyboard rules check can_focus() themselves.
    }
    app_->control_changed(*this, c, what);
}

static bool takes_arrows(const Control* c) {
    return c && (c->kind() == ControlKind::edit || c->kind() == ControlKind::string_grid ||
                 c->kind() == ControlKind::radio_group);
}

KeyOutcome Form::key_down(KeyEvent e) {
    e.up = false;
    bool plain = !e.ctrl && !e.alt;
    Control* focus = active_control_;
    // Dialog keys first, as the window manager offers them to the form
    // before the focused control and before key preview.
    if (e.key == vk::tab && plain) {
        select_next(!e.shift);
        return KeyOutcome::dialog_key;
    }
    if ((e.key == vk::left || e.key == vk::right || e.key == vk::up || e.key == vk::down) && plain &&
        !takes_arrows(focus)) {
        select_next(e.key == vk::right || e.key == vk::down);
        return KeyOutcome::dialog_key;
    }
    if ((e.key == vk::enter || e.key == vk::escape) && plain && !e.shift) {
        bool focus_is_button = focus && focus->kind() == ControlKind::button;
        for (Button* b : key_order()) {
            bool answers;
            if (e.key == vk::enter)
                answers = focus_is_button ? b == focus : b->is_default();
            else
                answers = b->is_cancel();
            if (answers && b->can_focus()) {
                b->click();
                return KeyOutcome::dialog_key;
            }
        }
    }
    if (key_preview_ && on_key_down) {
        on_key_down(e);
        if (e.key == 0) return KeyOutcome::consumed;
    }
    if (focus && focus->kind() == ControlKind::string_grid) {
        auto* g = static_cast<StringGrid*>(focus);
        if (g->on_key_down) {
            g->on_key_down(e);
            if (e.key == 0) return KeyOutcome::consumed;
        }
    }
    return KeyOutcome::pass;
}

void Form::key_up(KeyEvent e) {
    e.up = true;
    if (key_preview_ && on_key_up) on_key_up(e);
}

bool Form::access_key(char c) {
    char u = static_cast<char>(base::cp1252_upper(static_cast<unsigned char>(c)));
    for (Button* b : key_order())
        if (b->accelerator() == u && b->can_focus()) {
            b->click();
            return true;
        }
    return false;
}

bool Form::key_char(char c) {
    Control* focus = active_control_;
    bool wants_chars = focus && (focus->kind() == ControlKind::edit || focus->kind() == ControlKind::string_grid);
    if (!wants_chars && static_cast<unsigned char>(c) > 32 && access_key(c)) return true;
    if (key_preview_ && on_key_press) {
        on_key_press(c);
        if (c == 0) return true;
    }
    if (!focus) return false;
    if (focus->kind() == ControlKind::string_grid) {
        auto* g = static_cast<StringGrid*>(focus);
        if (g->on_key_press) {
            g->on_key_press(c);
            if (c == 0) return true;
        }
        return false;
    }
    return false;
}

}  // namespace forms
