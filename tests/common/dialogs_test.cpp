// The information, question and help windows, the answers they leave, and
// the program's fatal reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/dialogs.h"
#include "tests/common/dialog_fixture.h"

namespace common::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Dialogs : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        load_test_catalogue(true);
    }
    int lines_with(const std::string& needle) {
        int n = 0;
        for (const auto& l : transcript().lines()) n += l.find(needle) != std::string::npos;
        return n;
    }
};

TEST_F(Dialogs, CaptionsCarryTheTextNumber) {
    user().enter().enter().enter().enter().enter();
    show_error(ctx(), 9406, 0);
    show_info(ctx(), 32, 0, false);
    ask(ctx(), 9910, 0, true, false);
    st().help_number = 942;
    show_help(ctx());
    show_message(ctx(), "Titel", "Text", 0);
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"Fehler  (9406)\""));
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"Hinweis  (32)\""));
    EXPECT_TRUE(transcript().contains("show Tfragefrm \"Frage  (9910)\""));
    EXPECT_TRUE(transcript().contains("show Thilfefrm \"Hilfe (942)\""));
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"Titel\""));
}

TEST_F(Dialogs, MessageCutsTitleAndTextAndOffersOnlyOk) {
    user().enter();
    show_message(ctx(), base::String255(std::string(50, 't')), base::String255(std::string(100, 'x')), 0);
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"" + std::string(40, 't') + "\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"" + std::string(80, 'x') + "\""));
    EXPECT_TRUE(transcript().contains("button button_ok \"&OK\""));
    EXPECT_EQ(lines_with("button button_esc"), 0);
    EXPECT_EQ(lines_with("button button_Hilfe"), 0);
    EXPECT_EQ(st().answer_key, 13);
}

TEST_F(Dialogs, InfoWithoutCancelIgnoresEscAndConfirmsWithOk) {
    user().esc().enter();
    st().info_insert = "Q";
    show_info(ctx(), 9403, 0, false);
    EXPECT_EQ(st().answer_key, 13);
    EXPECT_TRUE(transcript().contains("label Label1 \"Laufwerk Q fehlt\""));
    EXPECT_TRUE(user().empty());

    user().esc();
    show_info(ctx(), 32, 0, true);
    EXPECT_EQ(st().answer_key, 27);
    EXPECT_TRUE(transcript().contains("button button_esc \"&Abbrechen\""));
}

TEST_F(Dialogs, AskAnswersByKeyDefaultAndCancelPermission) {
    struct Case {
        bool default_yes, allow_cancel;
        std::uint16_t key;
        std::uint8_t answer_yes, answer_key;
    };
    const Case cases[] = {
        {true, true, forms::vk::enter, 1, 0},   {false, true, forms::vk::enter, 0, 0},
        {true, false, forms::vk::escape, 0, 0}, {false, false, forms::vk::escape, 0, 0},
        {true, true, forms::vk::escape, 0, 27}, {false, true, forms::vk::escape, 0, 27},
        {false, false, 'J', 1, 0},              {true, false, 'N', 0, 0},
    };
    for (const auto& c : cases) {
        st().answer_key = 99;
        if (c.key == 'J' || c.key == 'N') {
            user().letter(static_cast<char>(c.key));
        } else {
            user().key(c.key);
        }
        ask(ctx(), 9910, 0, c.default_yes, c.allow_cancel);
        EXPECT_EQ(st().answer_yes, c.answer_yes) << c.default_yes << c.allow_cancel << c.key;
        EXPECT_EQ(st().answer_key, c.answer_key) << c.default_yes << c.allow_cancel << c.key;
        EXPECT_TRUE(user().empty());
    }
}

TEST_F(Dialogs, QuestionShowsItsButtonsAndTheQuestionMark) {
    st().question_insert = "D";
    user().enter();
    ask(ctx(), 9910, 942, true, true);
    EXPECT_TRUE(transcript().contains("label Label1 \"Anderes Laufwerk D?\""));
    EXPECT_TRUE(transcript().contains("button button_ja \"&Ja\""));
    EXPECT_TRUE(transcript().contains("button button_nein \"&Nein\""));
    EXPECT_TRUE(transcript().contains("button button_esc \"&Abbrechen\""));
    EXPECT_TRUE(transcript().contains("button button_Hilfe \"&Hilfe\""));
    EXPECT_TRUE(transcript().contains("focus button_ja"));
    EXPECT_TRUE(st().question_insert.empty());
}

TEST_F(Dialogs, WindowsClosedWithoutTheirButtonsLeaveTheAnswersAlone) {
    ctx().app.terminate();  // every window closes again at once
    st().answer_key = 42;
    st().answer_yes = 0;
    ask(ctx(), 9910, 0, true, true);
    EXPECT_EQ(st().answer_key, 42);
    EXPECT_EQ(st().answer_yes, 1);  // the preset default
    show_info(ctx(), 32, 0, true);
    EXPECT_EQ(st().answer_key, 42);
}

TEST_F(Dialogs, F1OpensHelpEvenWithTheHelpButtonDisabled) {
    user().f1().in("Thilfefrm").enter().in("Tinfofrm").enter();
    show_info(ctx(), 32, 0, false);
    EXPECT_EQ(lines_with("button button_Hilfe"), 0);
    EXPECT_TRUE(transcript().contains("show Thilfefrm \"Hilfe (965)\""));
    EXPECT_TRUE(transcript().contains("text StaticText1 \"Allgemein\\r\\r\\r\\r\\r\\r\\r\\r\\r\\r\""));
    EXPECT_EQ(st().help_number, 965);
    EXPECT_EQ(st().answer_key, 13);
    EXPECT_EQ(lines_with("show Thilfefrm"), 1);  // one press, one help window
}

TEST_F(Dialogs, QuestionRefocusesThePresetAnswerWhenHelpCloses) {
    // Tab moves the focus to cancel; back from the help window Enter answers no again.
    user().tab().tab().f1().in("Thilfefrm").enter().in("Tfragefrm").enter();
    ask(ctx(), 9910, 942, false, true);
    EXPECT_EQ(st().answer_key, 0);
    EXPECT_EQ(st().answer_yes, 0);
    EXPECT_TRUE(transcript().contains("show Thilfefrm \"Hilfe (942)\""));
}

TEST_F(Dialogs, HelpTakesTheFirstTwentyCharactersOfItsInsertAndKeepsIt) {
    st().help_insert = "abcdefghijklmnopqrstuvwxyz";
    st().help_number = 942;
    user().esc().enter();  // Esc does nothing in the help window
    show_help(ctx());
    EXPECT_TRUE(transcript().contains(
        "text StaticText1 \"Zeile 0 abcdefghijklmnopqrst\\rZeile 1\\r\\r\\r\\r\\r\\r\\r\\rZeile 9\\r\""));
    EXPECT_EQ(st().help_insert.str(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(user().empty());
}

TEST_F(Dialogs, HelpClosesByItsCloseBoxButNotByEsc) {
    st().help_number = 962;
    user().esc().close();
    show_help(ctx());
    EXPECT_TRUE(transcript().contains("> key Esc"));
    EXPECT_TRUE(transcript().contains("close Thilfefrm"));
    EXPECT_TRUE(user().empty());
    EXPECT_EQ(st().help_number, 962);
}

TEST_F(Dialogs, ErrorTextIsRedAndBoldAndConsumesOnlyTheErrorInsert) {
    st().error_insert = "X";
    st().info_insert = "bleibt";
    user().enter();
    show_error(ctx(), 7, 0);
    EXPECT_TRUE(transcript().contains("label Label1 \"Wort X:\""));
    EXPECT_TRUE(st().error_insert.empty());
    EXPECT_EQ(st().info_insert.str(), "bleibt");
}

TEST_F(Dialogs, SignalTonesFollowTheMasterRecordSwitch) {
    user().enter().enter().enter();
    show_message(ctx(), "a", "b", 0);  // silent: tones are off
    EXPECT_TRUE(sys().beeps().empty());
    st().master_record.set_signal_tones(1);
    show_message(ctx(), "a", "b", 0);
    show_info(ctx(), 32, 0, false);
    using P = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_THAT(sys().beeps(), ElementsAre(P{300, 100}, P{100, 300}, P{200, 300}, P{300, 300}, P{400, 300},
                                           P{500, 300}));
}

TEST_F(Dialogs, FatalFileReportEndsTheProcessAfterRecordingTheStop) {
    int hook_calls = 0;
    st().termination_hook = [&] { ++hook_calls; };
    user().enter();
    try {
        check_io(ctx(), 1, 0x10005);
        ADD_FAILURE() << "check_io returned";
    } catch (const platform::ProcessExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(st().io_status, 0x10005);
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"Dateifehler-Titel\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"Dateifehler    1:65541\""));
    EXPECT_EQ(st().master_record.stop_kind(), 2);
    EXPECT_EQ(st().master_record.stop_place(), 1);
    EXPECT_EQ(st().master_record.stop_code(), 5);
    EXPECT_EQ(hook_calls, 1);
}

TEST_F(Dialogs, CheckIoPassesASuccess) {
    st().io_status = 7;
    check_io(ctx(), 1, 0);
    EXPECT_EQ(st().io_status, 0);
    EXPECT_TRUE(transcript().lines().empty());
}

TEST_F(Dialogs, StopReportsReturnToTheirCaller) {
    int hook_calls = 0;
    st().termination_hook = [&] { ++hook_calls; };
    user().enter().enter();
    report_stop(ctx(), 9101);
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"Interner Fehler 9101\""));
    EXPECT_EQ(st().master_record.stop_kind(), 4);
    EXPECT_EQ(st().master_record.stop_place(), 9101);
    EXPECT_EQ(st().master_record.stop_code(), 0);

    report_file_stop(ctx(), 12, 55, 1, 103);
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"Datendatei-Titel\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"Fehler in Teilnehmer   12: 103\""));
    EXPECT_EQ(st().master_record.stop_kind(), 1);
    EXPECT_EQ(st().master_record.stop_place(), 12);
    EXPECT_EQ(st().master_record.stop_code(), 103);
    EXPECT_EQ(hook_calls, 2);
}

TEST_F(Dialogs, FirstCharInSetReportsOnlyWithAnErrorNumber) {
    struct Case {
        std::string text;
        std::uint16_t error_number;
        bool result, reported;
    };
    const Case cases[] = {
        {"D", 9406, true, false}, {"Dx", 9406, true, false}, {"d", 9406, false, true},
        {"", 9406, false, true},  {"1", 0, false, false},    {"", 0, false, false},
    };
    const CharSet letters = char_range('A', 'Z');
    for (const auto& c : cases) {
        transcript().clear();
        if (c.reported) user().enter();
        EXPECT_EQ(first_char_in_set(ctx(), base::String255(c.text), letters, 0, c.error_number), c.result) << c.text;
        EXPECT_EQ(transcript().contains("show Tinfofrm \"Fehler  (9406)\""), c.reported) << c.text;
        EXPECT_TRUE(user().empty());
    }
}

}  // namespace
}  // namespace common::testing

namespace common::testing {
namespace {

// Without T 9608 the lookup reports the missing text, and that report sets
// help_number to 0: the caption must name the lines the window then shows.
TEST_F(RunFixture, HelpCaptionNamesTheLinesShownWhenItsCaptionTextIsMissing) {
    std::string source = k_test_catalogue;
    const std::string hilfe = "T 9608 Hilfe\n";
    source.erase(source.find(hilfe), hilfe.size());
    source += "H 0 Zeile null\nH 9 Zeile neun\n";
    write_source(source);
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
    st().catalogue_reporting = 1;
    st().help_number = 942;
    user().enter().in("Thilfefrm").close();
    show_help(ctx());
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"TEXTDAT-Fehler\"")) << transcript().text();
    EXPECT_TRUE(transcript().contains("show Thilfefrm \" (0)\"")) << transcript().text();
    EXPECT_TRUE(transcript().contains("text StaticText1 \"Zeile null\\r\\r\\r\\r\\r\\r\\r\\r\\rZeile neun\\r\""));
    EXPECT_FALSE(transcript().contains("(942)"));
}

}  // namespace
}  // namespace common::testing
