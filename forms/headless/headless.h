// The screen without a screen: a virtual clock, a scripted user who answers
// every modal window, and a transcript of what a user would have seen.
// The format of the transcript is described in forms/headless/transcript.md.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/application.h"
#include "forms/canvas.h"

namespace forms::headless {

// One thing the user does. `form` names the window class the action is
// meant for ("" = whatever window is active, "MessageBox" for a plain
// message window).
struct Action {
    enum class Kind { type, key, click, pick, choose_row, wait, pause, close, select_row, wheel };
    Kind kind = Kind::key;
    std::string form;
    std::string control;
    std::string text;  // type: code page 1252
    std::uint16_t key = 0;
    bool shift = false;
    int index = 0;          // pick: item (0-based); choose_row, select_row: grid row
    bool dbl_click = false;  // choose_row: double click instead of Enter
    bool down = false;       // wheel: turned towards the user
    std::uint32_t ms = 0;    // pause
    // "type Edit1 \"D\"", "key Enter", ... (UTF-8), as in the transcript.
    std::string describe() const;
};

// A queue of actions. Each action applies to the active modal window when
// it waits for input; an action that names a window waits for that window.
// While the active window has an enabled timer of its own, the timers run
// first and only actions naming that window are taken.
class ScriptedUser {
public:
    // The next action added is meant for windows of this class only.
    ScriptedUser& in(std::string form_class);
    ScriptedUser& type(std::string control, std::string text_cp1252);
    ScriptedUser& key(std::uint16_t vk, bool shift = false);
    ScriptedUser& enter() { return key(vk::enter); }
    ScriptedUser& esc() { return key(vk::escape); }
    ScriptedUser& tab(bool shift = false) { return key(vk::tab, shift); }
    ScriptedUser& f1() { return key(vk::f1); }
    // A letter or digit key (upper case letter = with shift).
    ScriptedUser& letter(char c);
    ScriptedUser& click(std::string control);
    ScriptedUser& pick(std::string control, int item);
    ScriptedUser& choose_row(std::string control, int row, bool dbl_click = false);
    // A click on grid row `row` only (the row becomes the selection).
    ScriptedUser& select_row(std::string control, int row);
    // One notch of the mouse wheel over the grid.
    ScriptedUser& wheel(std::string control, bool down);
    // Let the active window's timers run until it closes by itself.
    ScriptedUser& wait();
    // Let `ms` milliseconds pass (timers fire) before the next action.
    ScriptedUser& pause(std::uint32_t ms);
    // The title bar's close box (only windows that have one).
    ScriptedUser& close();

    ScriptedUser& add(Action a);
    bool empty() const { return actions_.empty(); }
    std::size_t remaining() const { return actions_.size(); }
    const Action* peek() const { return actions_.empty() ? nullptr : &actions_.front(); }
    Action take();

    // Reads a script: one action per line (UTF-8), a line starting with '#' is a comment:
    //   [Window:] type CONTROL TEXT | key NAME [shift] | enter | esc | tab | f1
    //   | click CONTROL | pick CONTROL N | row CONTROL N [dbl] | select CONTROL N
    //   | wheel CONTROL down|up | wait | pause MS | close
    // Key names: Enter Esc Tab F1 Up Down Left Right Home End PgUp PgDn Back Del Space,
    // or a single letter or digit. False with a message naming the line on a bad line.
    bool parse(std::string_view script, std::string& error);

private:
    std::deque<Action> actions_;
    std::string next_form_;
};

// The script has no action for a window that waits for the user.
class ScriptExhausted : public std::runtime_error {
public:
    ScriptExhausted(std::string form, const std::string& why)
        : std::runtime_error(why), form_(std::move(form)) {}
    const std::string& form() const { return form_; }

private:
    std::string form_;
};

// An action that cannot mean anything in the window it meets (an unknown
// control, a control of the wrong kind).
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Transcript {
public:
    void add(std::string line) {
        if (on_line) on_line(line);
        lines_.push_back(std::move(line));
    }
    // Called with every line as it is added (a log that must survive a cut-off run).
    std::function<void(const std::string&)> on_line;
    const std::vector<std::string>& lines() const { return lines_; }
    // Every line followed by a newline.
    std::string text() const;
    bool contains(std::string_view needle) const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

struct HeadlessConfig {
    Rect work_area{0, 0, 1024, 740};
    std::uint32_t start_ticks = 0;
    // Virtual time that one round of message handling takes.
    std::uint32_t message_step_ms = 1;
    // A window that only waits for timers longer than this (virtual time)
    // is taken as hanging.
    std::uint64_t give_up_after_ms = 24ull * 3600 * 1000;
    // Title bar and borders (outer minus client size).
    int frame_width = 6, frame_height = 25, frame_height_no_buttons = 25;
};

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(HeadlessConfig config = {});

    ScriptedUser& user() { return user_; }
    Transcript& transcript() { return transcript_; }
    const HeadlessConfig& config() const { return config_; }

    // Asked when a window (`form`, or nullptr and the text for a plain
    // message window) waits for the user and the script has no action for
    // it: true with the action to take, which the transcript shows like a
    // scripted one. Without it, or when it answers false, the run stops with
    // ScriptExhausted as before.
    std::function<bool(const Form* form, std::string_view message, Action& out)> default_answer;

    void set_work_area(const Rect& r) { config_.work_area = r; }
    void set_ticks(std::uint32_t t);
    // Lets `ms` of virtual time pass, firing the timers that fall due.
    void advance(std::uint64_t ms);
    // Virtual milliseconds since the backend was made (does not wrap).
    std::uint64_t elapsed() const { return now_; }
    // Rounds of message handling so far.
    std::uint64_t message_rounds() const { return rounds_; }

    void show_form(Form& f, bool modal) override;
    void hide_form(Form& f, ModalResult result) override;
    void form_destroyed(Form& f) override;
    void control_destroyed(Form&, Control& c) override { grid_paint_.erase(&c); }
    void control_changed(Form& f, Control& c, Change what) override;
    void wait_event(Form& top) override;
    void process_messages() override;
    void message_box(std::string_view text, std::string_view caption, bool closed_at_once) override;
    void set_busy(bool on) override;
    Rect work_area() const override { return config_.work_area; }
    std::uint32_t tick_count() const override;
    std::pair<int, int> frame_extra(BorderStyle b) const override;

    // The window as the transcript shows it (without the trailing lines of later changes).
    std::vector<std::string> describe(const Form& f) const;

private:
    void snapshot(Form& f);
    void apply(Form& top, const Action& a);
    void apply_action(Form& top, const Action& a);
    void next_event(Form& top);
    bool closing(const Form& f) const;
    bool fire_due_timers();
    // Virtual time until the next enabled timer falls due; false when none.
    bool next_timer_due(std::uint64_t& at) const;
    void log_user(const Action& a, std::string_view suffix = {});
    void press_key(Form& f, std::uint16_t key, bool shift, char ch);
    bool has_own_timer(const Form& f) const;
    void paint_grids(Form& f);
    // A grid's selection and scroll position, to tell what an action changed.
    std::string grid_position(const StringGrid& g) const;

    HeadlessConfig config_;
    ScriptedUser user_;
    Transcript transcript_;
    std::uint64_t now_ = 0;
    std::uint32_t tick_base_ = 0;
    std::uint64_t rounds_ = 0;
    std::set<const Form*> shown_;      // snapshot written for the current showing
    std::set<const Form*> waiting_;    // the user waits for the window to close itself
    std::set<const Form*> reactivated_;
    std::uint64_t idle_since_ = 0;
    std::uint64_t shows_ = 0;
    // What each grid drew on its last painting.
    std::map<const Control*, std::vector<RecordingCanvas::Op>> grid_paint_;
    // The script has ended the run (ScriptExhausted or ScriptError on its
    // way out): the windows its unwinding takes down are not logged.
    bool script_ended_ = false;
};

// A backend and its application in one, for tests and the simulator.
struct Session {
    explicit Session(HeadlessConfig config = {}) : backend(config), app(backend) {}
    HeadlessBackend backend;
    Application app;
    ScriptedUser& user() { return backend.user(); }
    Transcript& transcript() { return backend.transcript(); }
};

// Text of a transcript line: code page 1252 → UTF-8, control characters as
// \r, \n, \t or \xHH, in double quotes.
std::string quote(std::string_view cp1252);

}  // namespace forms::headless
