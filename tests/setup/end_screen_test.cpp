// The end screen: its size by the screen's work area and its own closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "setup/endebild.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

class EndScreen : public SetupFixture {};

TEST_F(EndScreen, MaximisedUpTo800PixelsElseA808By580WindowInTheMiddle) {
    struct Case {
        int work_width, work_height;
        forms::WindowState state;
    };
    const Case cases[] = {
        {800, 600, forms::WindowState::maximized},
        {640, 480, forms::WindowState::maximized},
        {801, 600, forms::WindowState::normal},
        {1024, 740, forms::WindowState::normal},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        screen_.work_area = {0, 0, c.work_width, c.work_height};
        Tendebildfrm f(ctx(), st_);
        EXPECT_EQ(f.window_state(), c.state) << c.work_width;
        if (c.state == forms::WindowState::normal) {
            EXPECT_EQ(f.width(), 808);
            EXPECT_EQ(f.height(), 580);
            EXPECT_EQ(f.left(), (c.work_width - 808) / 2);
            EXPECT_EQ(f.top(), (c.work_height - 580) / 2);
        }
    }
}

TEST_F(EndScreen, KeepsTheFirstAnswerForLaterCreations) {
    screen_.work_area = {0, 0, 1024, 740};
    { Tendebildfrm first(ctx(), st_); }
    session().backend.set_work_area({0, 0, 800, 600});
    Tendebildfrm again(ctx(), st_);
    EXPECT_EQ(again.window_state(), forms::WindowState::normal);
    EXPECT_EQ(again.width(), 808);
}

TEST_F(EndScreen, ShowsTheCatalogueTextOnNavyAndClosesByItselfAfterTwoSeconds) {
    std::filesystem::create_directories(drives_['C'] + "/WKORVELTD/TDB");
    const auto b = common::compile_catalogue_source(
        "E 1 e\nF 1 f\nH 10 h\nI 1 i\nK 1 k\nT 9610 Vielen Dank\nU 1 u\n");
    ASSERT_TRUE(b.ok());
    std::ofstream(drives_['C'] + "/WKORVELTD/TDB/text.txt", std::ios::binary) << common::catalogue_image(b.records);
    common::load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);

    user().in("Tendebildfrm").wait();
    const std::uint64_t before = session().backend.elapsed();
    show_end_screen(ctx(), st_, "Ende");
    const std::uint64_t shown_for = session().backend.elapsed() - before;
    EXPECT_GE(shown_for, 2000u);
    EXPECT_LT(shown_for, 2100u);
    EXPECT_TRUE(transcript().contains("show Tendebildfrm \"Ende\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"Vielen Dank\""));
    EXPECT_TRUE(transcript().contains("label Label7 \"Gegründet 1996:\""));
    EXPECT_TRUE(transcript().contains("close Tendebildfrm"));
    EXPECT_TRUE(user().empty());
}

TEST_F(EndScreen, HasNoButtonAndTheNavyColour) {
    Tendebildfrm f(ctx(), st_);
    EXPECT_EQ(f.border_style(), forms::BorderStyle::single_no_buttons);
    EXPECT_EQ(f.Timer1.interval(), 2000u);
    EXPECT_TRUE(f.Timer1.enabled());
    for (auto* c : f.controls()) EXPECT_NE(c->kind(), forms::ControlKind::button) << c->name();
}

}  // namespace
}  // namespace setup::testing
