// Table files: the 177-byte row, the level descriptors, the work files
// bbb1..bbb100 and the writer's routines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/records/table_row.h"
#include "common/dialogs.h"
#include "common/table_files.h"
#include "tests/common/dialog_fixture.h"

namespace common::testing {
namespace {

namespace fs = std::filesystem;

std::string host_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TableRow, ReadsAndWritesTheByteImage) {
    // A row as a writer leaves it: codes "3" and "7", struck out, not
    // italic, key -2 (FE FF FF FF), text "ab".
    std::uint8_t image[177] = {};
    image[0] = 1, image[1] = '3';
    image[2] = 1, image[3] = '7';
    image[4] = 1;
    image[5] = 0;
    image[6] = 0xFE, image[7] = 0xFF, image[8] = 0xFF, image[9] = 0xFF;
    image[12] = 2, image[13] = 'a', image[14] = 'b';
    const base::TTableRow r = base::TTableRow::decode(image);
    EXPECT_EQ(r.text_color, "3");
    EXPECT_EQ(r.back_color, "7");
    EXPECT_EQ(r.struck_out, 1);
    EXPECT_EQ(r.italic, 0);
    EXPECT_EQ(r.key, -2);
    EXPECT_EQ(r.text, "ab");
    std::uint8_t again[177];
    std::fill(std::begin(again), std::end(again), 0xAA);
    r.encode(again);
    EXPECT_TRUE(std::equal(std::begin(image), std::end(image), std::begin(again)));

    // The last byte of the text field is byte 176: a full text reaches it.
    base::TTableRow full;
    full.text.assign(std::string(164, 'x'));
    full.key = 0x01020304;
    full.encode(again);
    EXPECT_EQ(again[12], 164);
    EXPECT_EQ(again[176], 'x');
    EXPECT_EQ(again[6], 0x04);
    EXPECT_EQ(again[9], 0x01);
}

TEST(TableRow, DamagedLengthBytesStayInsideTheirFields) {
    std::uint8_t image[177];
    std::fill(std::begin(image), std::end(image), 'z');
    image[0] = 200;  // a code of 200 characters
    image[2] = 0;
    image[12] = 255;  // a text of 255 characters
    const base::TTableRow r = base::TTableRow::decode(image);
    EXPECT_EQ(r.text_color, "z");
    EXPECT_EQ(r.back_color, "");
    EXPECT_EQ(r.text.size(), 164u);
}

class TableFiles : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        load_test_catalogue(true);
        st().program_drive = "C:";
    }
    std::string work_file(int level) const { return root_ + "/c/WKORVELTD/bbb" + std::to_string(level); }
    static TableSeparators seps(std::initializer_list<int> s) {
        TableSeparators out{};
        std::size_t i = 0;
        for (int v : s) out[i++] = static_cast<std::uint8_t>(v);
        return out;
    }
    void add_row(const std::string& text, std::int32_t key) {
        new_table_row(ctx());
        put_row_text(ctx(), 1, base::ShortString<164>(text));
        st().table_row.key = key;
        append_table_row(ctx(), 201);
    }
    std::int32_t key_of_record(int record) {
        read_table_row(ctx(), record, 1, 2);
        return st().table_row.key;
    }
};

TEST_F(TableFiles, OpenTableSetsUpOneLevel) {
    st().row_chosen = 1;
    open_table(ctx(), 50, TableSeparators{}, base::ShortString<164>(std::string(60, 'T')));
    EXPECT_EQ(st().current_table, 1);
    EXPECT_EQ(st().row_chosen, 0);
    const TTableSlot& s = st().table_slots[1];
    EXPECT_EQ(s.path, "C:\\WKORVELTD\\bbb1");
    EXPECT_EQ(s.column_count, 1);
    EXPECT_EQ(s.separators[0], 51);
    EXPECT_EQ(s.widths[0], 50);
    EXPECT_EQ(s.heading.str(), std::string(50, 'T'));
    EXPECT_EQ(s.table_width, 50);
    EXPECT_EQ(s.row_count, 0);
    EXPECT_EQ(s.opened, 1);
    EXPECT_EQ(s.current_row, 1);
    EXPECT_TRUE(st().table_file.valid());
    EXPECT_TRUE(fs::exists(work_file(1)));

    // A fresh row: 164 blanks, the separator at 51, codes "1" and "4".
    new_table_row(ctx());
    std::string expected(164, ' ');
    expected[50] = '\xB3';
    EXPECT_EQ(st().table_row.text.str(), expected);
    EXPECT_EQ(st().table_row.text_color, "1");
    EXPECT_EQ(st().table_row.back_color, "4");
    EXPECT_EQ(s.row_count, 1);
}

TEST_F(TableFiles, ColumnsFollowTheSeparators) {
    struct Case {
        std::uint8_t width;
        TableSeparators s;
        int columns;
        std::vector<int> sep, widths;
    };
    TableSeparators all22{};
    for (std::size_t i = 0; i < 22; ++i) all22[i] = static_cast<std::uint8_t>(3 * (i + 1));
    const Case cases[] = {
        {40, seps({10, 25}), 3, {10, 25, 41}, {9, 14, 15}},
        {20, seps({1}), 2, {1, 21}, {0, 19}},
        // A list ended by 0 in the middle: what follows the 0 stays but is no column.
        {30, seps({5, 0, 12}), 2, {5, 31, 12}, {4, 25}},
        {66, all22, 22, {3, 6, 9}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.width));
        open_table(ctx(), c.width, c.s, "Kopf");
        const TTableSlot& s = current_slot(ctx());
        EXPECT_EQ(s.column_count, c.columns);
        for (std::size_t i = 0; i < c.sep.size(); ++i) EXPECT_EQ(s.separators[i], c.sep[i]) << i;
        for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(s.widths[i], c.widths[i]) << i;
        close_table(ctx());
    }
}

TEST_F(TableFiles, FreshRowsMarkEverySeparatorInsideTheText) {
    open_table(ctx(), 30, seps({5, 12}), "");
    new_table_row(ctx());
    std::string expected(164, ' ');
    expected[4] = expected[11] = expected[30] = '\xB3';
    EXPECT_EQ(st().table_row.text.str(), expected);
    close_table(ctx());

    // A table as wide as the row text closes at 165, beyond the text: nothing to mark.
    open_table(ctx(), 164, seps({100}), "");
    st().table_row.key = 77;
    new_table_row(ctx());
    expected.assign(164, ' ');
    expected[99] = '\xB3';
    EXPECT_EQ(st().table_row.text.str(), expected);
    EXPECT_EQ(st().table_row.key, 0);
    EXPECT_EQ(current_slot(ctx()).separators[1], 165);
}

TEST_F(TableFiles, ExpandTabsReachesTheNextEighthColumn) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"A\tB", "A       B"},
        {"1234567\tB", "1234567 B"},  // a tab at position 8 is one blank
        {"12345678\tB", "12345678        B"},
        {"\t\tx", std::string(16, ' ') + "x"},
        {"no tab", "no tab"},
        {std::string(160, 'a') + "\tbc", std::string(160, 'a') + "    "},  // cut at 164
        {std::string(163, 'a') + "\t", std::string(163, 'a') + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        base::ShortString<164> t(c.in);
        expand_tabs(t);
        EXPECT_EQ(t.str(), c.out);
    }
}

TEST_F(TableFiles, PutRowTextOverwritesInPlace) {
    open_table(ctx(), 40, TableSeparators{}, "");
    struct Case {
        std::string row;
        int pos;
        std::string text, out;
    };
    const Case cases[] = {
        {"abcdefghijklmnop", 10, "XYZ", "abcdefghiXYZmnop"},
        {"abcdef", 1, "XY", "XYcdef"},
        {"abc", 6, "XY", "abcXY"},  // beyond the end: appended
        {"abcdefghijklmnop", 2, "\tQ", "a        Qklmnop"},  // the tab fills to position 9
        {std::string(164, '.'), 163, "XYZ", std::string(162, '.') + "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        st().table_row.text.assign(c.row);
        put_row_text(ctx(), static_cast<std::uint8_t>(c.pos), base::ShortString<164>(c.text));
        EXPECT_EQ(st().table_row.text.str(), c.out);
    }
}

TEST_F(TableFiles, AppendedRowsAreTheRecordsOfTheWorkFile) {
    open_table(ctx(), 20, TableSeparators{}, "Kopf");
    add_row("erste", 11);
    add_row("zweite", 22);
    EXPECT_EQ(current_slot(ctx()).row_count, 2);
    const std::string bytes = host_bytes(work_file(1));
    ASSERT_EQ(bytes.size(), 2u * 177);
    const auto second = base::TTableRow::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 177);
    EXPECT_EQ(second.key, 22);
    EXPECT_EQ(second.text.view().substr(0, 6), "zweite");
    EXPECT_EQ(second.text.at1(21), 0xB3);
}

TEST_F(TableFiles, ClosingTheUpperLevelReopensTheOneBelow) {
    open_table(ctx(), 20, seps({10}), "unten");
    add_row("u1", 1);
    add_row("u2", 2);
    open_table(ctx(), 30, TableSeparators{}, "oben");
    EXPECT_EQ(st().current_table, 2);
    EXPECT_EQ(current_slot(ctx()).path, "C:\\WKORVELTD\\bbb2");
    add_row("o1", 9);
    close_table(ctx());

    EXPECT_EQ(st().current_table, 1);
    const TTableSlot& s = current_slot(ctx());
    EXPECT_EQ(s.heading, "unten");
    EXPECT_EQ(s.row_count, 2);
    EXPECT_EQ(s.column_count, 2);
    ASSERT_TRUE(st().table_file.valid());
    // Positioned at its first row, on its own file.
    std::uint8_t image[177];
    std::uint32_t done = 0;
    ASSERT_EQ(sys().read(st().table_file, image, 1, done), 0);
    EXPECT_EQ(base::TTableRow::decode(image).key, 1);
    EXPECT_EQ(key_of_record(1), 2);
    // And it takes further rows.
    ASSERT_EQ(sys().seek(st().table_file, 2), 0);
    add_row("u3", 3);
    EXPECT_EQ(host_bytes(work_file(1)).size(), 3u * 177);
    EXPECT_EQ(host_bytes(work_file(2)).size(), 1u * 177);

    close_table(ctx());
    EXPECT_EQ(st().current_table, 0);
    EXPECT_FALSE(st().table_file.valid());
}

TEST_F(TableFiles, CloseTableEdgeCases) {
    // Nothing open: nothing happens, also twice.
    close_table(ctx());
    close_table(ctx());
    EXPECT_EQ(st().current_table, 0);
    EXPECT_TRUE(transcript().lines().empty());

    // A reused level starts empty: its work file is created anew.
    open_table(ctx(), 10, TableSeparators{}, "");
    add_row("a", 1);
    close_table(ctx());
    open_table(ctx(), 10, TableSeparators{}, "");
    EXPECT_EQ(current_slot(ctx()).row_count, 0);
    EXPECT_EQ(host_bytes(work_file(1)).size(), 0u);
    close_table(ctx());
}

TEST_F(TableFiles, AWorkFileThatCannotBeReopenedEndsTheProgram) {
    open_table(ctx(), 10, TableSeparators{}, "");
    open_table(ctx(), 10, TableSeparators{}, "");
    fs::remove(work_file(1));
    user().enter();
    EXPECT_THROW(close_table(ctx()), platform::ProcessExit);
    EXPECT_TRUE(transcript().contains("label Label1 \"Dateifehler 9102:  2\""));
    EXPECT_EQ(st().master_record.stop_place(), 9102);
}

TEST_F(TableFiles, AWorkFileThatCannotBeCreatedEndsTheProgram) {
    st().program_drive = "Q:";  // no such drive
    user().enter();
    EXPECT_THROW(open_table(ctx(), 10, TableSeparators{}, ""), platform::ProcessExit);
    EXPECT_TRUE(transcript().contains("Dateifehler 9101:"));
    EXPECT_EQ(st().master_record.stop_kind(), 2);
}

TEST_F(TableFiles, AHundredAndFirstLevelIsReportedAndOpensNothing) {
    for (int i = 1; i <= 100; ++i) open_table(ctx(), 10, TableSeparators{}, base::ShortString<164>("L" + std::to_string(i)));
    EXPECT_EQ(st().current_table, 100);
    add_row("hundert", 100);
    const TTableSlot before = st().table_slots[100];

    user().enter();
    open_table(ctx(), 40, seps({5}), "zu viel");
    EXPECT_TRUE(transcript().contains("label Label1 \"Interner Fehler 9101\""));
    EXPECT_EQ(st().master_record.stop_kind(), 4);
    EXPECT_EQ(st().master_record.stop_place(), 9101);
    EXPECT_EQ(st().current_table, 100);
    EXPECT_FALSE(fs::exists(work_file(101)));
    const TTableSlot& after = st().table_slots[100];
    EXPECT_EQ(after.heading, before.heading);
    EXPECT_EQ(after.row_count, 1);
    EXPECT_EQ(after.column_count, 1);
    // Level 100 keeps its open file: the writer's rows land there, nowhere else.
    ASSERT_TRUE(st().table_file.valid());
    add_row("weiter", 101);
    EXPECT_EQ(host_bytes(work_file(100)).size(), 2u * 177);

    // Closing walks down as usual.
    close_table(ctx());
    EXPECT_EQ(st().current_table, 99);
    EXPECT_EQ(current_slot(ctx()).heading, "L99");
    EXPECT_TRUE(st().table_file.valid());
}

}  // namespace
}  // namespace common::testing
