/*
 * Runs the setup program with no one at the keyboard and turns its course into a log and an exit
 * code. run parses the options, opens a Log, reads an optional answer script (UTF-8 or code page
 * 1252, with short forms expanded) and writes a header. It then runs run_setup_program on a
 * ReturningSystem, so that the program's exit comes back as an exception. Every transcript line is
 * logged and scanned for the extraction step, the long windows, the space and restore reports and
 * the moment to choose a backup set. Windows the script does not answer get default_answer, and a
 * window that stays unchanged stops the run. The outcome, the step and the phase then pick the
 * exit code, and log_runs, answers_from_log and transcript_of_log read such logs back for a
 * replay.
 */
#include "setup/unattended/unattended.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "backup/backup_set.h"
#include "backup/set_choice.h"
#include "base/cp1252.h"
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
    // Throwing satisfies [[noreturn]]; run catches platform::ProcessExit around run_setup_program
    // and keeps its code as program_code.
    [[noreturn]] void exit_process(int code) override { throw platform::ProcessExit{code}; }
};

// Standard output and the log file, each line flushed at once: a run cut
// off in the middle still leaves its course up to the cut. The file is
// UTF-8 with a byte order mark and CRLF line ends, so that every Notepad
// reads it; a log named with /LOG that exists already is appended to after
// a separator line. A log that cannot be written is named once on stderr
// and dropped; the run goes on. With /QUIET only the result line and errors
// reach the console.
class Log {
public:
    // An empty path means console only: file_ stays null and every write_file returns at once.
    Log(const Environment& env, const std::string& path, bool quiet) : env_(env), path_(path), quiet_(quiet) {
        if (path_.empty()) return;
        bool appended = false;
        // Reading one byte decides between appending and starting afresh. A file that exists but
        // is empty counts as new and gets the byte order mark, just as a missing one does.
        if (std::FILE* old = open(path_, "rb")) {
            appended = std::fgetc(old) != EOF;
            std::fclose(old);
        }
        file_ = open(path_, "ab");
        if (!file_) {
            std::fprintf(env_.err, "%s: Protokoll %s lässt sich nicht anlegen\n", env_.program.c_str(), path_.c_str());
            return;
        }
        // The byte order mark goes out bare, so the first header line follows it directly. The
        // separator gets its own CRLF.
        write_file(appended ? std::string(separator) : std::string("\xEF\xBB\xBF"), !appended);
    }
    ~Log() {
        if (file_) std::fclose(file_);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The separator starts with "# " but lacks header_tail, so log_runs does not start a run
    // there. It ends up as the last line of the previous run, and both readers skip it
    // (transcript_of_log drops '#' lines, answers_from_log keeps only "> ").
    static constexpr const char* separator = "# ------------------------------------------------------------";

    const std::string& path() const { return path_; }
    bool writing() const { return file_ != nullptr; }

    // A line of the run's course: the console (unless quiet) and the file.
    void line(const std::string& l) {
        // Quiet mutes only the console; the file still receives every line.
        if (!quiet_) console(l);
        write_file(l);
    }
    // The result line: the console even when quiet.
    void result(const std::string& l) {
        console(l);
        write_file(l);
    }
    // An error: stderr and the file.
    void error(const std::string& l) {
        // Errors reach stderr even with /QUIET, and they reach the file marked with "# Fehler: ".
        std::fprintf(env_.err, "%s: %s\n", env_.program.c_str(), l.c_str());
        std::fflush(env_.err);
        write_file("# Fehler: " + l);
    }

private:
    // env.open_file, when set, takes the place of fopen for every file the log and the script
    // reader open.
    std::FILE* open(const std::string& path, const char* mode) const {
        return env_.open_file ? env_.open_file(path, mode) : std::fopen(path.c_str(), mode);
    }
    void console(const std::string& l) {
        std::fputs(l.c_str(), env_.out);
        // The console gets CRLF too, so console lines and file lines look the same.
        std::fputs("\r\n", env_.out);
        std::fflush(env_.out);
    }
    // `bare`: the bytes without a line end (the byte order mark).
    void write_file(const std::string& l, bool bare = false) {
        if (!file_) return;
        // The first failed write or flush closes the file and nulls file_. Later calls then return
        // early, so the "cannot go on writing" message appears only once and the run itself
        // continues.
        if (std::fputs(l.c_str(), file_) < 0 || (!bare && std::fputs("\r\n", file_) < 0) || std::fflush(file_) != 0) {
            std::fprintf(env_.err, "%s: Protokoll %s lässt sich nicht weiterschreiben\n", env_.program.c_str(),
                         path_.c_str());
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    const Environment& env_;
    std::string path_;
    bool quiet_ = false;
    std::FILE* file_ = nullptr;
};

// A run that must not go on: the set /SET names is not on the backup drive,
// or a window comes back unchanged to the same answer again and again. It
// ends the run as a window without an answer does, with its own reason.
class RunStopped : public forms::headless::ScriptExhausted {
public:
    using ScriptExhausted::ScriptExhausted;
};

std::string upper(std::string s) {
    // The cast to unsigned char keeps bytes of 0x80 and above valid for toupper.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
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

// A control that is present but cannot take focus counts as not offered, so callers fall back to
// another button or action.
bool usable(const forms::Form& f, const char* name) {
    const forms::Control* c = f.find(name);
    return c && c->can_focus();
}

// The first offered drive item "D   " of a chooser that is `drive`, else -1.
int item_of(const forms::Form& f, char drive) {
    // Without a radio group, or with a drive no item starts with (drive 0 included), the result is
    // -1. Callers clamp it to the first item.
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
    // The file is opened with the record size as its unit, so the read below counts whole records.
    if (sys.open_file(path, platform::OpenMode::read_only, base::TMasterRecord::size, f) != platform::code::ok)
        return "keine (\\WKORVELTD\\SEM\\stamm.dat fehlt oder ist nicht lesbar)";
    base::TMasterRecord record;
    std::uint32_t done = 0;
    const platform::Result r = sys.read(f, record.data(), 1, done);
    sys.close(f);
    // done counts records. 0 means the file is shorter than one master record.
    if (r != platform::code::ok || done != 1) return "unbekannt (stamm.dat ist zu kurz)";
    const std::string v(record.data_version().view());
    return v.empty() ? "leer" : v;
}

// Only "message " lines carrying the marker give a step. For example "message … Probleme bei der
// Installation;Fehler :7" yields 7. atoi stops at the first non-digit, and with no digits it gives
// 0, which run treats as no step.
int step_of(const std::string& line) {
    static const std::string marker = "Probleme bei der Installation;Fehler :";
    if (line.rfind("message ", 0) != 0) return 0;
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return 0;
    return std::atoi(line.c_str() + at + marker.size());
}

}  // namespace

std::string usage_text(const std::string& program) {
    // The exit code list here matches outcome_text; the certificate note is appended after it.
    return "Aufruf: " + program +
           " [/DRIVE:X] [/SET:N | /SET:MUSTER] [/SCRIPT:DATEI] [/LOG:DATEI | /NOLOG] [/QUIET]\n"
           "  /DRIVE:X        Ziellaufwerk (sonst das vorgeschlagene: eine gefundene Installation, sonst C)\n"
           "  /SET:N          die Datensicherung N von Laufwerk C einlesen; /SET:MUSTER die des Mediums\n"
           "                  (sonst die neueste eigene, die des Mediums nur, wenn es keine eigene gibt)\n"
           "  /SCRIPT:DATEI   Antworten in der Skriptsprache von korvelt-setup-sim (sonst die festgelegten)\n"
           "  /LOG:DATEI      Protokoll, wird fortgeschrieben (sonst %TEMP%\\SETUPCMD-JJJJMMTT-HHMMSS.LOG);\n"
           "                  /NOLOG: keines\n"
           "  /QUIET          auf der Konsole nur die Ergebniszeile und Fehler\n"
           "Rückgabewerte: 0 installiert, 1 falsches Laufwerk, 2 zu wenig Platz, 3 Medium beschädigt,\n"
           "  4 Entpacken abgebrochen, 5 Datensicherung nicht eingelesen, 6 Umsetzung abgebrochen,\n"
           "  7 KORVELT (BRAXOLIN, QUENDA) läuft, 8 anders beendet, 9 falscher Aufruf\n" +
           package::carried_certificate_note();
}

// Every argument is checked even after a failure, but fail keeps only the first message in
// `error`. Options are reset first, so a reused Options holds nothing from an earlier call.
bool parse_options(const std::vector<std::string>& args, const Environment& env, Options& opt, std::string& error) {
    opt = Options{};
    opt.log = env.default_log;
    std::map<std::string, std::string> seen;  // option name -> the argument that gave it
    std::string first_log;
    bool ok = true;
    auto fail = [&](std::string why) {
        if (ok) error = std::move(why);
        ok = false;
    };
    for (const auto& arg : args) {
        // Both '/' and '-' start an option; a lone "/" or "-" is rejected.
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
            fail("unbekanntes Argument " + arg);
            continue;
        }
        const std::size_t colon = arg.find(':');
        // The name runs up to the first colon and is uppercased, while the value keeps its case
        // and any later colons. "/log:C:\s.log" gives name LOG and value "C:\s.log".
        const std::string name = upper(arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
        const std::string value = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
        const bool has_value = colon != std::string::npos;
        static const char* const known[] = {"?", "DRIVE", "SET", "SCRIPT", "LOG", "NOLOG", "QUIET"};
        if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
            fail("unbekannte Option " + arg + " (die Optionen: /DRIVE:X /SET:N /SCRIPT:DATEI /LOG:DATEI /NOLOG /QUIET /?)");
            continue;
        }
        // The first /LOG with a value is remembered before the duplicate check, so even a call
        // that fails later knows where to write its message.
        if (name == "LOG" && first_log.empty() && !value.empty()) first_log = value;
        // A repeated option fails even with the same value, and the message quotes both arguments.
        if (const auto it = seen.find(name); it != seen.end()) {
            fail("/" + name + " ist zweimal angegeben (" + it->second + ", " + arg + ")");
            continue;
        }
        seen[name] = arg;
        if (name == "?") {
            if (has_value) fail("/? hat keinen Wert (" + arg + ")");
            opt.help = true;
        } else if (name == "DRIVE") {
            // "D", "D:" or "D:\".
            const std::string v = upper(value);
            // Accepted forms after uppercasing are "D", "D:" and "D:\". "d:" gives 'D', while "DE"
            // or "1" fail.
            if (v.empty() || v[0] < 'A' || v[0] > 'Z' || !(v.size() == 1 || v == std::string(1, v[0]) + ":" ||
                                                            v == std::string(1, v[0]) + ":\\")) {
                fail("/DRIVE erwartet einen Laufwerksbuchstaben (/DRIVE:D)");
                continue;
            }
            opt.drive = v[0];
        } else if (name == "SET") {
            const std::string v = upper(value);
            if (v == "MUSTER") {
                opt.set = set_sample;
            } else if (!v.empty() && v.size() <= 5 &&
                       std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                opt.set = std::atoi(v.c_str());
            } else {
                fail("/SET erwartet die Nummer einer Datensicherung oder MUSTER (/SET:12, /SET:MUSTER)");
            }
        } else if (name == "SCRIPT") {
            if (value.empty()) {
                fail("/SCRIPT erwartet eine Datei (/SCRIPT:antworten.txt)");
                continue;
            }
            opt.script = value;
        } else if (name == "LOG") {
            if (value.empty()) {
                fail("/LOG erwartet eine Datei (/LOG:C:\\setup.log)");
                continue;
            }
            opt.log = value;
            opt.log_named = true;
        } else if (name == "NOLOG" || name == "QUIET") {
            if (has_value) {
                fail("/" + name + " hat keinen Wert (" + arg + ")");
                continue;
            }
            (name == "NOLOG" ? opt.no_log : opt.quiet) = true;
        }
    }
    // The clash is reported only when nothing failed before, as fail keeps just the first message
    // anyway.
    if (ok && opt.no_log && opt.log_named) fail("/LOG und /NOLOG schließen einander aus");
    if (!ok) {
        // A wrong call still writes its message into a log that was named.
        opt.log = first_log;
        opt.log_named = !first_log.empty();
        opt.no_log = first_log.empty();
        return false;
    }
    // /NOLOG leaves an empty path, which run passes to Log as "no file".
    if (opt.no_log) opt.log.clear();
    return true;
}

// Returns false when no fixed answer applies to this window. `drive` is 0 when /DRIVE was not
// given.
bool default_answer(const forms::Form* form, std::string_view, char drive, int set_row, Action& out) {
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
        // Two calls pass through here. With drive 'D' and the field showing "C", the first call
        // types "D". The next call sees "D" (compared case-insensitively) and clicks k_ok. Without
        // a drive the proposed one is confirmed.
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
        // With no drive, or one not offered, item_of gives -1 and max picks item 0.
        out.index = std::max(0, item_of(*form, drive));
        return true;
    }
    if (cls == "Tinfofrm") {
        // "No set found" (9910) and "backup drive not ready" (9403) would
        // lead to the question that loops: cancelled, the restore ends.
        if ((std::string_view(form->caption()).ends_with("(9910)") || std::string_view(form->caption()).ends_with("(9403)")) &&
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
        // The set table: the row of the set chosen, else the preselected one.
        if (set_row > 0) {
            out = Action{};
            out.kind = Action::Kind::choose_row;
            out.control = "tab";
            out.index = set_row;
            return true;
        }
        out = key(forms::vk::enter);
        return true;
    }
    if (cls == "Thilfefrm") {
        out = key(forms::vk::escape);
        return true;
    }
    return false;
}

// The outcome decides first; only extraction_stopped is refined, and none falls back to `phase`,
// the last long window shown. With extraction_stopped and step 7 the code is damaged_medium, with
// step 6 it is extraction_stopped, and a space report beats either step.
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
        // Covers exit_code::usage and any code not listed above.
        default: return "falscher Aufruf";
    }
}

// Works line by line. A leading word of more than one character ending in ':' and followed by a
// space is kept as a prefix. "radio N" becomes a 0-based pick and "row N" becomes "row tab N", so
// "a: radio 2" turns into "a: pick RadioGroup1 1".
std::string expand_short_forms(const std::string& script) {
    std::string out;
    std::size_t pos = 0;
    // `<=` also processes the text after the last '\n'. "x\n" thus yields "x\n\n", and every
    // result ends with '\n'.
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
        // sscanf returns 1 only when nothing but whitespace follows the number. "radio 2 x"
        // returns 2 and stays unchanged, while a trailing CR is skipped as whitespace, so CRLF
        // lines still match.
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

namespace {

// A line starting "# " and ending with this text is the first header line, and log_runs starts a
// new run there.
const std::string header_tail = ", unbeaufsichtigte Installation";
// run writes this line for a normal end, and transcript_of_log turns it back into "exit N".
const std::string end_prefix = "Setup-Programm beendet (Code ";

// The runs of a log, each as its lines (no byte order mark, no CR); a run
// starts with the first line of its header.
std::vector<std::vector<std::string>> log_runs(const std::string& log) {
    std::vector<std::vector<std::string>> runs;
    // The byte order mark is dropped only at the very start; an appended log has just one mark,
    // there.
    std::size_t pos = log.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (pos < log.size()) {
        std::size_t end = log.find('\n', pos);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines before any header line form a run of their own, so no line is lost.
        if (runs.empty() || (line.rfind("# ", 0) == 0 && line.ends_with(header_tail))) runs.emplace_back();
        runs.back().push_back(std::move(line));
    }
    return runs;
}

// `which` 0 means the last run and 1 the first. An empty log or a number past the end gives an
// empty run.
const std::vector<std::string>& run_of(const std::vector<std::vector<std::string>>& runs, std::size_t which) {
    static const std::vector<std::string> none;
    if (runs.empty()) return none;
    if (which == 0) return runs.back();
    return which <= runs.size() ? runs[which - 1] : none;
}

// The log's path without /LOG: the default, with "-2", "-3", ... before its
// extension where a file of that name exists, so that no run's log is lost.
std::string unique_log_path(const Environment& env) {
    auto exists = [&](const std::string& p) {
        std::FILE* f = env.open_file ? env.open_file(p, "rb") : std::fopen(p.c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    };
    const std::string& path = env.default_log;
    const std::size_t dot = path.find_last_of('.');
    const std::size_t sep = path.find_last_of("\\/");
    const std::size_t at = dot != std::string::npos && (sep == std::string::npos || dot > sep) ? dot : path.size();
    std::string candidate = path;
    // With "…\SETUPCMD-x.LOG" present it tries "…\SETUPCMD-x-2.LOG", then "-3". After 9999 the
    // last candidate is returned whether or not it exists.
    for (int n = 2; exists(candidate) && n < 10000; ++n)
        candidate = path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
    return candidate;
}

// The sets of a backup folder and which of them the run restores.
struct SetChoice {
    // Set once the restore window first appears, so the choice is made only once per run.
    bool decided = false;
    int number = -1;  // -1: none (the restore finds no set)
    int row = 0;      // its row in the set table, when the table is shown
    std::string why;
};

SetChoice choose_set(platform::System& sys, char drive, int wanted, std::string& missing) {
    std::vector<platform::DirEntry> entries;
    // All attribute bits are passed so hidden and system entries count as sets too.
    sys.find_files(std::string(1, drive) + ":" + std::string(backup::backup_folder) + "\\*.*",
                   platform::attr::read_only | platform::attr::hidden | platform::attr::system |
                       platform::attr::directory | platform::attr::archive,
                   entries);
    const std::vector<backup::FoundSet> sets = backup::collect_sets(entries);
    SetChoice c;
    c.decided = true;
    auto take = [&](std::size_t i, std::string why) {
        c.number = sets[i].number;
        // Row 0 means a single set, for which default_answer confirms the preselected row instead
        // of choosing one.
        c.row = sets.size() > 1 ? static_cast<int>(i) + 1 : 0;
        c.why = std::move(why);
    };
    std::string listed;
    for (const auto& s : sets) listed += (listed.empty() ? "" : ", ") + std::to_string(s.number);
    // Searching from the end takes the last matching entry. A named set that is missing leaves
    // number -1 and fills `missing`, which run turns into RunStopped.
    if (wanted != set_newest_own) {
        for (std::size_t i = sets.size(); i-- > 0;)
            if (sets[i].number == wanted) {
                take(i, wanted == set_sample ? std::string("mit /SET:MUSTER genannt")
                                             : "mit /SET:" + std::to_string(wanted) + " genannt");
                return c;
            }
        missing = "die Datensicherung " + std::to_string(wanted) + " gibt es auf Laufwerk " + std::string(1, drive) +
                  " nicht (vorhanden: " + (listed.empty() ? std::string("keine") : listed) + ")";
        return c;
    }
    // Without a named set, the last set that is not the medium's wins. Only when every set is the
    // medium's does it take the last one, and with no sets number stays -1.
    for (std::size_t i = sets.size(); i-- > 0;)
        if (sets[i].number != set_sample) {
            take(i, "die neueste eigene Datensicherung");
            return c;
        }
    if (!sets.empty()) take(sets.size() - 1, "keine eigene Datensicherung auf Laufwerk " + std::string(1, drive) +
                                                 ", daher die des Mediums");
    return c;
}

}  // namespace

std::size_t runs_in_log(const std::string& log) { return log_runs(log).size(); }

std::string program_end_line(int code) { return end_prefix + std::to_string(code) + ")"; }

// `which` selects the run as in run_of. Only "> " lines are answers, and their order is the order
// the script must repeat.
std::string answers_from_log(const std::string& log, std::size_t which) {
    std::string out;
    const auto runs = log_runs(log);
    for (std::string line : run_of(runs, which)) {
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

// Header, error, note and separator lines all start with '#' and are dropped. "Setup-Programm
// beendet (Code 0)" becomes "exit 0", so the text can be compared with the simulator's transcript.
std::string transcript_of_log(const std::string& log, std::size_t which) {
    std::string out;
    const auto runs = log_runs(log);
    for (const std::string& line : run_of(runs, which)) {
        if (line.rfind("#", 0) == 0) continue;
        if (line.rfind(end_prefix, 0) == 0 && line.ends_with(")"))
            out += "exit " + line.substr(end_prefix.size(), line.size() - end_prefix.size() - 1);
        else
            out += line;
        out += '\n';
    }
    return out;
}

bool script_text(const std::string& bytes, std::string& utf8, std::string& error) {
    // UTF-16 marks are refused outright. Any other bytes are accepted, and the function returns
    // true.
    if (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0) {
        error = "das Skript ist als UTF-16 (\"Unicode\") gespeichert; bitte als UTF-8 oder ANSI speichern";
        return false;
    }
    const std::string_view body = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? std::string_view(bytes).substr(3) : bytes;
    // UTF-8 when it reads as UTF-8 (plain ASCII included), else code page 1252.
    std::size_t i = 0;
    bool valid = true;
    while (i < body.size() && valid) {
        const unsigned char c = static_cast<unsigned char>(body[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Lead bytes 0xC0 and 0xC1 and a sequence cut off at the end make the text non-UTF-8.
        if (n == 0 || (n == 2 && c < 0xC2) || i + n > body.size()) valid = false;
        for (std::size_t k = 1; valid && k < n; ++k)
            if ((static_cast<unsigned char>(body[i + k]) & 0xC0) != 0x80) valid = false;
        i += n;
    }
    // "Größe" saved as ANSI has 0xF6 for 'ö'. That reads as a four-byte lead, but the next byte
    // 0xDF is no continuation, so the whole text is converted from code page 1252.
    utf8 = valid ? std::string(body) : base::cp1252_to_utf8(body);
    return true;
}

int run(platform::System& system, const std::vector<std::string>& args, const Environment& env) {
    Options opt;
    std::string error;
    // Even on failure opt.log names the log given with /LOG, so the message can reach it.
    const bool call_ok = parse_options(args, env, opt, error);
    // The header's first lines: who ran what, when.
    const auto caller = [&](Log& log) {
        log.line("# " + env.program + " " + std::string(base::program_version) + header_tail);
        log.line("# Datum: " + env.now);
        log.line("# Computer: " + env.computer);
        log.line("# Benutzer: " + env.user);
        log.line("# Aufruf: " + env.command_line);
    };
    if (!call_ok || opt.help) {
        if (call_ok) {
            // Help alone goes to stdout and returns 0 without writing a log.
            std::fputs(usage_text(env.program).c_str(), env.out);
            return exit_code::installed;
        }
        std::fprintf(env.err, "%s: %s\n%s", env.program.c_str(), error.c_str(), usage_text(env.program).c_str());
        if (opt.log_named) {
            // The message goes into the log that was named, too.
            Log log(env, opt.log, true);
            caller(log);
            log.line("# Fehler: " + error);
            log.line("# Ergebnis: " + std::to_string(exit_code::usage) + " " + outcome_text(exit_code::usage));
        }
        return exit_code::usage;
    }

    // No file with /NOLOG, the named file with /LOG, else a default name that overwrites no
    // earlier log.
    const std::string log_path = opt.no_log ? std::string() : opt.log_named ? opt.log : unique_log_path(env);
    Log log(env, log_path, opt.quiet);
    caller(log);
    log.line("# Windows: " + env.windows_version);
    log.line("# Protokoll: " + (log_path.empty() ? std::string("keines (/NOLOG)")
                                                 : log_path + (log.writing() ? "" : " (lässt sich nicht schreiben)")));
    auto finish = [&](int code) {
        // result, not line, so /QUIET still shows the result on the console.
        log.result("# Ergebnis: " + std::to_string(code) + " " + outcome_text(code));
        return code;
    };

    forms::headless::Session session;
    if (!opt.script.empty()) {
        std::FILE* in = env.open_file ? env.open_file(opt.script, "rb") : std::fopen(opt.script.c_str(), "rb");
        if (!in) {
            log.error("Skript " + opt.script + " lässt sich nicht lesen");
            return finish(exit_code::usage);
        }
        std::string bytes;
        char buf[4096];
        // The whole script is read as bytes first, since script_text must see any byte order mark.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
        std::fclose(in);
        std::string script;
        // A script that cannot be decoded or parsed ends the run before the setup program starts,
        // with the usage code.
        if (!script_text(bytes, script, error) || !session.user().parse(expand_short_forms(script), error)) {
            log.error(opt.script + ": " + error);
            return finish(exit_code::usage);
        }
    }
    if (!env.medium_unusable.empty()) {
        log.error("der Ordner des Mediums " + env.medium_unusable +
                  " hat Zeichen außerhalb der Codepage 1252 (Windows-1252), die das Setup nicht lesen kann; "
                  "bitte das Medium in einen Ordner ohne solche Zeichen kopieren (etwa C:\\KORVELT)");
        return finish(exit_code::usage);
    }
    // A medium folder that cannot be reached is logged, but the run goes on from the current
    // directory.
    if (!env.medium_folder.empty() && system.set_current_directory(env.medium_folder) != platform::code::ok)
        log.error("Medienordner " + base::cp1252_to_utf8(env.medium_folder) + " ist nicht erreichbar");

    // Everything after this goes through sys, so the program's process exit comes back here.
    ReturningSystem sys(system);
    // The rest of the header: lines starting with '#', which the simulator's
    // transcript never has, so that a comparison can leave them out.
    {
        std::string medium;
        sys.get_current_directory(medium);
        char drive = opt.drive;
        std::string drive_note;
        // The proposal only fills the header: default_answer receives opt.drive, which stays 0
        // without /DRIVE. found_drives is read from index 1 for the single found drive.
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
        log.line("# Medium: " + base::cp1252_to_utf8(medium));
        log.line("# Antworten: " + (opt.script.empty() ? std::string("festgelegte") : "Skript " + opt.script +
                                                                                          ", danach festgelegte"));
        log.line("# Datensicherung: " +
                 (opt.set == set_newest_own ? std::string("die neueste eigene, sonst die des Mediums")
                  : opt.set == set_sample   ? std::string("die des Mediums (/SET:MUSTER)")
                                            : std::to_string(opt.set) + " (/SET:" + std::to_string(opt.set) + ")"));
        // Drive 0 here means several installations were found and none was named.
        if (drive == 0) {
            log.line("# Ziellaufwerk: ?" + drive_note);
        } else {
            std::uint64_t free = 0;
            const bool known = sys.free_space(drive, free) == platform::code::ok;
            log.line("# Ziellaufwerk: " + std::string(1, drive) + ":" + drive_note + ", " +
                     (known ? std::to_string(free) + " Bytes frei" : std::string("freier Platz nicht lesbar")));
            log.line("# Datenversion gefunden: " + base::cp1252_to_utf8(data_version_on(sys, drive)));
        }
    }

    int extraction_step = 0;
    bool space_report = false;
    std::string phase;       // the last long window shown
    std::string open_phase;  // the long window open now
    std::size_t windows = 0, conversion_reports = 0;
    bool restored = false;
    SetChoice set;
    ProgressWatch progress;
    // Each transcript line is logged and fed to progress before the scans below update the state
    // used for the exit code.
    session.transcript().on_line = [&](const std::string& l) {
        log.line(l);
        progress.line(l);
        // Only a nonzero step is stored, so the last reported extraction step survives later
        // lines.
        if (const int step = step_of(l)) extraction_step = step;
        if (l.rfind("show ", 0) == 0) {
            ++windows;
            // Information windows count as conversion reports only while the conversion window is
            // open.
            if (open_phase == "Tumsetzroutfrm" && l.rfind("show Tinfofrm ", 0) == 0) ++conversion_reports;
        }
        if (l.rfind("show Tinfofrm ", 0) == 0 && l.ends_with("(9601)\"")) space_report = true;
        if (l.rfind("show Tinfofrm ", 0) == 0 && l.ends_with("(9415)\"")) restored = true;
        for (const char* long_window : {"Tdatensicherfrm", "Tumsetzroutfrm"}) {
            // phase keeps the last long window even after it closes, while open_phase is cleared
            // on close. exit_code_for uses the first and the abort path the second.
            if (l.rfind(std::string("show ") + long_window + " ", 0) == 0) phase = open_phase = long_window;
            if (l.rfind(std::string("close ") + long_window + " ", 0) == 0) open_phase.clear();
        }
        // The set is chosen once, when the restore window first shows, from drive C's backup
        // folder. Its row then steers default_answer for the set table.
        if (l.rfind("show Tdatensicherfrm ", 0) == 0 && !set.decided) {
            // The sets the restore will find on drive C: the one to take.
            std::string missing;
            set = choose_set(sys, 'C', opt.set, missing);
            // Thrown from inside the transcript callback, this ends run_setup_program and is
            // caught below as RunStopped.
            if (!missing.empty()) throw RunStopped("Tdatensicherfrm", missing);
            if (set.number >= 0)
                log.line("# Datensicherung gewählt: " + std::to_string(set.number) + " von Laufwerk C (" + set.why +
                         ")");
        }
    };
    // A window that takes its answer and still waits with nothing changed
    // must not keep the run going for ever; a long run of windows that come
    // and go (a conversion's reports) is legitimate work.
    session.backend.default_answer = [&](const forms::Form* form, std::string_view message, Action& out) {
        // progress.answered() is asked before each fixed answer. When it reports stuck and a fixed
        // answer exists, the run stops, naming that answer; without a fixed answer, false comes
        // back either way.
        const bool stuck = progress.answered();
        if (!default_answer(form, message, opt.drive, set.row, out)) return false;
        if (stuck) {
            const std::string name = form ? form->class_name() : std::string("MessageBox");
            throw RunStopped(name, "Fenster " + name + " wartet nach " + std::to_string(progress.limit()) +
                                       " Antworten unverändert; die Antwort (" + out.describe() + ") ändert nichts");
        }
        return true;
    };

    int program_code = 0;
    std::string abort_line;
    std::string abort_note;
    std::string waiting_form;
    SetupState st;
    {
        common::RunContext ctx(sys, session.app);
        // RunStopped is caught before ScriptExhausted because it derives from it; in the other
        // order the base catch would take it and lose its own reason.
        try {
            program_code = run_setup_program(ctx, st);
        } catch (const platform::ProcessExit& e) {
            program_code = e.code;
        } catch (const RunStopped& e) {
            waiting_form = e.form();
            abort_line = std::string("abort ") + e.what();
        } catch (const forms::headless::ScriptExhausted& e) {
            waiting_form = e.form();
            // As the simulator ends when its script runs out, so that a
            // replay of the log's answers ends with the same line.
            abort_line = std::string("abort Skript zu Ende, es wartet ") + e.form() + ": " + e.what();
            // When several installations leave the drive chooser waiting without /DRIVE, the note
            // says how to name the target.
            abort_note = waiting_form == "Tsetupzeiglwsfrm" && opt.drive == 0
                             ? "Installationen auf mehreren Laufwerken gefunden; /DRIVE nennt das Ziel"
                             : "keine Antwort passt zu " + waiting_form;
        } catch (const forms::headless::ScriptError& e) {
            abort_line = std::string("abort Skriptfehler: ") + e.what();
        }
    }
    // The callback refers to locals declared after session, so it is cleared before those go out
    // of scope.
    session.transcript().on_line = nullptr;

    // The outcome decides first. When the run was aborted without one, the waiting window or the
    // open long window decides instead.
    int code = exit_code_for(st.outcome, extraction_step, space_report, phase);
    if (!abort_line.empty()) {
        log.line(abort_line);
        if (!abort_note.empty()) log.line("# " + abort_note);
        if (st.outcome == RunOutcome::none) {
            // A drive chooser still waiting means the target drive could not be chosen, so the
            // code is wrong_drive.
            code = waiting_form == "Tsetupzeiglwsfrm"     ? exit_code::wrong_drive
                   : open_phase == "Tumsetzroutfrm"      ? exit_code::conversion_stopped
                   : open_phase == "Tdatensicherfrm"     ? exit_code::restore_failed
                                                          : exit_code::stopped_otherwise;
        }
    } else {
        // The end line is written only when the program ended itself, matching the simulator's
        // "exit N" after transcript_of_log.
        log.line(program_end_line(program_code));
    }
    if (!session.user().empty())
        log.line("# " + std::to_string(session.user().remaining()) + " Skriptzeilen blieben unbenutzt");
    log.line("# Fenster gezeigt: " + std::to_string(windows) + ", Meldungen der Umsetzung: " +
             std::to_string(conversion_reports));
    // The set number is reported only when the 9415 report appeared and a set was chosen;
    // otherwise it says "ja" or "keine".
    log.line("# Datensicherung eingelesen: " +
             (restored && set.number >= 0 ? std::to_string(set.number) + " von Laufwerk C (" + set.why + ")"
              : restored                  ? std::string("ja")
                                          : std::string("keine")));
    return finish(code);
}

}  // namespace setup::unattended
