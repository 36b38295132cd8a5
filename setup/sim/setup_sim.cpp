// korvelt-setup-sim: the setup program on a simulated Windows machine (drive
// letters mapped to host folders) and a headless screen, driven by a script
// of user actions. Prints a transcript of everything the user would have
// seen and the exit code. Options and script: README.md.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "common/run_context.h"
#include "forms/headless/headless.h"
#include "platform/posix/posix_system.h"
#include "setup/setup_state.h"
#include "setup/setupunit.h"
#include "setup/unattended/unattended.h"

namespace {

constexpr int exit_usage = 2;
constexpr int exit_script = 3;

int usage(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "korvelt-setup-sim: %s\n", why.c_str());
    std::fputs(
        "Aufruf: korvelt-setup-sim [--drive X=ORDNER]... [--start X:\\PFAD] [--free X=BYTES]...\n"
        "                          [--not-ready X]... [--running NAME]... [--work-area BxH]\n"
        "                          [--script DATEI | --answers-from PROTOKOLL [--log-run N]]\n"
        "  --answers-from  die Antworten eines Laufs von SETUPCMD.EXE (in einem fortgeschriebenen\n"
        "                  Protokoll der letzte, mit --log-run N der N-te); am Ende sagt stderr, ob\n"
        "                  der Lauf dem Protokoll gleicht\n"
        "  --free X=BYTES  Laufwerk X: hat BYTES Bytes frei, wie eine Platte mit so viel Platz:\n"
        "                  die Zahl sinkt, wenn Dateien dort wachsen, und steigt, wenn sie\n"
        "                  schrumpfen oder gelöscht werden; ein Schreiben, das nicht mehr passt,\n"
        "                  bricht ab wie auf einer vollen Platte (Code 112).\n",
        stderr);
    return exit_usage;
}

bool drive_letter(const std::string& s, char& letter) {
    if (s.empty()) return false;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (c < 'A' || c > 'Z') return false;
    letter = c;
    return true;
}

// "X=rest"
bool letter_pair(const std::string& arg, char& letter, std::string& rest) {
    if (arg.size() < 3 || arg[1] != '=' || !drive_letter(arg, letter)) return false;
    rest = arg.substr(2);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    platform::posix::PosixConfig config;
    config.throw_on_exit = true;
    std::vector<std::pair<char, std::uint64_t>> free_space;
    std::vector<char> not_ready;
    std::vector<std::string> running;
    forms::headless::HeadlessConfig screen;
    std::string script_path;
    std::string answers_log;  // the log of SETUPCMD.EXE whose answers are replayed
    std::size_t log_run = 0;  // which run of that log (0: the last)
    std::string log_text;
    std::string start = "C:\\";

    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (opt == "--help" || opt == "-h") return usage("");
        if (!value(v)) return usage("zu " + opt + " fehlt der Wert");
        char letter = 0;
        std::string rest;
        if (opt == "--drive") {
            if (!letter_pair(v, letter, rest) || rest.empty()) return usage("--drive erwartet X=ORDNER");
            config.drives[letter] = rest;
        } else if (opt == "--start") {
            // The shell passes UTF-8 ("E:\Für"); the program's paths are code page 1252.
            if (!base::utf8_to_cp1252(v, start))
                return usage("--start " + v + ": der Pfad hat Zeichen außerhalb der Codepage 1252");
        } else if (opt == "--free") {
            char* end = nullptr;
            if (!letter_pair(v, letter, rest)) return usage("--free erwartet X=BYTES");
            const unsigned long long bytes = std::strtoull(rest.c_str(), &end, 10);
            if (rest.empty() || *end != '\0') return usage("--free erwartet X=BYTES");
            free_space.emplace_back(letter, bytes);
        } else if (opt == "--not-ready") {
            if (v.size() != 1 || !drive_letter(v, letter)) return usage("--not-ready erwartet einen Laufwerksbuchstaben");
            not_ready.push_back(letter);
        } else if (opt == "--running") {
            running.push_back(v);
        } else if (opt == "--work-area") {
            int w = 0, h = 0;
            char extra = 0;
            if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w <= 0 || h <= 0)
                return usage("--work-area erwartet BREITExHÖHE");
            screen.work_area = {0, 0, w, h};
        } else if (opt == "--script") {
            script_path = v;
        } else if (opt == "--answers-from") {
            answers_log = v;
        } else if (opt == "--log-run") {
            char* end = nullptr;
            log_run = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || log_run == 0) return usage("--log-run erwartet eine Zahl ab 1");
        } else {
            return usage("unbekannte Option " + opt);
        }
    }

    config.current_directory = start;
    platform::posix::PosixSystem system(config);
    if (system.set_current_directory(start) != 0)
        return usage("Startordner " + base::cp1252_to_utf8(start) + " gibt es nicht");
    for (auto [letter, bytes] : free_space) system.set_free_space(letter, bytes);
    for (char letter : not_ready) system.set_not_ready(letter, true);

    // Programs that run beside the setup hold their names through their own
    // view of the same machine, as another process would.
    platform::posix::PosixSystem others(config);
    for (const auto& name : running) {
        platform::MutexHandle h;
        bool existed = false;
        if (others.create_mutex(name, true, h, existed) != 0 || existed) {
            std::fprintf(stderr, "korvelt-setup-sim: %s läuft schon\n", name.c_str());
        }
    }

    forms::headless::Session session(screen);
    if (!script_path.empty() && !answers_log.empty()) return usage("--script und --answers-from schließen einander aus");
    if (log_run != 0 && answers_log.empty()) return usage("--log-run gilt nur mit --answers-from");
    if (!answers_log.empty()) {
        // The answers the unattended installer took, its "> ACTION" lines.
        std::ifstream in(answers_log, std::ios::binary);
        if (!in) return usage("Protokoll " + answers_log + " lässt sich nicht lesen");
        log_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (log_run > setup::unattended::runs_in_log(log_text))
            return usage("Protokoll " + answers_log + " hat nur " +
                         std::to_string(setup::unattended::runs_in_log(log_text)) + " Läufe");
        std::string error;
        if (!session.user().parse(setup::unattended::answers_from_log(log_text, log_run), error)) {
            std::fprintf(stderr, "korvelt-setup-sim: %s: %s\n", answers_log.c_str(), error.c_str());
            return exit_usage;
        }
    }
    if (!script_path.empty()) {
        std::ifstream in(script_path, std::ios::binary);
        if (!in) return usage("Skript " + script_path + " lässt sich nicht lesen");
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error, script;
        if (!setup::unattended::script_text(bytes, script, error) ||
            !session.user().parse(setup::unattended::expand_short_forms(script), error)) {
            std::fprintf(stderr, "korvelt-setup-sim: %s: %s\n", script_path.c_str(), error.c_str());
            return exit_usage;
        }
    }

    // Each line goes out as it is made, flushed: a run that is killed or
    // hangs midway leaves its course up to that point.
    for (const auto& l : session.transcript().lines()) std::printf("%s\n", l.c_str());
    std::fflush(stdout);
    session.transcript().on_line = [](const std::string& l) {
        std::printf("%s\n", l.c_str());
        std::fflush(stdout);
    };
    int code = 0;
    std::string abort_reason;
    {
        common::RunContext ctx(system, session.app);
        setup::SetupState st;
        try {
            code = setup::run_setup_program(ctx, st);
        } catch (const platform::ProcessExit& e) {
            code = e.code;
        } catch (const forms::headless::ScriptExhausted& e) {
            abort_reason = std::string("Skript zu Ende, es wartet ") + e.form() + ": " + e.what();
        } catch (const forms::headless::ScriptError& e) {
            abort_reason = std::string("Skriptfehler: ") + e.what();
        }
    }
    session.transcript().on_line = nullptr;
    // A replay says whether it went the way of the log.
    auto compare = [&](const std::string& ending) {
        if (answers_log.empty()) return;
        const std::string mine = session.transcript().text() + ending;
        const std::string theirs = setup::unattended::transcript_of_log(log_text, log_run);
        std::size_t line = 1, at = 0;
        while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at])
            if (mine[at++] == '\n') ++line;
        if (mine == theirs)
            std::fprintf(stderr, "korvelt-setup-sim: der Lauf gleicht dem Protokoll\n");
        else
            std::fprintf(stderr,
                         "korvelt-setup-sim: der Lauf weicht vom Protokoll ab, ab Zeile %zu "
                         "(ohne die #-Zeilen gezählt)\n",
                         line);
    };
    if (!abort_reason.empty()) {
        std::printf("abort %s\n", abort_reason.c_str());
        std::fflush(stdout);
        compare("abort " + abort_reason + "\n");
        return exit_script;
    }
    if (!session.user().empty()) {
        std::fprintf(stderr, "korvelt-setup-sim: %zu Skriptzeilen blieben unbenutzt\n", session.user().remaining());
    }
    std::printf("exit %d\n", code);
    std::fflush(stdout);
    compare("exit " + std::to_string(code) + "\n");
    return code;
}
