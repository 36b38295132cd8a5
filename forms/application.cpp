#include "forms/application.h"

#include <algorithm>

#include "platform/ticks.h"

namespace forms {

std::pair<int, int> Backend::frame_extra(BorderStyle) const { return {6, 25}; }

Application::Application(Backend& backend) : backend_(&backend) { backend.attach(*this); }

Application::~Application() = default;

void Application::form_created(Form& f) {
    forms_.push_back(&f);
    backend_->form_created(f);
}

void Application::form_destroyed(Form& f) {
    backend_->form_destroyed(f);
    forms_.erase(std::remove(forms_.begin(), forms_.end(), &f), forms_.end());
    modal_stack_.erase(std::remove(modal_stack_.begin(), modal_stack_.end(), &f), modal_stack_.end());
    pending_activation_.erase(std::remove(pending_activation_.begin(), pending_activation_.end(), &f),
                              pending_activation_.end());
    if (main_form_ == &f) main_form_ = nullptr;
}

void Application::control_changed(Form& f, Control& c, Change what) { backend_->control_changed(f, c, what); }

void Application::form_changed(Form& f) { backend_->form_changed(f); }

Form* Application::active_form() const {
    if (!modal_stack_.empty()) return modal_stack_.back();
    if (main_form_ && main_form_->visible()) return main_form_;
    return nullptr;
}

void Application::queue_activation(Form& f) {
    if (std::find(pending_activation_.begin(), pending_activation_.end(), &f) == pending_activation_.end())
        pending_activation_.push_back(&f);
}

void Application::run_pending() {
    while (!pending_activation_.empty()) {
        Form* f = pending_activation_.front();
        pending_activation_.erase(pending_activation_.begin());
        // Only the window that is still the active one hears of it.
        if (f == active_form() && f->on_activate) f->on_activate();
    }
}

void Application::run(Form& main) {
    main_form_ = &main;
    main_closed_ = false;
    if (main.centered() && main.window_state() == WindowState::normal) main.center_on_screen();
    main.ensure_focus();
    main.set_visible_internal(true);
    backend_->show_form(main, false);
    queue_activation(main);
    while (true) {
        run_pending();
        if (main_closed_ || terminated_ || main_form_ != &main) break;
        backend_->wait_event(main);
    }
    if (main_form_ == &main && main.visible()) {
        main.set_visible_internal(false);
        backend_->hide_form(main, mr::none);
    }
}

namespace {
// Takes a modal window off the stack however its loop ends (an exception
// such as the end of the process included).
struct ModalGuard {
    Application& app;
    Form& f;
    std::vector<Form*>& stack;
    ~ModalGuard() {
        auto it = std::find(stack.begin(), stack.end(), &f);
        if (it != stack.end()) stack.erase(it);
        f.set_modal_internal(false);
        if (f.visible()) {
            f.set_visible_internal(false);
            app.backend().hide_form(f, f.modal_result());
        }
        if (Form* a = app.active_form()) app.queue_activation(*a);
    }
};
}  // namespace

ModalResult Application::show_modal(Form& f) {
    f.set_modal_result(mr::none);
    f.set_modal_internal(true);
    if (f.centered() && f.window_state() == WindowState::normal) f.center_on_screen();
    f.ensure_focus();
    modal_stack_.push_back(&f);
    ModalGuard guard{*this, f, modal_stack_};
    f.set_visible_internal(true);
    backend_->show_form(f, true);
    queue_activation(f);
    while (true) {
        run_pending();
        if (terminated_) f.set_modal_result(mr::cancel);
        if (f.modal_result() != mr::none) {
            CloseAction a = CloseAction::hide;
            if (f.on_close && !terminated_) f.on_close(a);
            if (a != CloseAction::none) break;
            f.set_modal_result(mr::none);
        }
        backend_->wait_event(f);
    }
    return f.modal_result();
}

void Application::process_messages() {
    run_pending();
    backend_->process_messages();
    run_pending();
}

void Application::message_box(TextArg text, TextArg caption) {
    std::string_view cap = caption.v.empty() ? std::string_view(title_) : caption.v;
    // A plain message window is not one of the program's forms: closing it
    // does not activate the form below again.
    backend_->message_box(text.v, cap, terminated_);
}

void Application::begin_busy() {
    busy_ = true;
    backend_->set_busy(true);
}

void Application::end_busy() {
    busy_ = false;
    backend_->set_busy(false);
}

Rect Application::work_area() const { return backend_->work_area(); }

void Application::terminate() { terminated_ = true; }

std::uint32_t Application::tick_count() const { return backend_->tick_count(); }

void Application::wait_ms(std::int32_t ms) {
    std::uint32_t start = tick_count();
    while (true) {
        process_messages();
        // Modulo 2^32, so a wait across the wrap of the counter lasts as long.
        std::uint32_t elapsed = platform::ticks_elapsed(start, tick_count());
        if (ms <= 0 || elapsed >= static_cast<std::uint32_t>(ms)) break;
    }
}

}  // namespace forms
