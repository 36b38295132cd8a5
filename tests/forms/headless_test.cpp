// The scripted user and the transcript other tests and the simulator rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "forms/forms.h"
#include "forms/headless/headless.h"

namespace {

using forms::headless::Session;

struct SetupWindow : forms::Form {
    explicit SetupWindow(forms::Application& app) : Form(app, "Tsetupfrm") {
        set_caption(base::utf8_literal("Installationsprogramm für KORVELT"));
        Label2.set_text("Laufwerk?");
        Label3.set_text("Demo-Version");
        Label3.set_visible(false);
        Label5.set_status_line(true);
        Edit1.set_text("C");
        Edit1.set_char_case(forms::CharCase::upper);
        Edit1.set_tab_order(0);
        k_ok.set_caption("OK");
        k_ok.set_tab_order(1);
        k_esc.set_caption("Abbrechen");
        k_esc.set_cancel(true);
        k_esc.set_tab_order(2);
        k_ok.on_click = [this] {
            k_ok.set_enabled(false);
            k_esc.set_enabled(false);
            Label5.set_text(base::utf8_literal("Datei prüfen: ") + Edit1.text());
            this->app().message_box("Fertig", "KORVELT-Setup");
            close();
        };
        k_esc.on_click = [this] { close(); };
    }
    forms::Label Label2{*this, "Label2"};
    forms::Label Label3{*this, "Label3"};
    forms::Label Label5{*this, "Label5"};
    forms::Edit Edit1{*this, "Edit1"};
    forms::Button k_ok{*this, "k_ok"};
    forms::Button k_esc{*this, "k_esc"};
};

TEST(Transcript, ShowsWindowsActionsStatusLinesAndMessagesInItsDocumentedForm) {
    Session s;
    SetupWindow w(s.app);
    s.user().type("Edit1", "d").click("k_ok").enter();
    s.app.run(w);
    const std::vector<std::string> expected = {
        "show Tsetupfrm \"Installationsprogramm für KORVELT\"",
        "  label Label2 \"Laufwerk?\"",
        "  label Label5 \"\"",
        "  edit Edit1 \"C\"",
        "  button k_ok \"OK\"",
        "  button k_esc \"Abbrechen\"",
        "  focus Edit1",
        "> type Edit1 \"d\"",
        "> click k_ok",
        "status Label5 \"Datei prüfen: D\"",
        "message \"KORVELT-Setup\" \"Fertig\"",
        "> key Enter",
        "close MessageBox ok",
        "close Tsetupfrm none",
    };
    EXPECT_EQ(s.transcript().lines(), expected);
}

TEST(Transcript, QuotesControlCharactersAndConvertsToUtf8) {
    struct Case {
        std::string cp1252;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"", "\"\""},
        {"a\rb", "\"a\\rb\""},
        {std::string("x\x01y", 3), "\"x\\x01y\""},
        {"\xC4rger \\WKORVELTD", "\"Ärger \\WKORVELTD\""},
        {"tab\there\n", "\"tab\\there\\n\""},
    };
    for (const auto& c : cases) EXPECT_EQ(forms::headless::quote(c.cp1252), c.shown);
}

TEST(Script, ParsedLinesReadBackAsTheyAreWritten) {
    forms::headless::ScriptedUser u;
    std::string error;
    const char* script =
        "# a comment line\n"
        "type Edit1 d\n"
        "Tinfofrm: enter\n"
        "key Tab shift\n"
        "esc\n"
        "f1\n"
        "key a\n"
        "click k_ok\n"
        "pick RadioGroup1 1\n"
        "row tab 3 dbl\n"
        "select tab 2\n"
        "Tbtabfrm: wheel tab down\n"
        "wheel tab up\n"
        "Tdatensicherfrm: wait\n"
        "pause 2000\n"
        "close\n"
        "type Edit1 \"Gr\xC3\xBC\xC3\x9F # 2\"\n";
    ASSERT_TRUE(u.parse(script, error)) << error;
    std::vector<std::string> got;
    while (!u.empty()) got.push_back(u.take().describe());
    const std::vector<std::string> expected = {
        "type Edit1 \"d\"", "Tinfofrm: key Enter", "key Tab shift", "key Esc", "key F1", "key A",
        "click k_ok", "pick RadioGroup1 1", "row tab 3 dbl", "select tab 2", "Tbtabfrm: wheel tab down",
        "wheel tab up", "Tdatensicherfrm: wait", "pause 2000", "close",
        "type Edit1 \"Grüß # 2\"",
    };
    EXPECT_EQ(got, expected);
}

TEST(Script, BadLinesAreRefusedWithTheirLineNumber) {
    const std::vector<std::string> bad = {
        "jump k_ok", "key NoSuchKey", "pick RadioGroup1", "row tab x", "pause -3", "wait now", "Tinfofrm:",
        "select tab", "select tab x", "wheel tab", "wheel tab sideways",
        "type Edit1 \xE2\x82\xAC\xE2\x9C\x93",  // a tick has no code page 1252 form
    };
    for (const auto& line : bad) {
        SCOPED_TRACE(line);
        forms::headless::ScriptedUser u;
        std::string error;
        EXPECT_FALSE(u.parse("enter\n" + line + "\n", error));
        EXPECT_EQ(error.rfind("Zeile 2:", 0), 0u) << error;
    }
}

TEST(Script, ActionsOnDisabledControlsAreIgnoredAndUnknownControlsAreErrors) {
    Session s;
    SetupWindow w(s.app);
    w.k_ok.set_enabled(false);
    s.user().click("k_ok").click("Label2").click("k_esc");
    s.app.run(w);
    EXPECT_TRUE(s.transcript().contains("> click k_ok (ignored: not enabled or not visible)"));
    EXPECT_TRUE(s.transcript().contains("> click Label2 (ignored: nothing to click)"));
    EXPECT_FALSE(s.transcript().contains("status Label5"));

    Session s2;
    SetupWindow w2(s2.app);
    s2.user().click("k_nope");
    EXPECT_THROW(s2.app.run(w2), forms::headless::ScriptError);
    Session s3;
    SetupWindow w3(s3.app);
    s3.user().type("k_ok", "x");
    EXPECT_THROW(s3.app.run(w3), forms::headless::ScriptError);
}

TEST(Script, MessageBoxTakesOnlyClosingActions) {
    Session s;
    s.user().in("MessageBox").key(forms::vk::escape).click("OK").letter('x');
    s.app.message_box("eins");
    s.app.message_box("zwei");
    EXPECT_THROW(s.app.message_box("drei"), forms::headless::ScriptError);
    Session empty;
    try {
        empty.app.message_box("vier");
        ADD_FAILURE() << "a message box without an answer must be reported";
    } catch (const forms::headless::ScriptExhausted& e) {
        EXPECT_EQ(e.form(), "MessageBox");
    }
}

// A window that waits when the script runs out (or stumbles) did not close:
// the transcript ends with the last thing the user did, not with "close"
// lines for the windows the end of the run takes down.
TEST(Transcript, ScriptEndingWhileAWindowWaitsClosesNothing) {
    struct Chooser : forms::Form {
        explicit Chooser(forms::Application& app) : Form(app, "Tchooserfrm") {
            set_caption("");
            button_ok.set_caption("OK");
            button_ok.on_click = [this] { close(); };
        }
        forms::Button button_ok{*this, "button_ok"};
    };
    struct Case {
        const char* what;
        std::vector<std::string> script;  // after the click that opens the chooser
        bool script_error;
        std::string last;
    };
    const Case cases[] = {
        {"script ends", {"esc"}, false, "> key Esc"},
        {"unknown control", {"click k_nope"}, true, "show Tchooserfrm \"\""},
        {"message box without an answer", {"click button_ok"}, false, "message \"\" \"offen\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        SetupWindow w(s.app);
        Chooser chooser(s.app);
        // The chooser's OK asks something before it closes.
        chooser.button_ok.on_click = [&] {
            s.app.message_box("offen", "");
            chooser.close();
        };
        w.k_ok.on_click = [&] { s.app.show_modal(chooser); };
        s.user().click("k_ok");
        for (const auto& line : c.script) {
            std::string error;
            ASSERT_TRUE(s.user().parse(line + "\n", error)) << error;
        }
        if (c.script_error)
            EXPECT_THROW(s.app.run(w), forms::headless::ScriptError);
        else
            EXPECT_THROW(s.app.run(w), forms::headless::ScriptExhausted);
        const auto& lines = s.transcript().lines();
        ASSERT_FALSE(lines.empty());
        if (c.last.rfind("show ", 0) == 0) {
            // The snapshot of the chooser is the last block.
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.last), lines.end());
        } else {
            EXPECT_EQ(lines.back(), c.last);
        }
        for (const auto& line : lines) EXPECT_EQ(line.rfind("close ", 0), std::string::npos) << line;

        // A later run on the same screen is logged in full again.
        s.user().click("k_esc");
        s.app.run(w);
        EXPECT_EQ(s.transcript().lines().back(), "close Tsetupfrm none");
    }
}

}  // namespace
