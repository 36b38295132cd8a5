// korvelt-gallery NAME: shows one window of the setup program on its own, on
// the real screen, so that tests can drive it through the real keyboard.
// NAME: message, info, info-nocancel, error, question, question-nocancel,
// help, setup, chooser, endscreen, table-3, table-many, table-wide. Prints the answers at the end:
//   answer_key=K answer_yes=Y help_number=H chosen=C edit=E row=R key=K
// The table views first print where their grid's rows are on the screen:
//   grid row1_x=X row1_y=Y row_h=20 ende_x=X ende_y=Y right_x=X right_y=Y hmax=N
// (the middle of the first data row shown, of the Beenden button, and of the
// right arrow of a sideways scroll bar; the most the grid scrolls sideways).
// Exit 0, or 2 for an unknown name.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/btab.h"
#include "common/catalogue_source.h"
#include "common/dialogs.h"
#include "common/table_files.h"
#include "common/run_context.h"
#include "forms/forms.h"
#include "forms/win32/win32_backend.h"
#include "platform/win32/win32_system.h"
#include "setup/endebild.h"
#include "setup/setup_state.h"
#include "setup/setupunit.h"
#include "setup/setupzeiglws.h"

namespace setup {
extern const char* const gallery_catalogue_source;
}

namespace {

// The shipped texts, compiled here and loaded from a folder of our own, so
// the dialogs show their real captions and buttons.
bool load_shipped_catalogue(common::RunContext& ctx) {
    const auto built = common::compile_catalogue_source(setup::gallery_catalogue_source);
    if (!built.ok()) return false;
    wchar_t temp[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temp) == 0) return false;
    std::wstring dir = std::wstring(temp) + L"korvelt-gallery-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::string image = common::catalogue_image(built.records);
    HANDLE h = CreateFileW((dir + L"\\text.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(h, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
    CloseHandle(h);
    if (!SetCurrentDirectoryW(dir.c_str())) return false;
    common::load_catalogue(ctx, ".");
    ctx.state.catalogue_reporting = 1;
    return ctx.catalogue.catalogue_ok == 1;
}

// A listing like the backup sets' on drive C of the machine: `rows` rows,
// keys 1001.., some in colour, some in italics or struck out.
// `wide`: a fifth column up to the row text's full 164 characters, wider than the screen.
void fill_table(common::RunContext& ctx, int rows, bool wide) {
    ctx.state.program_drive = "C:";
    CreateDirectoryW(L"C:\\WKORVELTD", nullptr);
    common::TableSeparators seps{};
    seps[0] = 7;
    seps[1] = 20;
    seps[2] = 29;
    if (wide) seps[3] = 46;
    const std::uint8_t width = wide ? 164 : 45;
    std::string heading(width, ' ');
    if (wide) heading.replace(46, 9, "Bemerkung");
    heading.replace(1, 3, "Nr.");
    heading.replace(8, 5, "Datum");
    heading.replace(21, 4, "Zeit");
    const std::string drive_size = base::utf8_literal("Laufwerk/Größe");
    heading.replace(30, drive_size.size(), drive_size);
    common::open_table(ctx, width, seps, base::ShortString<164>(heading));
    for (int i = 1; i <= rows; ++i) {
        common::new_table_row(ctx);
        char text[80];
        std::snprintf(text, sizeof text, "%5d", i);
        common::put_row_text(ctx, 1, base::ShortString<164>(std::string_view(text)));
        std::snprintf(text, sizeof text, "%02d.%02d.2024", 1 + i % 28, 1 + i % 12);
        common::put_row_text(ctx, 9, base::ShortString<164>(std::string_view(text)));
        std::snprintf(text, sizeof text, "%02d:%02d", 8 + i % 10, (7 * i) % 60);
        common::put_row_text(ctx, 22, base::ShortString<164>(std::string_view(text)));
        std::snprintf(text, sizeof text, "C  %6d KB", 120 + 37 * i);
        common::put_row_text(ctx, 31, base::ShortString<164>(std::string_view(text)));
        if (wide) {
            std::snprintf(text, sizeof text, "Sicherung %d vom Rechner im Seminarraum, ganz rechts: Ende %d", i, i);
            common::put_row_text(ctx, 48, base::ShortString<164>(std::string_view(text)));
        }
        auto& row = ctx.state.table_row;
        row.key = 1000 + i;
        switch (i % 5) {
            case 2: row.text_color = "3"; break;                   // red, also when selected
            case 3: row.back_color = "7"; row.italic = 1; break;    // sky blue, italic
            case 4: row.text_color = "2"; row.back_color = "6"; break;  // navy on yellow
            case 0: row.text_color = "9"; row.struck_out = 1; row.italic = 1; break;  // green, struck out
            default: break;
        }
        common::append_table_row(ctx, 201);
    }
}

// Where the first data row of the view's grid will be on the screen: the
// window is built once to measure it, as show_table builds it again.
void print_grid_place(common::RunContext& ctx, forms::Application& app) {
    common::Tbtabfrm probe(ctx, true, false, false);
    const auto [fw, fh] = app.backend().frame_extra(probe.border_style());
    const int client_x = probe.left() + fw / 2;
    const int client_y = probe.top() + fh - fw / 2;
    // 2 pixels of the grid's sunken edge, then the 20-pixel heading row.
    const int gx = client_x + probe.tab.left(), gy = client_y + probe.tab.top();
    std::printf("grid row1_x=%d row1_y=%d row_h=20 ende_x=%d ende_y=%d right_x=%d right_y=%d hmax=%d\n", gx + 2 + 60,
                gy + 2 + 20 + 10, client_x + probe.button_ende.left() + 56, client_y + probe.button_ende.top() + 16,
                gx + probe.tab.width() - 2 - 17 - 8, gy + probe.tab.height() - 2 - 8, probe.tab.max_scroll_x());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    platform::win32::Win32System system;
    forms::win32::Win32Backend backend;
    forms::Application app(backend);
    app.set_title("KORVELT-Setup");
    common::RunContext ctx(system, app);
    setup::SetupState st;
    if (!load_shipped_catalogue(ctx)) std::fprintf(stderr, "korvelt-gallery: Textkatalog nicht geladen\n");
    std::string edit;
    int table_row = 0, table_key = 0;

    if (name == "message") {
        common::show_message(ctx, "KORVELT-Setup",
                             base::String255(base::utf8_literal("Eine schlichte Meldung mit Umlauten: äöü ß")), 0);
    } else if (name == "info" || name == "info-nocancel") {
        ctx.state.info_insert = "Q";
        common::show_info(ctx, 9403, 0, name == "info");
    } else if (name == "error") {
        common::show_error(ctx, 9406, 0);
    } else if (name == "question" || name == "question-nocancel") {
        ctx.state.question_insert = "";
        common::ask(ctx, 9910, 942, true, name == "question");
    } else if (name == "help") {
        ctx.state.help_number = 942;
        common::show_help(ctx);
    } else if (name == "setup") {
        setup::Tsetupfrm main(ctx, st);
        app.run(main);
        edit = main.Edit1.text();
    } else if (name == "chooser") {
        st.found_drives[1] = "D";
        st.found_drives[2] = "F";
        st.found_drive_count = 2;
        setup::Tsetupzeiglwsfrm chooser(ctx, st);
        app.show_modal(chooser);
    } else if (name == "endscreen") {
        setup::show_end_screen(ctx, st, setup::setup_caption());
    } else if (name == "table-3" || name == "table-many" || name == "table-wide") {
        ctx.state.backup_window_title = "Einlesen der Daten";
        fill_table(ctx, name == "table-3" ? 3 : 60, name == "table-wide");
        common::current_slot(ctx).current_row = 2;
        print_grid_place(ctx, app);
        common::show_table(ctx, 0, 1, 0, 0);
        table_row = common::current_slot(ctx).current_row;
        table_key = ctx.state.row_chosen ? ctx.state.table_row.key : 0;
        common::close_table(ctx);
        DeleteFileW(L"C:\\WKORVELTD\\bbb1");
    } else {
        std::fprintf(stderr, "Aufruf: korvelt-gallery message|info|info-nocancel|error|question|question-nocancel|"
                             "help|setup|chooser|endscreen|table-3|table-many|table-wide\n");
        return 2;
    }
    std::printf("answer_key=%d answer_yes=%d help_number=%d chosen=%d edit=%s row=%d key=%d\n", ctx.state.answer_key,
                ctx.state.answer_yes, ctx.state.help_number, st.chosen_drive_index, base::cp1252_to_utf8(edit).c_str(),
                table_row, table_key);
    std::fflush(stdout);
    return 0;
}
