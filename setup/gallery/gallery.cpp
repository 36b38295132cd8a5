// korvelt-gallery NAME: shows one window of the setup program on its own, on
// the real screen, so that tests can drive it through the real keyboard.
// NAME: message, info, info-nocancel, error, question, question-nocancel,
// help, setup, chooser, endscreen. Prints the answers at the end:
//   answer_key=K answer_yes=Y help_number=H chosen=C edit=E
// Exit 0, or 2 for an unknown name.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "common/dialogs.h"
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
    } else {
        std::fprintf(stderr, "Aufruf: korvelt-gallery message|info|info-nocancel|error|question|question-nocancel|"
                             "help|setup|chooser|endscreen\n");
        return 2;
    }
    std::printf("answer_key=%d answer_yes=%d help_number=%d chosen=%d edit=%s\n", ctx.state.answer_key,
                ctx.state.answer_yes, ctx.state.help_number, st.chosen_drive_index, base::cp1252_to_utf8(edit).c_str());
    std::fflush(stdout);
    return 0;
}
