// The conversion window on the headless screen: notice, one tick, closed with cancel.
#include <gtest/gtest.h>

#include "common/run_context.h"
#include "data/umsetzrout.h"
#include "forms/headless/headless.h"
#include "tests/data/data_fixture.h"

namespace data::testing {
namespace {

using forms::headless::Session;

class ConversionWindow : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Two records in the old 3.51 layout, both with umlauts in the name, give the conversion
        // something to carry over.
        write("tlndat.dat",
              keyed_file(std::vector<base::TParticipantRecord351>{old_record("1", "Müller"), old_record("2", "Groß")}));
    }
    // The outcome is read from the form only after show_modal returns, once the form has run its
    // tick.
    forms::ModalResult show(common::RunContext& ctx, Session& s) {
        Tumsetzroutfrm f(ctx);
        const forms::ModalResult r = s.app.show_modal(f);
        outcome_ = f.outcome();
        return r;
    }
    // Stays empty until show() has run.
    std::optional<ConversionOutcome> outcome_;
};

TEST_F(ConversionWindow, ConvertsInItsFirstTickAndClosesItself) {
    write_master("3.51");
    Session s;
    common::RunContext ctx(sys(), s.app);
    // The scripted user only waits in the window, so the form must close itself.
    s.user().in("Tumsetzroutfrm").wait();
    // The window closes with cancel even after a successful conversion.
    EXPECT_EQ(show(ctx, s), forms::mr::cancel);
    EXPECT_EQ(outcome_, ConversionOutcome::converted);
    // At least 1000 elapsed means one tick of the 1000 interval timer had to fire before the
    // conversion ran.
    EXPECT_GE(s.backend.elapsed(), 1000u);
    EXPECT_EQ(ctx.state.run_ok, 1);
    EXPECT_EQ(master().data_version(), "3.52");
    EXPECT_FALSE(exists("htlndat.dat"));
    const auto& t = s.transcript();
    EXPECT_TRUE(t.contains("show Tumsetzroutfrm \"\"")) << t.text();
    EXPECT_TRUE(t.contains("label Label1 \"KORVELT wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld.\""))
        << t.text();
    EXPECT_TRUE(t.contains("close Tumsetzroutfrm cancel")) << t.text();
}

TEST_F(ConversionWindow, TooOldDataGetTheUpdateMessage) {
    // A master file of 3.50 is below 3.51, so the form refuses to convert.
    write_master("3.50");
    const Bytes before = read("tlndat.dat");
    Session s;
    common::RunContext ctx(sys(), s.app);
    s.user().in("Tumsetzroutfrm").wait();
    // The scripted user confirms the message box, which lets the form close.
    s.user().in("MessageBox").enter();
    EXPECT_EQ(show(ctx, s), forms::mr::cancel);
    EXPECT_EQ(outcome_, ConversionOutcome::too_old);
    EXPECT_EQ(ctx.state.run_ok, 0);
    // The refused run must leave the participant file byte for byte as it was.
    EXPECT_EQ(read("tlndat.dat"), before);
    EXPECT_TRUE(s.transcript().contains("\"UPDATE auf Version 3.51 fehlt, bitte zuerst einspielen\""))
        << s.transcript().text();
    EXPECT_TRUE(s.transcript().contains("close Tumsetzroutfrm cancel"));
}

TEST_F(ConversionWindow, FormDesign) {
    Session s;
    common::RunContext ctx(sys(), s.app);
    Tumsetzroutfrm f(ctx);
    // These values fix the form's fixed size, colours, border, label placement, font and timer, so
    // any layout change shows up here.
    EXPECT_EQ(f.client_width(), 536);
    EXPECT_EQ(f.client_height(), 348);
    EXPECT_EQ(f.color(), forms::colors::navy);
    EXPECT_EQ(f.border_style(), forms::BorderStyle::single_no_buttons);
    EXPECT_TRUE(f.centered());
    EXPECT_EQ(f.Label1.bounds(), (forms::Rect{96, 136, 322, 72}));
    EXPECT_EQ(f.Label1.font().name, "Arial");
    EXPECT_EQ(f.Label1.font().height, 21);
    EXPECT_EQ(f.Label1.font().color, forms::colors::yellow);
    EXPECT_FALSE(f.Label1.font().bold);
    EXPECT_EQ(f.Timer1.interval(), 1000u);
    EXPECT_TRUE(f.Timer1.enabled());
}

}  // namespace
}  // namespace data::testing
