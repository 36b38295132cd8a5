// Modal windows, activation, timers and waits on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/forms.h"
#include "forms/headless/headless.h"

namespace {

using forms::headless::Session;

// A window with OK and Cancel whose OK button may open another window.
struct Box : forms::Form {
    Box(forms::Application& app, std::string name, forms::Form* owner = nullptr) : Form(app, std::move(name), owner) {
        ok.set_kind(forms::ButtonKind::ok);
        cancel.set_kind(forms::ButtonKind::cancel);
        open.on_click = [this] {
            if (nested) this->app().show_modal(*nested);
        };
        on_activate = [this] { ++activations; };
    }
    forms::Button ok{*this, "ok"};
    forms::Button cancel{*this, "cancel"};
    forms::Button open{*this, "open"};
    forms::Form* nested = nullptr;
    int activations = 0;
};

TEST(ModalWindows, NestedWindowReactivatesItsOwnerWhenItCloses) {
    Session s;
    Box outer(s.app, "Touter");
    Box inner(s.app, "Tinner", &outer);
    outer.nested = &inner;
    std::vector<std::string> active_seen;
    inner.on_activate = [&] {
        ++inner.activations;
        active_seen.push_back(s.app.active_form()->class_name());
        active_seen.push_back(std::to_string(s.app.modal_stack().size()));
    };
    s.user().click("open").in("Tinner").enter().in("Touter").esc();

    EXPECT_EQ(s.app.show_modal(outer), forms::mr::cancel);
    EXPECT_EQ(inner.modal_result(), forms::mr::ok);
    EXPECT_EQ(outer.activations, 2);  // shown, and again after the inner window closed
    EXPECT_EQ(inner.activations, 1);
    EXPECT_EQ(active_seen, (std::vector<std::string>{"Tinner", "2"}));
    EXPECT_TRUE(s.transcript().contains("back Touter"));
    EXPECT_FALSE(outer.visible());
    EXPECT_TRUE(s.user().empty());
}

TEST(ModalWindows, ButtonKindsDecideWhetherTheWindowCloses) {
    struct Case {
        forms::ButtonKind kind;
        bool handler_clears_result;
        forms::ModalResult result;  // none: the window stays open
    };
    const std::vector<Case> cases = {
        {forms::ButtonKind::ok, false, forms::mr::ok},
        {forms::ButtonKind::cancel, false, forms::mr::cancel},
        {forms::ButtonKind::no, false, forms::mr::no},
        {forms::ButtonKind::close, false, forms::mr::cancel},
        {forms::ButtonKind::help, false, forms::mr::none},
        {forms::ButtonKind::plain, false, forms::mr::none},
        {forms::ButtonKind::ok, true, forms::mr::none},  // a handler that refuses to close
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Session s;
        Box b(s.app, "Tbox");
        b.open.set_kind(c.kind);
        int handled = 0;
        b.open.on_click = [&] {
            ++handled;
            if (c.handler_clears_result) b.set_modal_result(forms::mr::none);
        };
        s.user().click("open").click("cancel");
        forms::ModalResult r = s.app.show_modal(b);
        EXPECT_EQ(handled, 1);
        // When the button left the window open, the cancel button closed it.
        EXPECT_EQ(r, c.result == forms::mr::none ? forms::mr::cancel : c.result);
        EXPECT_EQ(s.user().remaining(), c.result == forms::mr::none ? 0u : 1u);
    }
}

// A window that runs its job from the first tick of its timer, as the
// restore and conversion windows do.
struct JobWindow : forms::Form {
    explicit JobWindow(forms::Application& app) : Form(app, "Tjob") {
        Timer1.set_enabled(false);
        Timer1.set_interval(10);
        on_activate = [this] {
            if (started) return;
            started = true;
            Timer1.set_enabled(true);
        };
        Timer1.on_timer = [this] {
            Timer1.set_enabled(false);
            ticks_at.push_back(this->app().tick_count());
            Box question(this->app(), "Tquestion");
            answer = this->app().show_modal(question);
            set_modal_result(forms::mr::cancel);
        };
    }
    forms::Timer Timer1{*this, "Timer1"};
    bool started = false;
    std::vector<std::uint32_t> ticks_at;
    forms::ModalResult answer = forms::mr::none;
};

TEST(Timers, FirstTickRunsTheJobAndItsDialogsTakeTheScript) {
    forms::headless::HeadlessConfig cfg;
    cfg.start_ticks = 5000;
    Session s(cfg);
    JobWindow w(s.app);
    // The action is not for the job window (it has a running timer), so it
    // waits for the question the job asks.
    s.user().enter();
    EXPECT_EQ(s.app.show_modal(w), forms::mr::cancel);
    EXPECT_EQ(w.ticks_at, std::vector<std::uint32_t>{5010});
    EXPECT_EQ(w.answer, forms::mr::ok);
    EXPECT_TRUE(s.user().empty());
}

TEST(Timers, PeriodicTimerFiresAtEachIntervalUntilItClosesTheWindow) {
    Session s;
    struct Clock : forms::Form {
        explicit Clock(forms::Application& app) : Form(app, "Tclock") {
            t.set_interval(250);
            t.on_timer = [this] {
                at.push_back(this->app().tick_count());
                if (at.size() == 3) close();
            };
        }
        forms::Timer t{*this, "t"};
        std::vector<std::uint32_t> at;
    } c(s.app);
    s.app.show_modal(c);
    EXPECT_EQ(c.at, (std::vector<std::uint32_t>{250, 500, 750}));
}

TEST(Timers, TimersFireDuringWaitsAndPauses) {
    Session s;
    struct Clock : forms::Form {
        explicit Clock(forms::Application& app) : Form(app, "Tclock") {
            t.set_interval(30);
            t.on_timer = [this] { at.push_back(this->app().tick_count()); };
        }
        forms::Timer t{*this, "t"};
        std::vector<std::uint32_t> at;
    } c(s.app);  // never shown: timers run anyway
    s.app.wait_ms(100);
    EXPECT_EQ(c.at, (std::vector<std::uint32_t>{30, 60, 90}));
    s.backend.advance(50);
    EXPECT_EQ(c.at.back(), 150u);
    c.t.set_enabled(false);
    s.app.wait_ms(100);
    EXPECT_EQ(c.at.size(), 5u);
}

TEST(WaitMs, LastsTheRequestedTimeAcrossTheWrapOfTheCounter) {
    struct Case {
        std::uint32_t start;
        std::int32_t ms;
        std::uint64_t elapsed;  // virtual milliseconds the wait took
        std::uint64_t rounds;   // message handling rounds
    };
    const std::vector<Case> cases = {
        {0, 100, 100, 100},
        {0xFFFFFFF0u, 100, 100, 100},  // wraps after 16 ms
        {0xFFFFFFFFu, 1, 1, 1},
        {7, 0, 1, 1},   // handles the pending messages once
        {7, -5, 1, 1},  // as does a negative count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Session s;
        s.backend.set_ticks(c.start);
        std::uint64_t before = s.backend.elapsed();
        s.app.wait_ms(c.ms);
        EXPECT_EQ(s.backend.elapsed() - before, c.elapsed);
        EXPECT_EQ(s.backend.message_rounds(), c.rounds);
        EXPECT_EQ(s.app.tick_count(), static_cast<std::uint32_t>(c.start + c.elapsed));
    }
}

TEST(Terminate, EveryLaterWindowAndMessageClosesAtOnce) {
    Session s;
    Box b(s.app, "Tbox");
    s.app.terminate();
    // No action is queued: a window that waited would throw.
    EXPECT_EQ(s.app.show_modal(b), forms::mr::cancel);
    EXPECT_EQ(b.activations, 1);  // shown and activated, then closed
    s.app.message_box("Installation abgebrochen", "KORVELT-Setup");
    EXPECT_TRUE(s.app.terminate_requested());
    const auto& t = s.transcript().lines();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[t.size() - 3], "close Tbox cancel (terminated)");
    EXPECT_EQ(t[t.size() - 2], "message \"KORVELT-Setup\" \"Installation abgebrochen\"");
    EXPECT_EQ(t.back(), "close MessageBox ok (terminated)");
}

TEST(Terminate, ClosingTheMainWindowEndsTheRun) {
    Session s;
    Box main(s.app, "Tmain");
    main.cancel.on_click = [&] { main.close(); };
    main.cancel.set_kind(forms::ButtonKind::plain);
    s.user().click("cancel");
    s.app.run(main);
    EXPECT_TRUE(s.app.terminate_requested());
    EXPECT_EQ(main.activations, 1);
    EXPECT_FALSE(main.visible());
}

TEST(ScriptExhaustion, AWindowWaitingForAnAbsentUserIsReportedByName) {
    struct Case {
        const char* name;
        std::function<void(Session&)> script;
        bool with_timer;
        std::uint64_t give_up_ms;
    };
    const std::vector<Case> cases = {
        {"empty script", [](Session&) {}, false, 1000},
        {"action meant for another window", [](Session& s) { s.user().in("Tother").enter(); }, false, 1000},
        {"told to wait but nothing closes it", [](Session& s) { s.user().wait(); }, false, 1000},
        {"a timer that never closes the window", [](Session&) {}, true, 60'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forms::headless::HeadlessConfig cfg;
        cfg.give_up_after_ms = c.give_up_ms;
        Session s(cfg);
        Box b(s.app, "Tstuck");
        forms::Timer t(b, "t");
        t.set_interval(100);
        t.set_enabled(c.with_timer);
        c.script(s);
        try {
            s.app.show_modal(b);
            ADD_FAILURE() << "the window did not report the missing action";
        } catch (const forms::headless::ScriptExhausted& e) {
            EXPECT_EQ(e.form(), "Tstuck");
            EXPECT_NE(std::string(e.what()).find("Tstuck"), std::string::npos);
        }
        // The window was taken off the stack on the way out.
        EXPECT_TRUE(s.app.modal_stack().empty());
        EXPECT_FALSE(b.visible());
    }
}

}  // namespace
