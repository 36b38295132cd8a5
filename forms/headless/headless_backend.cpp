#include <algorithm>
#include <cctype>
#include <cstdio>

#include "forms/headless/headless.h"

namespace forms::headless {

HeadlessBackend::HeadlessBackend(HeadlessConfig config) : config_(config) { tick_base_ = config.start_ticks; }

std::uint32_t HeadlessBackend::tick_count() const { return tick_base_ + static_cast<std::uint32_t>(now_); }

void HeadlessBackend::set_ticks(std::uint32_t t) { tick_base_ = t - static_cast<std::uint32_t>(now_); }

std::pair<int, int> HeadlessBackend::frame_extra(BorderStyle b) const {
    return {config_.frame_width,
            b == BorderStyle::single_no_buttons ? config_.frame_height_no_buttons : config_.frame_height};
}

// ---- timers on the virtual clock ----

namespace {

std::vector<Timer*> live_timers(const Application& app) {
    std::vector<Timer*> v;
    for (Form* f : app.forms())
        for (Control* c : f->controls())
            if (c->kind() == ControlKind::timer) v.push_back(static_cast<Timer*>(c));
    return v;
}

bool still_alive(const Application& app, const Timer* t) {
    for (Timer* x : live_timers(app))
        if (x == t) return true;
    return false;
}

}  // namespace

bool HeadlessBackend::fire_due_timers() {
    bool fired = false;
    for (Timer* t : live_timers(*app_)) {
        // A handler may have switched off or destroyed a timer of the list.
        if (!still_alive(*app_, t) || !t->enabled() || t->interval() == 0) continue;
        if (static_cast<std::uint32_t>(tick_count() - t->started_at()) < t->interval()) continue;
        fired = true;
        t->fire();
    }
    return fired;
}

bool HeadlessBackend::next_timer_due(std::uint64_t& at) const {
    bool any = false;
    for (Timer* t : live_timers(*app_)) {
        if (!t->enabled() || t->interval() == 0) continue;
        std::uint32_t elapsed = tick_count() - t->started_at();
        std::uint64_t due = now_ + (elapsed >= t->interval() ? 0 : t->interval() - elapsed);
        if (!any || due < at) at = due;
        any = true;
    }
    return any;
}

void HeadlessBackend::advance(std::uint64_t ms) {
    std::uint64_t target = now_ + ms;
    std::uint64_t at = 0;
    while (next_timer_due(at) && at <= target) {
        now_ = std::max(now_, at);
        fire_due_timers();
    }
    now_ = std::max(now_, target);
}

void HeadlessBackend::process_messages() {
    ++rounds_;
    fire_due_timers();
    now_ += config_.message_step_ms;
}

bool HeadlessBackend::has_own_timer(const Form& f) const {
    for (Control* c : f.controls())
        if (c->kind() == ControlKind::timer && c->enabled() && static_cast<Timer*>(c)->interval() > 0) return true;
    return false;
}

// ---- windows ----

void HeadlessBackend::show_form(Form& f, bool) {
    script_ended_ = false;
    shown_.erase(&f);
    waiting_.erase(&f);
    idle_since_ = now_;
    ++shows_;
}

void HeadlessBackend::hide_form(Form& f, ModalResult result) {
    if (!shown_.count(&f)) snapshot(f);
    shown_.erase(&f);
    waiting_.erase(&f);
    // The script ran out: the windows are taken down unseen, none closed.
    if (script_ended_) return;
    std::string line = "close " + f.class_name() + " " + modal_result_name(result);
    // A modal window that closed because the run is ending says so.
    if (app_->terminate_requested() && &f != app_->main_form()) line += " (terminated)";
    transcript_.add(line);
    if (Form* a = app_->active_form(); a && a != &f && shown_.count(a)) transcript_.add("back " + a->class_name());
    idle_since_ = now_;
}

void HeadlessBackend::form_destroyed(Form& f) {
    shown_.erase(&f);
    waiting_.erase(&f);
}

void HeadlessBackend::control_changed(Form&, Control& c, Change what) {
    if (script_ended_) return;
    if (c.kind() == ControlKind::label && what == Change::text) {
        auto& l = static_cast<Label&>(c);
        if (l.status_line()) transcript_.add("status " + l.name() + " " + quote(l.text()));
    }
}

void HeadlessBackend::set_busy(bool) {}

void HeadlessBackend::paint_grids(Form& f) {
    for (Control* c : f.controls())
        if (c->kind() == ControlKind::string_grid && c->visible()) {
            RecordingCanvas canvas;
            static_cast<StringGrid*>(c)->paint(canvas);
            grid_paint_[c] = std::move(canvas.ops);
        }
}

namespace {

std::string colour_name(Color c) {
    struct Named {
        Color c;
        const char* name;
    };
    static constexpr Named names[] = {
        {colors::black, "black"},   {colors::white, "white"},       {colors::navy, "navy"},
        {colors::red, "red"},       {colors::yellow, "yellow"},     {colors::sky_blue, "skyblue"},
        {colors::maroon, "maroon"}, {colors::green, "green"},       {colors::money_green, "moneygreen"},
        {colors::silver, "silver"}, {colors::gray, "gray"},         {colors::button_face, "buttonface"},
        {colors::highlight, "highlight"},
    };
    for (const auto& n : names)
        if (n.c == c) return n.name;
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

const char* bars_name(ScrollBars b) {
    switch (b) {
        case ScrollBars::none: return "none";
        case ScrollBars::horizontal: return "horizontal";
        case ScrollBars::vertical: return "vertical";
        case ScrollBars::both: return "both";
    }
    return "?";
}

// One drawn row: each cell's text as drawn, its text colour on its
// background, and the font style.
std::string drawn_row(const std::vector<RecordingCanvas::Op>& ops, int row, int cols) {
    std::string l;
    bool any = false;
    for (int col = 0; col < cols; ++col) {
        const RecordingCanvas::Op* fill = nullptr;
        const RecordingCanvas::Op* text = nullptr;
        for (const auto& op : ops)
            if (op.row == row && op.col == col) (op.kind == RecordingCanvas::Op::fill ? fill : text) = &op;
        if (!fill && !text) continue;
        any = true;
        const Font& font = text ? text->font : fill->font;
        l += col == 0 ? " " : ", ";
        l += quote(text ? text->text : std::string());
        l += " " + colour_name(font.color) + "/" + colour_name(fill ? fill->brush : text->brush);
        if (font.bold) l += " bold";
        if (font.italic) l += " italic";
        if (font.strike_out) l += " struck";
    }
    return any ? l : std::string();
}

}  // namespace

std::string HeadlessBackend::grid_position(const StringGrid& g) const {
    return "row " + std::to_string(g.row()) + " top " + std::to_string(g.top_row()) + " left " +
           std::to_string(g.scroll_x());
}

std::vector<std::string> HeadlessBackend::describe(const Form& f) const {
    std::vector<std::string> out;
    out.push_back("show " + f.class_name() + " " + quote(f.caption()));
    for (Control* c : f.controls()) {
        if (!c->visible()) continue;
        std::string off = c->enabled() ? "" : " disabled";
        switch (c->kind()) {
            case ControlKind::label:
                out.push_back("  label " + c->name() + " " + quote(static_cast<Label*>(c)->text()));
                break;
            case ControlKind::static_text:
                out.push_back("  text " + c->name() + " " + quote(static_cast<StaticText*>(c)->text()));
                break;
            case ControlKind::edit:
                out.push_back("  edit " + c->name() + " " + quote(static_cast<Edit*>(c)->text()) + off);
                break;
            case ControlKind::radio_group: {
                auto* r = static_cast<RadioGroup*>(c);
                std::string l = "  radio " + c->name() + " " + quote(r->caption()) + " items";
                for (const auto& item : r->items()) l += " " + quote(item);
                l += " index " + std::to_string(r->item_index()) + off;
                out.push_back(l);
                break;
            }
            case ControlKind::progress_bar: {
                auto* p = static_cast<ProgressBar*>(c);
                out.push_back("  progress " + c->name() + " " + std::to_string(p->position()) + "/" +
                              std::to_string(p->max()));
                break;
            }
            case ControlKind::string_grid: {
                auto* g = static_cast<StringGrid*>(c);
                out.push_back("  grid " + c->name() + " " + std::to_string(g->col_count()) + "x" +
                              std::to_string(g->row_count()) + " " + grid_position(*g) + " bars " +
                              bars_name(g->scroll_bars()) + off);
                auto painted = grid_paint_.find(c);
                for (int r = 0; r < g->row_count(); ++r) {
                    std::string l = "    " + std::to_string(r) + ":";
                    for (int col = 0; col < g->col_count(); ++col) l += " " + quote(g->cell(col, r));
                    out.push_back(l);
                    if (painted == grid_paint_.end()) continue;
                    std::string drawn = drawn_row(painted->second, r, g->col_count());
                    if (!drawn.empty()) out.push_back("    " + std::to_string(r) + " drawn:" + drawn);
                }
                break;
            }
            case ControlKind::button:
                if (c->enabled()) out.push_back("  button " + c->name() + " " + quote(static_cast<Button*>(c)->caption()));
                break;
            case ControlKind::picture:
            case ControlKind::timer:
                break;
        }
    }
    if (Control* fc = f.active_control()) out.push_back("  focus " + fc->name());
    return out;
}

void HeadlessBackend::snapshot(Form& f) {
    shown_.insert(&f);
    if (f.visible()) paint_grids(f);
    for (auto& l : describe(f)) transcript_.add(std::move(l));
}

// ---- the user ----

namespace {

char char_for_key(std::uint16_t key, bool shift) {
    if (key >= 'A' && key <= 'Z') return static_cast<char>(shift ? key : key - 'A' + 'a');
    if (key >= '0' && key <= '9') return static_cast<char>(key);
    switch (key) {
        case vk::enter: return '\r';
        case vk::escape: return 27;
        case vk::back: return 8;
        case vk::space: return ' ';
        default: return 0;
    }
}

bool is_nav_key(std::uint16_t key) {
    return key == vk::left || key == vk::right || key == vk::up || key == vk::down || key == vk::home ||
           key == vk::end || key == vk::prior || key == vk::next || key == vk::del;
}

}  // namespace

void HeadlessBackend::press_key(Form& f, std::uint16_t key, bool shift, char ch) {
    std::uint64_t shows_before = shows_;
    if (key != 0) {
        KeyEvent e;
        e.key = key;
        e.shift = shift;
        KeyOutcome o = f.key_down(e);
        if (o == KeyOutcome::pass) {
            Control* focus = f.active_control();
            if (focus && focus->can_focus() && is_nav_key(key)) {
                if (focus->kind() == ControlKind::edit) static_cast<Edit*>(focus)->edit_key(key, shift);
                if (focus->kind() == ControlKind::string_grid) static_cast<StringGrid*>(focus)->nav_key(key);
                if (focus->kind() == ControlKind::radio_group) {
                    auto* r = static_cast<RadioGroup*>(focus);
                    int n = static_cast<int>(r->items().size());
                    int step = (key == vk::down || key == vk::right) ? 1 : (key == vk::up || key == vk::left) ? -1 : 0;
                    if (n > 0 && step != 0) r->set_item_index(std::clamp(r->item_index() + step, 0, n - 1));
                }
            }
        } else if (o == KeyOutcome::dialog_key) {
            ch = 0;  // a dialog key types nothing
        }
        // A key-down consumed by a handler still yields its character: the
        // window manager translated the key before the handler ran.
    }
    if (ch != 0 && shows_ == shows_before && f.visible()) {
        if (!f.key_char(ch)) {
            Control* focus = f.active_control();
            if (focus && focus->kind() == ControlKind::edit && focus->can_focus()) static_cast<Edit*>(focus)->type_char(ch);
        }
    }
    // The key is released in the window that has the focus then; a window
    // opened by the key-down takes the release itself.
    if (key != 0 && shows_ == shows_before && f.visible()) {
        KeyEvent e;
        e.key = key;
        e.shift = shift;
        f.key_up(e);
    }
}

void HeadlessBackend::log_user(const Action& a, std::string_view suffix) {
    transcript_.add("> " + a.describe() + std::string(suffix));
}

void HeadlessBackend::apply(Form& top, const Action& a) {
    // A grid whose selection or scroll position the action moved says so.
    std::vector<std::pair<const StringGrid*, std::string>> grids;
    for (Control* c : top.controls())
        if (c->kind() == ControlKind::string_grid && c->visible())
            grids.emplace_back(static_cast<StringGrid*>(c), grid_position(*static_cast<StringGrid*>(c)));
    apply_action(top, a);
    if (closing(top)) return;
    for (const auto& [g, before] : grids)
        if (grid_position(*g) != before) transcript_.add("  grid " + g->name() + " " + grid_position(*g));
}

void HeadlessBackend::apply_action(Form& top, const Action& a) {
    auto need = [&](ControlKind kind) -> Control* {
        Control* c = top.find(a.control);
        if (!c) throw ScriptError(top.class_name() + " hat kein Element " + a.control + " (" + a.describe() + ")");
        if (c->kind() != kind)
            throw ScriptError(a.control + " in " + top.class_name() + " ist " + control_kind_name(c->kind()) + ", nicht " +
                              control_kind_name(kind) + " (" + a.describe() + ")");
        if (!c->can_focus()) {
            log_user(a, " (ignored: not enabled or not visible)");
            return nullptr;
        }
        log_user(a);
        return c;
    };
    switch (a.kind) {
        case Action::Kind::type: {
            auto* e = static_cast<Edit*>(need(ControlKind::edit));
            if (!e) return;
            top.set_active_control(e);
            for (char ch : a.text) {
                unsigned char u = static_cast<unsigned char>(ch);
                if (std::isalnum(u) && u < 128) {
                    press_key(top, static_cast<std::uint16_t>(std::toupper(u)), std::isupper(u) != 0, ch);
                } else {
                    press_key(top, ch == ' ' ? vk::space : 0, false, ch);
                }
                if (!top.visible() || top.active_control() != e) break;
            }
            break;
        }
        case Action::Kind::key:
            log_user(a);
            press_key(top, a.key, a.shift, char_for_key(a.key, a.shift));
            break;
        case Action::Kind::click: {
            Control* c = top.find(a.control);
            if (!c) throw ScriptError(top.class_name() + " hat kein Element " + a.control + " (" + a.describe() + ")");
            if (!c->focusable()) {
                log_user(a, " (ignored: nothing to click)");
                return;
            }
            if (!c->can_focus()) {
                log_user(a, " (ignored: not enabled or not visible)");
                return;
            }
            log_user(a);
            if (c->kind() == ControlKind::button) static_cast<Button*>(c)->press();
            else c->set_focus();
            break;
        }
        case Action::Kind::pick: {
            auto* r = static_cast<RadioGroup*>(need(ControlKind::radio_group));
            if (!r) return;
            if (a.index < 0 || a.index >= static_cast<int>(r->items().size()))
                throw ScriptError(a.control + " hat kein Element " + std::to_string(a.index));
            r->pick(a.index);
            break;
        }
        case Action::Kind::choose_row: {
            auto* g = static_cast<StringGrid*>(need(ControlKind::string_grid));
            if (!g) return;
            if (a.index < g->fixed_rows() || a.index >= g->row_count())
                throw ScriptError(a.control + " hat keine Zeile " + std::to_string(a.index));
            g->user_click(std::max(g->col(), g->fixed_cols()), a.index);
            if (a.dbl_click) g->user_dbl_click();
            else press_key(top, vk::enter, false, '\r');
            break;
        }
        case Action::Kind::wait:
            log_user(a);
            waiting_.insert(&top);
            break;
        case Action::Kind::pause:
            log_user(a);
            advance(a.ms);
            break;
        case Action::Kind::select_row: {
            auto* g = static_cast<StringGrid*>(need(ControlKind::string_grid));
            if (!g) return;
            if (a.index < g->fixed_rows() || a.index >= g->row_count())
                throw ScriptError(a.control + " hat keine Zeile " + std::to_string(a.index));
            g->user_click(std::max(g->col(), g->fixed_cols()), a.index);
            break;
        }
        case Action::Kind::wheel: {
            auto* g = static_cast<StringGrid*>(need(ControlKind::string_grid));
            if (!g) return;
            g->user_wheel(a.down);
            break;
        }
        case Action::Kind::close:
            if (top.border_style() != BorderStyle::single) {
                log_user(a, " (ignored: no close box)");
                return;
            }
            log_user(a);
            top.close();
            break;
    }
    // A window that is closing is not painted again before it disappears.
    if (!closing(top)) paint_grids(top);
}

bool HeadlessBackend::closing(const Form& f) const {
    return !f.visible() || (f.showing_modal() && f.modal_result() != mr::none) ||
           (&f == app_->main_form() && app_->main_closed());
}

void HeadlessBackend::wait_event(Form& top) {
    script_ended_ = false;
    try {
        next_event(top);
    } catch (const ScriptExhausted&) {
        script_ended_ = true;
        throw;
    } catch (const ScriptError&) {
        script_ended_ = true;
        throw;
    }
}

void HeadlessBackend::next_event(Form& top) {
    if (!shown_.count(&top)) snapshot(top);
    // Whatever fell due at this instant comes before the user.
    if (fire_due_timers()) return;
    bool own_timer = has_own_timer(top);
    bool waiting = waiting_.count(&top) != 0;
    const Action* a = user_.peek();
    if (a && !waiting && (a->form == top.class_name() || (a->form.empty() && !own_timer))) {
        Action act = user_.take();
        apply(top, act);
        idle_since_ = now_;
        return;
    }
    if (own_timer || waiting) {
        std::uint64_t at = 0;
        if (!next_timer_due(at))
            throw ScriptExhausted(top.class_name(), "Fenster " + top.class_name() +
                                                         " wartet auf seinen Timer, aber kein Timer läuft");
        if (at - idle_since_ > config_.give_up_after_ms)
            throw ScriptExhausted(top.class_name(), "Fenster " + top.class_name() +
                                                         " schließt sich nicht von selbst (nur Timer-Ticks)");
        now_ = std::max(now_, at);
        fire_due_timers();
        return;
    }
    if (Action d; default_answer && default_answer(&top, {}, d)) {
        d.form.clear();
        apply(top, d);
        idle_since_ = now_;
        return;
    }
    if (a)
        throw ScriptExhausted(top.class_name(), "Fenster " + top.class_name() + " wartet auf den Benutzer; die nächste Aktion (" +
                                                     a->describe() + ") gilt einem anderen Fenster");
    throw ScriptExhausted(top.class_name(),
                          "Fenster " + top.class_name() + " wartet auf den Benutzer, aber das Skript hat keine Aktion mehr");
}

void HeadlessBackend::message_box(std::string_view text, std::string_view caption, bool closed_at_once) {
    transcript_.add("message " + quote(caption) + " " + quote(text));
    if (closed_at_once) {
        transcript_.add("close MessageBox ok (terminated)");
        return;
    }
    const Action* a = user_.peek();
    Action act;
    if (a && (a->form.empty() || a->form == "MessageBox")) {
        act = user_.take();
    } else if (default_answer && default_answer(nullptr, text, act)) {
        act.form.clear();
    } else {
        script_ended_ = true;
        throw ScriptExhausted("MessageBox", a ? "Meldung " + quote(text) + " wartet auf den Benutzer; die nächste Aktion (" +
                                                    a->describe() + ") gilt einem anderen Fenster"
                                              : "Meldung " + quote(text) +
                                                    " wartet auf den Benutzer, aber das Skript hat keine Aktion mehr");
    }
    bool closes = act.kind == Action::Kind::click || act.kind == Action::Kind::close ||
                  (act.kind == Action::Kind::key &&
                   (act.key == vk::enter || act.key == vk::escape || act.key == vk::space));
    if (!closes) {
        script_ended_ = true;
        throw ScriptError("Eine Meldung kennt nur Enter, Esc, Space, click und close (" + act.describe() + ")");
    }
    log_user(act);
    transcript_.add("close MessageBox ok");
}

}  // namespace forms::headless
