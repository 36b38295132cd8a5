// The keyboard rules every window of the program shares.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "forms/headless/headless.h"

namespace {

using forms::ButtonKind;
using forms::KeyEvent;
using forms::KeyOutcome;

// A question-like window: four buttons in the order they are declared,
// an edit field, and a log of the clicks.
struct Dialog : forms::Form {
    explicit Dialog(forms::Application& app) : Form(app, "Tdialog") {
        ja.set_kind(ButtonKind::ok);
        nein.set_kind(ButtonKind::no);
        esc.set_kind(ButtonKind::cancel);
        hilfe.set_kind(ButtonKind::help);
        int pos = 0;
        for (forms::Button* b : {&ja, &nein, &esc, &hilfe}) {
            b->set_bounds(10 + 120 * pos, 80, 113, 33);
            b->set_tab_order(++pos);
            b->on_click = [this, b] { clicks.push_back(b->name()); };
        }
        field.set_tab_order(0);
        on_key_down = [this](KeyEvent& e) {
            if (e.key == forms::vk::f1) {
                previews.push_back(e.up ? "F1 up" : "F1 down");
                e.key = 0;
            }
        };
        on_key_up = on_key_down;
    }
    forms::Edit field{*this, "field"};
    forms::Button ja{*this, "ja"};
    forms::Button nein{*this, "nein"};
    forms::Button esc{*this, "esc"};
    forms::Button hilfe{*this, "hilfe"};
    std::vector<std::string> clicks;
    std::vector<std::string> previews;
};

struct KeyCase {
    const char* name;
    std::function<void(Dialog&)> setup;
    std::uint16_t key;
    std::vector<std::string> clicks;  // buttons clicked, in order
    KeyOutcome outcome;
};

TEST(KeyboardRules, EnterAndEscPressTheRightButton) {
    const std::vector<KeyCase> cases = {
        {"enter in a field presses the default button", [](Dialog& d) { d.field.set_focus(); }, forms::vk::enter, {"ja"},
         KeyOutcome::dialog_key},
        {"enter on a focused button presses that button, not the default",
         [](Dialog& d) { d.nein.set_focus(); }, forms::vk::enter, {"nein"}, KeyOutcome::dialog_key},
        {"enter with the default button disabled does nothing",
         [](Dialog& d) { d.field.set_focus(); d.ja.set_enabled(false); }, forms::vk::enter, {}, KeyOutcome::pass},
        {"enter without any default button does nothing",
         [](Dialog& d) { d.field.set_focus(); d.ja.set_default(false); }, forms::vk::enter, {}, KeyOutcome::pass},
        {"enter on a focused disabled button does nothing, not even the default",
         [](Dialog& d) { d.hilfe.set_focus(); d.hilfe.set_enabled(false); }, forms::vk::enter, {}, KeyOutcome::pass},
        {"esc presses the first enabled cancel-role button in declaration order",
         [](Dialog& d) { d.field.set_focus(); }, forms::vk::escape, {"nein"}, KeyOutcome::dialog_key},
        {"a defined esc order wins over the declaration order",
         [](Dialog& d) { d.set_esc_order({&d.ja, &d.esc, &d.hilfe, &d.nein}); }, forms::vk::escape, {"esc"},
         KeyOutcome::dialog_key},
        {"with the cancel button disabled esc falls to the no button",
         [](Dialog& d) {
             d.set_esc_order({&d.ja, &d.esc, &d.hilfe, &d.nein});
             d.esc.set_enabled(false);
         },
         forms::vk::escape, {"nein"}, KeyOutcome::dialog_key},
        {"esc with every cancel-role button disabled does nothing",
         [](Dialog& d) {
             d.esc.set_enabled(false);
             d.nein.set_enabled(false);
         },
         forms::vk::escape, {}, KeyOutcome::pass},
        {"a hidden cancel button does not answer esc",
         [](Dialog& d) {
             d.set_esc_order({&d.esc, &d.nein});
             d.esc.set_visible(false);
         },
         forms::vk::escape, {"nein"}, KeyOutcome::dialog_key},
        {"F1 goes to key preview even with the help button disabled",
         [](Dialog& d) { d.hilfe.set_enabled(false); d.set_key_preview(true); }, forms::vk::f1, {},
         KeyOutcome::consumed},
        {"F1 without key preview reaches no handler", [](Dialog&) {}, forms::vk::f1, {}, KeyOutcome::pass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forms::headless::Session s;
        Dialog d(s.app);
        c.setup(d);
        KeyEvent e;
        e.key = c.key;
        EXPECT_EQ(d.key_down(e), c.outcome);
        EXPECT_EQ(d.clicks, c.clicks);
        bool f1_seen = !d.previews.empty();
        EXPECT_EQ(f1_seen, c.key == forms::vk::f1 && d.key_preview());
    }
}

TEST(KeyboardRules, DialogKeysComeBeforeKeyPreview) {
    forms::headless::Session s;
    Dialog d(s.app);
    d.set_key_preview(true);
    std::vector<std::uint16_t> seen;
    d.on_key_down = [&](KeyEvent& e) { seen.push_back(e.key); };
    d.field.set_focus();
    KeyEvent enter;
    enter.key = forms::vk::enter;
    d.key_down(enter);  // taken by the default button
    d.ja.set_default(false);
    d.key_down(enter);  // no button answers: the form sees it
    EXPECT_EQ(d.clicks, std::vector<std::string>{"ja"});
    EXPECT_EQ(seen, std::vector<std::uint16_t>{forms::vk::enter});
}

struct TabForm : forms::Form {
    explicit TabForm(forms::Application& app) : Form(app, "Ttab") {
        c.set_tab_order(0);
        a.set_tab_order(1);
        b.set_tab_order(2);
    }
    forms::Button a{*this, "a"};
    forms::Button b{*this, "b"};
    forms::Edit c{*this, "c"};
    forms::Label l{*this, "l"};  // never takes the focus
    forms::Button d{*this, "d"};  // no tab position: after the others
};

TEST(KeyboardRules, TabFollowsTabOrderAndSkipsWhatCannotTakeFocus) {
    struct Case {
        const char* name;
        std::function<void(TabForm&)> setup;
        bool shift;
        std::vector<std::string> focus_path;  // focus after each Tab
    };
    const std::vector<Case> cases = {
        {"forward in tab order, wrapping", [](TabForm&) {}, false, {"a", "b", "d", "c", "a"}},
        {"backward with shift", [](TabForm&) {}, true, {"d", "b", "a", "c", "d"}},
        {"disabled control skipped", [](TabForm& f) { f.b.set_enabled(false); }, false, {"a", "d", "c"}},
        {"hidden control skipped", [](TabForm& f) { f.a.set_visible(false); }, false, {"b", "d", "c"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        forms::headless::Session s;
        TabForm f(s.app);
        k.setup(f);
        f.c.set_focus();
        std::vector<std::string> path;
        for (std::size_t i = 0; i < k.focus_path.size(); ++i) {
            KeyEvent e;
            e.key = forms::vk::tab;
            e.shift = k.shift;
            EXPECT_EQ(f.key_down(e), KeyOutcome::dialog_key);
            path.push_back(f.active_control() ? f.active_control()->name() : "-");
        }
        EXPECT_EQ(path, k.focus_path);
    }
}

TEST(KeyboardRules, AccessKeyOfACaptionPressesItsButton) {
    forms::headless::Session s;
    Dialog d(s.app);
    d.nein.set_caption("&Nein");
    d.esc.set_caption("Ab&brechen");
    d.hilfe.set_caption("Fish && &Chips");
    EXPECT_EQ(d.hilfe.accelerator(), 'C');
    d.ja.set_focus();  // a button takes no characters, so letters are access keys
    EXPECT_TRUE(d.key_char('b'));
    EXPECT_TRUE(d.key_char('N'));
    EXPECT_FALSE(d.key_char('x'));
    d.field.set_focus();  // an edit takes the letters itself
    EXPECT_FALSE(d.key_char('n'));
    EXPECT_EQ(d.clicks, (std::vector<std::string>{"esc", "nein"}));
}

}  // namespace
