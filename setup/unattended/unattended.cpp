#include "setup/unattended/unattended.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/records/master_record.h"
#include "platform/forwarding_system.h"
#include "common/run_context.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "korvelt_version.h"
#include "setup/package/medium_seal.h"
#include "setup/setupunit.h"

namespace setup::unattended {

namespace {

using forms::headless::Action;

// The machine as the run sees it, with one difference: the end of the
// process comes back to the unattended installer as platform::ProcessExit,
// so that it can still write the outcome and choose its exit code.
class ReturningSystem : public platform::ForwardingSystem {
public:
    using ForwardingSystem::ForwardingSystem;
    [[noreturn]] void exit_process(int code) override { throw platform::ProcessExit{code}; }
};

// Standard output and the log file, each line flushed at once: a run cut
// off in the middle still leaves its course up to the cut. A log that
// cannot be written is named once on stderr and dropped; the run goes on.
class Log {
public:
    Log(const Environment& env, const std::string& path) : env_(env), path_(path) {
        if (path_.empty()) return;
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) std::fprintf(env_.err, "%s: Protokoll %s lässt sich nicht anlegen\n", env_.program.c_str(), path_.c_str());
    }
    ~Log() {
        if (file_) std::fclose(file_);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void line(const std::string& l) {
        std::fputs(l.c_str(), env_.out);
        std::fputc('\n', env_.out);
        std::fflush(env_.out);
        if (!file_) return;
        if (std::fputs(l.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
            std::fprintf(env_.err, "%s: Protokoll %s lässt sich nicht weiterschreiben\n", env_.program.c_str(),
                         path_.c_str());
            std::fclose(file_);
            file_ = nullptr;
        }
    }

private:
    const Environment& env_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

Action click(const char* control) {
    Action a;
    a.kind = Action::Kind::click;
    a.control = control;
    return a;
}

Action key(std::uint16_t vk) {
    Action a;
    a.kind = Action::Kind::key;
    a.key = vk;
    return a;
}

bool usable(const forms::Form& f, const char* name) {
    const forms::Control* c = f.find(name);
    return c && c->can_focus();
}

// The first offered drive item "D   " of a chooser that is `drive`, else -1.
int item_of(const forms::Form& f, char drive) {
    const forms::Control* c = f.find("RadioGroup1");
    if (!c || c->kind() != forms::ControlKind::radio_group) return -1;
    const auto& items = static_cast<const forms::RadioGroup*>(c)->items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].empty() && std::toupper(static_cast<unsigned char>(items[i][0])) == drive)
            return static_cast<int>(i);
    return -1;
}

// The data version of the master record on `drive`, for the header.
std::string data_version_on(platform::System& sys, char drive) {
    const std::string path = std::string(1, drive) + ":\\WKORVELTD\\SEM\\stamm.dat";
    platform::FileHandle f;
    if (sys.open_file(path, platform::OpenMode::read_only, base::TMasterRecord::size, f) != platform::code::ok)
        return "keine (\\WKORVELTD\\SEM\\stamm.dat fehlt oder ist nicht lesbar)";
    base::TMasterRecord record;
    std::uint32_t done = 0;
    const platform::Result r = sys.read(f, record.data(), 1, done);
    sys.close(f);
    if (r != platform::code::ok || done != 1) return "unbekannt (stamm.dat ist zu kurz)";
    const std::string v(record.data_version().view());
    return v.empty() ? "leer" : v;
}

int step_of(const std::string& line) {
    static const std::string marker = "Probleme bei der Installation;Fehler :";
    if (line.rfind("message ", 0) != 0) return 0;
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return 0;
    return std::atoi(line.c_str() + at + marker.size());
}

}  // namespace

std::string usage_text(const std::string& program) {
    return "Aufruf: " + program +
           " [/DRIVE:X] [/SCRIPT:DATEI] [/LOG:DATEI | /NOLOG]\n"
           "  /DRIVE:X        Ziellaufwerk (sonst das vorgeschlagene: eine gefundene Installation, sonst C)\n"
           "  /SCRIPT:DATEI   Antworten in der Skriptsprache von korvelt-setup-sim (sonst die festgelegten)\n"
           "  /LOG:DATEI      Protokoll (sonst %TEMP%\\SETUPCMD.LOG); /NOLOG: keines\n"
           "Rückgabewerte: 0 installiert, 1 falsches Laufwerk, 2 zu wenig Platz, 3 Medium beschädigt,\n"
           "  4 Entpacken abgebrochen, 5 Datensicherung nicht eingelesen, 6 Umsetzung abgebrochen,\n"
           "  7 KORVELT (BRAXOLIN, QUENDA) läuft, 8 anders beendet, 9 falscher Aufruf\n" +
           package::carried_certificate_note();
}

bool parse_options(const std::vector<std::string>& args, const Environment& env, Options& opt, std::string& error) {
    opt = Options{};
    opt.log = env.default_log;
    for (const auto& arg : args) {
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
            error = "unbekanntes Argument " + arg;
            return false;
        }
        const std::size_t colon = arg.find_first_of(":=");
        const std::string name = upper(arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
        const std::string value = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
        const bool has_value = colon != std::string::npos;
        if (name == "?" || name == "HELP" || name == "H") {
            opt.help = true;
        } else if (name == "DRIVE") {
            // "D", "D:" or "D:\".
            const std::string v = upper(value);
            if (v.empty() || v[0] < 'A' || v[0] > 'Z' || !(v.size() == 1 || v == std::string(1, v[0]) + ":" ||
                                                            v == std::string(1, v[0]) + ":\\")) {
                error = "/DRIVE erwartet einen Laufwerksbuchstaben (/DRIVE:D)";
                return false;
            }
            opt.drive = v[0];
        } else if (name == "SCRIPT") {
            if (value.empty()) {
                error = "/SCRIPT erwartet eine Datei (/SCRIPT:antworten.txt)";
                return false;
            }
            opt.script = value;
        } else if (name == "LOG") {
            if (value.empty()) {
                error = "/LOG erwartet eine Datei (/LOG:C:\\setup.log)";
                return false;
            }
            opt.log = value;
            opt.no_log = false;
        } else if (name == "NOLOG" && !has_value) {
            opt.no_log = true;
            opt.log.clear();
        } else {
            error = "unbekannte Option " + arg;
            return false;
        }
    }
    return true;
}

bool default_answer(const forms::Form* form, std::string_view, char drive, Action& out) {
    // A plain message only informs: confirmed.
    if (!form) {
        out = key(forms::vk::enter);
        return true;
    }
    const std::string& cls = form->class_name();
    if (cls == "Tsetupfrm") {
        const forms::Control* c = form->find("Edit1");
        const std::string field = c && c->kind() == forms::ControlKind::edit
                                      ? static_cast<const forms::Edit*>(c)->text()
                                      : std::string();
        if (drive != 0 && upper(field) != std::string(1, drive)) {
            out = Action{};
            out.kind = Action::Kind::type;
            out.control = "Edit1";
            out.text = std::string(1, drive);
            return true;
        }
        out = click("k_ok");
        return true;
    }
    if (cls == "Tsetupzeiglwsfrm" || cls == "Tinputzeiglwsfrm") {
        // Installations on several drives: only a named drive decides.
        if (cls == "Tsetupzeiglwsfrm" && drive == 0) return false;
        if (usable(*form, "button_ok")) {
            out = click("button_ok");
            return true;
        }
        out = Action{};
        out.kind = Action::Kind::pick;
        out.control = "RadioGroup1";
        out.index = std::max(0, item_of(*form, drive));
        return true;
    }
    if (cls == "Tinfofrm") {
        // "No set found" (9910) and "backup drive not ready" (9403) would
        // lead to the question that loops: cancelled, the restore ends.
        if ((ends_with(form->caption(), "(9910)") || ends_with(form->caption(), "(9403)")) &&
            usable(*form, "button_esc")) {
            out = click("button_esc");
            return true;
        }
        out = click("button_ok");
        return true;
    }
    if (cls == "Tfragefrm") {
        // A question whose "no" asks again: cancelled instead.
        out = click(usable(*form, "button_esc") ? "button_esc" : "button_nein");
        return true;
    }
    if (cls == "Tdatensicherlwfrm") {
        out = click("abbrechen");
        return true;
    }
    if (cls == "Tbtabfrm") {
        // The set table: the preselected newest set.
        out = key(forms::vk::enter);
        return true;
    }
    if (cls == "Thilfefrm") {
        out = key(forms::vk::escape);
        return true;
    }
    return false;
}

int exit_code_for(RunOutcome outcome, int extraction_step, bool space_report, const std::string& phase) {
    switch (outcome) {
        case RunOutcome::installed: return exit_code::installed;
        case RunOutcome::program_running: return exit_code::program_running;
        case RunOutcome::wrong_drive: return exit_code::wrong_drive;
        case RunOutcome::too_little_space: return exit_code::too_little_space;
        case RunOutcome::medium_folder_too_long: return exit_code::damaged_medium;
        case RunOutcome::restore_failed: return exit_code::restore_failed;
        case RunOutcome::conversion_stopped: return exit_code::conversion_stopped;
        case RunOutcome::extraction_stopped:
            // The program folder check's own space test after the first file.
            if (space_report) return exit_code::too_little_space;
            // Steps that read the medium: its files are missing, short or
            // damaged, or do not match the checksum file.
            switch (extraction_step) {
                case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 10:
                    return exit_code::damaged_medium;
                default:
                    return exit_code::extraction_stopped;
            }
        case RunOutcome::none: break;
    }
    // Ended inside a step by a file error report.
    if (phase == "Tumsetzroutfrm") return exit_code::conversion_stopped;
    if (phase == "Tdatensicherfrm") return exit_code::restore_failed;
    return exit_code::stopped_otherwise;
}

std::string outcome_text(int code) {
    switch (code) {
        case exit_code::installed: return "installiert";
        case exit_code::wrong_drive: return "falsches Laufwerk";
        case exit_code::too_little_space: return "zu wenig Platz auf dem Ziellaufwerk";
        case exit_code::damaged_medium: return "Medium beschädigt";
        case exit_code::extraction_stopped: return "Entpacken abgebrochen";
        case exit_code::restore_failed: return "Datensicherung nicht eingelesen";
        case exit_code::conversion_stopped: return "Umsetzung der Daten abgebrochen";
        case exit_code::program_running: return "KORVELT (oder BRAXOLIN, QUENDA) läuft";
        case exit_code::stopped_otherwise: return "anders beendet";
        default: return "falscher Aufruf";
    }
}

std::string expand_short_forms(const std::string& script) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(pos, end - pos);
        pos = end + 1;
        std::string prefix;
        std::string body = line;
        std::size_t first = body.find_first_not_of(" \t");
        if (first != std::string::npos) {
            std::size_t sp = body.find(' ', first);
            std::string word = body.substr(first, sp == std::string::npos ? std::string::npos : sp - first);
            if (word.size() > 1 && word.back() == ':' && sp != std::string::npos) {
                prefix = body.substr(0, sp + 1);
                body = body.substr(sp + 1);
            }
        }
        int n = 0;
        char extra = 0;
        if (std::sscanf(body.c_str(), " radio %d %c", &n, &extra) == 1) {
            line = prefix + "pick RadioGroup1 " + std::to_string(n - 1);
        } else if (std::sscanf(body.c_str(), " row %d %c", &n, &extra) == 1) {
            line = prefix + "row tab " + std::to_string(n);
        }
        out += line;
        out += '\n';
    }
    return out;
}

std::string answers_from_log(const std::string& log) {
    std::string out;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t end = log.find('\n', pos);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("> ", 0) != 0) continue;
        line.erase(0, 2);
        // An action that had no effect was still taken from the answers.
        if (const std::size_t at = line.rfind(" (ignored: "); at != std::string::npos && line.back() == ')')
            line.erase(at);
        out += line;
        out += '\n';
    }
    return out;
}

int run(platform::System& system, const std::vector<std::string>& args, const Environment& env) {
    Options opt;
    std::string error;
    if (!parse_options(args, env, opt, error)) {
        std::fprintf(env.err, "%s: %s\n%s", env.program.c_str(), error.c_str(), usage_text(env.program).c_str());
        return exit_code::usage;
    }
    if (opt.help) {
        std::fputs(usage_text(env.program).c_str(), env.out);
        return exit_code::installed;
    }

    forms::headless::Session session;
    if (!opt.script.empty()) {
        std::ifstream in(opt.script, std::ios::binary);
        if (!in) {
            std::fprintf(env.err, "%s: Skript %s lässt sich nicht lesen\n", env.program.c_str(), opt.script.c_str());
            return exit_code::usage;
        }
        const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!session.user().parse(expand_short_forms(script), error)) {
            std::fprintf(env.err, "%s: %s: %s\n", env.program.c_str(), opt.script.c_str(), error.c_str());
            return exit_code::usage;
        }
    }

    // Opened before the medium folder becomes the current directory: a
    // relative /LOG counts from where the program was started.
    Log log(env, opt.no_log ? std::string() : opt.log);
    if (!env.medium_folder.empty() && system.set_current_directory(env.medium_folder) != platform::code::ok)
        std::fprintf(env.err, "%s: Medienordner %s ist nicht erreichbar\n", env.program.c_str(),
                     env.medium_folder.c_str());

    ReturningSystem sys(system);
    // The header: lines starting with '#', which the simulator's transcript
    // never has, so that a comparison can leave them out.
    {
        std::string medium;
        sys.get_current_directory(medium);
        char drive = opt.drive;
        std::string drive_note;
        if (drive == 0) {
            common::RunContext probe(sys, session.app);
            SetupState found;
            scan_for_installations(probe, found);
            if (found.found_drive_count == 1) {
                drive = found.found_drives[1].view()[0];
                drive_note = " (vorgeschlagen: dort gefunden)";
            } else if (found.found_drive_count == 0) {
                drive = 'C';
                drive_note = " (vorgeschlagen: keine Installation gefunden)";
            } else {
                drive_note = " (Installationen auf mehreren Laufwerken, keines mit /DRIVE genannt)";
            }
        }
        log.line("# " + env.program + " " + std::string(base::program_version) + ", unbeaufsichtigte Installation");
        log.line("# Datum: " + env.now);
        log.line("# Windows: " + env.windows_version);
        log.line("# Medium: " + medium);
        log.line("# Antworten: " + (opt.script.empty() ? std::string("festgelegte") : "Skript " + opt.script +
                                                                                          ", danach festgelegte"));
        if (drive == 0) {
            log.line("# Ziellaufwerk: ?" + drive_note);
        } else {
            std::uint64_t free = 0;
            const bool known = sys.free_space(drive, free) == platform::code::ok;
            log.line("# Ziellaufwerk: " + std::string(1, drive) + ":" + drive_note + ", " +
                     (known ? std::to_string(free) + " Bytes frei" : std::string("freier Platz nicht lesbar")));
            log.line("# Datenversion gefunden: " + data_version_on(sys, drive));
        }
    }

    int extraction_step = 0;
    bool space_report = false;
    std::string phase;
    session.transcript().on_line = [&](const std::string& l) {
        log.line(l);
        if (const int step = step_of(l)) extraction_step = step;
        if (l.rfind("show Tinfofrm ", 0) == 0 && ends_with(l, "(9601)\"")) space_report = true;
        if (l.rfind("show Tdatensicherfrm ", 0) == 0) phase = "Tdatensicherfrm";
        if (l.rfind("show Tumsetzroutfrm ", 0) == 0) phase = "Tumsetzroutfrm";
    };
    // A window that takes its answer and still waits (an answer that changes
    // nothing) must not keep the run going for ever.
    int answers = 0;
    session.backend.default_answer = [&](const forms::Form* form, std::string_view message, Action& out) {
        if (++answers > 1000) return false;
        return default_answer(form, message, opt.drive, out);
    };

    int program_code = 0;
    std::string abort_reason;
    std::string waiting_form;
    SetupState st;
    {
        common::RunContext ctx(sys, session.app);
        try {
            program_code = run_setup_program(ctx, st);
        } catch (const platform::ProcessExit& e) {
            program_code = e.code;
        } catch (const forms::headless::ScriptExhausted& e) {
            waiting_form = e.form();
            if (waiting_form == "Tsetupzeiglwsfrm" && opt.drive == 0)
                abort_reason = "Installationen auf mehreren Laufwerken gefunden; /DRIVE nennt das Ziel";
            else
                abort_reason = std::string("keine Antwort, es wartet ") + e.form() + ": " + e.what();
        } catch (const forms::headless::ScriptError& e) {
            abort_reason = std::string("Skriptfehler: ") + e.what();
        }
    }
    session.transcript().on_line = nullptr;

    int code = exit_code_for(st.outcome, extraction_step, space_report, phase);
    if (!abort_reason.empty()) {
        log.line("abort " + abort_reason);
        if (st.outcome == RunOutcome::none)
            code = waiting_form == "Tsetupzeiglwsfrm" ? exit_code::wrong_drive : exit_code::stopped_otherwise;
    } else {
        log.line("exit " + std::to_string(program_code));
    }
    if (!session.user().empty())
        log.line("# " + std::to_string(session.user().remaining()) + " Skriptzeilen blieben unbenutzt");
    log.line("# Ergebnis: " + std::to_string(code) + " " + outcome_text(code));
    return code;
}

}  // namespace setup::unattended
