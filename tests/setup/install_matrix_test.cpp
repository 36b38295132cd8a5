// The whole install run under trouble: every file operation of the run made
// to fail in turn (access denied, in use, disk full, not ready), and the run
// stopped dead at every file operation in turn (a power cut). The three runs
// judged are a fresh install from a medium with the sample set, an install
// over a 3.51 installation and an update of an older program version (other
// bytes in every program file, one of them read-only, 3.52 data). The
// operations are found by counting those of a clean run, not from a list.
//
// After every faulty run: the program ended with exit 0, no window waited
// for ever, the medium is as it was, nothing was written outside the
// program folder and the backup folder, the data that were there before are
// unchanged unless the run reported success (then the result is a clean
// install's). No temporary of the extraction is left after a run that
// ended; an update that stopped with a message leaves the drives exactly
// as they were, one that was cut off leaves each program file old or new
// and none missing (on drives without hard links, the one whose old file
// had just moved aside may be missing while it waits whole beside it).
// After a second run without trouble the drives hold exactly what a clean
// install leaves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backup/backup_writer.h"
#include "common/run_context.h"
#include "data/sample.h"
#include "forms/headless/headless.h"
#include "platform/fault/fault_system.h"
#include "platform/posix/posix_system.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_writer.h"
#include "setup/setup_state.h"
#include "setup/setupunit.h"

namespace setup::testing {
namespace {

namespace fs = std::filesystem;
using platform::fault::FaultSystem;
using platform::fault::SimulatedCrash;

// Relative host path -> contents ("<dir>" for a folder).
using Tree = std::map<std::string, std::string>;

std::string read_host(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_host(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

Tree tree_of(const fs::path& root) {
    Tree t;
    if (!fs::exists(root)) return t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        t[rel] = e.is_directory() ? std::string("<dir>") : read_host(e.path());
    }
    return t;
}

// The entries of `t` below `prefix` ("c/WSICH-KORVELTD"), or all others.
Tree part(const Tree& t, const std::string& prefix, bool inside) {
    Tree out;
    for (const auto& [k, v] : t) {
        const bool in = k == prefix || k.rfind(prefix + "/", 0) == 0;
        if (in == inside) out[k] = v;
    }
    return out;
}

// What differs between two trees, for a failure message.
std::string diff(const Tree& want, const Tree& got) {
    std::ostringstream s;
    int shown = 0;
    for (const auto& [k, v] : want) {
        auto it = got.find(k);
        if (it == got.end()) {
            s << "  missing " << k << "\n";
        } else if (it->second != v) {
            s << "  differs " << k << " (" << v.size() << " -> " << it->second.size() << " bytes)\n";
        } else {
            continue;
        }
        if (++shown == 12) return s.str() + "  ...\n";
    }
    for (const auto& [k, v] : got) {
        if (!want.count(k)) {
            s << "  extra " << k << "\n";
            if (++shown == 12) return s.str() + "  ...\n";
        }
    }
    return s.str();
}

::testing::AssertionResult same_tree(const Tree& want, const Tree& got) {
    if (want == got) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n" << diff(want, got);
}

// The program's data folder and the backup folder: what the install may change.
const std::string program_folder_rel = "d/WKORVELTD";
const std::string backup_folder_rel = "c/WSICH-KORVELTD";
const std::string data_folder_rel = "d/WKORVELTD/SEM";

// What a stopped conversion says, and the files it has begun to rebuild.
const std::string kept_in_copy_message = "Die alten Teilnehmerdaten bleiben in htlndat.dat erhalten";
bool rebuilt_by_the_conversion(const std::string& path) {
    for (const char* name : {"tlndat.dat", "tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"})
        if (path == data_folder_rel + "/" + name) return true;
    return false;
}

// Everything outside the two folders the install may write.
Tree outside_the_install(const Tree& t) {
    return part(part(t, program_folder_rel, false), backup_folder_rel, false);
}

enum class Start { fresh, over_351, update };

// Drives c, d and e with the medium on e, made once per start and copied for every run.
class Machines {
public:
    static const Machines& get() {
        static const Machines m;
        return m;
    }
    ~Machines() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path start(Start s) const {
        return dir_ / (s == Start::fresh ? "fresh" : s == Start::over_351 ? "over351" : "update");
    }
    const std::string& error() const { return error_; }

private:
    Machines() {
        char tmpl[] = "/tmp/korvelt-matrix-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            error_ = "no temporary folder";
            return;
        }
        dir_ = tmpl;
        error_ = make();
    }

    std::string make() {
        const fs::path fresh = dir_ / "fresh";
        for (const char* d : {"c", "d", "e", "src"}) fs::create_directories(fresh / d);
        platform::posix::PosixConfig c;
        c.drives = {{'C', (fresh / "c").string()}, {'E', (fresh / "e").string()}, {'S', (fresh / "src").string()}};
        c.current_directory = "S:\\";
        c.mutex_folder = (dir_ / "mutex-maker").string();
        platform::posix::PosixSystem sys(c);

        // The sample set: a few participants of version 3.51, packed as set 0.
        data::SampleOptions sample;
        sample.participants = 6;
        sample.deleted_percent = 20;
        std::string error;
        sys.create_directory("S:\\v351");
        if (!data::write_sample(sys, "S:\\v351", sample, error)) return "sample: " + error;
        if (!backup::make_backup_set(sys, "S:\\v351", "E:\\", 0).ok()) return "backup set not made";
        sample.version = "3.52";
        sys.create_directory("S:\\v352");
        if (!data::write_sample(sys, "S:\\v352", sample, error)) return "sample 3.52: " + error;

        // The package: the text catalogue first, then a program file over two chunks.
        fs::copy_file(KORVELT_CATALOGUE, fresh / "src" / "text.txt");
        write_host(fresh / "src" / "KORVELT.EXE", std::string(20000, 'K'));
        std::vector<package::BuildFault> faults;
        const std::vector<package::PackageSource> entries = {
            {"S:\\text.txt", "\\WKORVELTD\\TDB\\text.txt"},
            {"S:\\KORVELT.EXE", "\\WKORVELTD\\KORVELT.EXE"},
        };
        if (!package::write_package(sys, "E:\\", entries, faults)) return "package not written";
        for (const char* name : {"KORVELT-Handbuch.pdf", "Informationen zu KORVELT-Demo.pdf",
                                 "Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf", "Struktur des Kontenrahmens.pdf"}) {
            platform::FileHandle f;
            if (sys.create_file(std::string("E:\\") + name, 1, f) != 0) return "document not written";
            const std::string body = std::string("%PDF-1.4 ") + name;
            std::uint32_t done = 0;
            sys.write(f, body.data(), static_cast<std::uint32_t>(body.size()), done);
            sys.close(f);
        }
        std::vector<std::string> covered;
        package::MediumFault fault;
        if (!package::write_seal(sys, "E:\\", covered, fault)) return "seal not written";

        // The same machine with a 3.51 installation on D.
        const fs::path over = dir_ / "over351";
        fs::create_directories(over);
        for (const char* d : {"c", "d", "e"}) fs::copy(fresh / d, over / d, fs::copy_options::recursive);
        fs::create_directories(over / "d" / "WKORVELTD");
        fs::copy(fresh / "src" / "v351", over / "d" / "WKORVELTD" / "SEM", fs::copy_options::recursive);

        // The same machine with an older version installed on D: every
        // program file, document and the sample set on C: of other bytes,
        // the program copied from a CD-ROM (read-only), data of 3.52.
        const fs::path update = dir_ / "update";
        fs::create_directories(update);
        for (const char* d : {"c", "d", "e"}) fs::copy(fresh / d, update / d, fs::copy_options::recursive);
        const fs::path program = update / "d" / "WKORVELTD";
        for (const char* sub : {"TDB", "EXPORT", "BILDER", "SPOOL"}) fs::create_directories(program / sub);
        fs::copy(fresh / "src" / "v352", program / "SEM", fs::copy_options::recursive);
        std::string old_catalogue = read_host(fresh / "src" / "text.txt");
        const auto stand = old_catalogue.find("Datenstand 3.52");
        if (stand == std::string::npos) return "catalogue without its version";
        old_catalogue.replace(stand, 15, "Datenstand 3.51");
        write_host(program / "TDB" / "text.txt", old_catalogue);
        write_host(program / "KORVELT.EXE", std::string(15000, 'J'));
        fs::permissions(program / "KORVELT.EXE", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        for (const char* name : {"KORVELT-Handbuch.pdf", "Informationen zu KORVELT-Demo.pdf",
                                 "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf", "Struktur des Kontenrahmens.pdf"})
            write_host(program / name, std::string("%PDF-1.3 alt ") + name);
        write_host(update / "c" / "WSICH-KORVELTD" / "SEM00000.W01", "alter Satz");
        write_host(update / "c" / "WSICH-KORVELTD" / "SEM00000.001", "alte Daten");
        fs::remove_all(fresh / "src");
        return {};
    }

    fs::path dir_;
    std::string error_;
};

// What one run of the setup program did.
struct Outcome {
    int exit_code = -1;     // from the closing routine (or the normal end)
    bool crashed = false;   // stopped by the simulated power cut
    std::string aborted;    // a window waited with no answer left, or something threw
    std::string transcript;
    std::uint64_t file_ops = 0;
    // The report of text 32, "Die Installation von KORVELT ist erfolgreich
    // abgeschlossen." (its caption ends in "(32)" even when the text
    // catalogue could not be read for it).
    bool succeeded() const {
        std::istringstream lines(transcript);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("show Tinfofrm \"", 0) == 0 && l.size() > 5 && l.compare(l.size() - 5, 5, "(32)\"") == 0)
                return true;
        return false;
    }
};

enum class Trouble { none, fail, crash };

// The user types "d", clicks OK and then answers every window that waits
// with Enter; more answers than this means something repeats.
constexpr int max_answers = 25;

// `no_links`: the drives are FAT (no hard links), as a USB stick.
Outcome run_setup(const fs::path& root, Trouble trouble = Trouble::none, std::uint64_t at = 0,
                  platform::Result code = 0, bool no_links = false) {
    platform::posix::PosixConfig c;
    for (char d : {'C', 'D', 'E'}) c.drives[d] = (root / std::string(1, static_cast<char>(d - 'A' + 'a'))).string();
    c.current_directory = "E:\\";
    c.mutex_folder = (root / "mutex").string();
    c.throw_on_exit = true;
    Outcome out;
    platform::posix::PosixSystem sys(c);
    if (no_links)
        for (char d : {'C', 'D', 'E'}) sys.set_no_hard_links(d, true);
    FaultSystem faulty(sys);
    if (trouble == Trouble::fail) faulty.fail_file_op(at, code);
    if (trouble == Trouble::crash) faulty.stop_after_file_ops(at);

    forms::headless::HeadlessConfig screen;
    // A window that only ticks for a virtual minute is taken as hanging.
    screen.give_up_after_ms = 60 * 1000;
    forms::headless::Session session(screen);
    session.user().type("Edit1", "d").click("k_ok");
    // Every window is answered with Enter; a question asked a fourth time
    // (the restore asks again and again for a set that is not there, as
    // when the sample set was passed over) is answered with Escape.
    int answers = 0, questions = 0;
    session.backend.default_answer = [&](const forms::Form* form, std::string_view, forms::headless::Action& out) {
        if (++answers > max_answers) return false;
        const bool question = form && form->class_name() == "Tfragefrm";
        out.kind = forms::headless::Action::Kind::key;
        out.key = question && ++questions > 3 ? forms::vk::escape : forms::vk::enter;
        return true;
    };
    {
        common::RunContext ctx(faulty, session.app);
        SetupState st;
        try {
            out.exit_code = run_setup_program(ctx, st);
        } catch (const platform::ProcessExit& e) {
            out.exit_code = e.code;
        } catch (const SimulatedCrash&) {
            out.crashed = true;
        } catch (const forms::headless::ScriptExhausted& e) {
            out.aborted = std::string("waits: ") + e.what();
        } catch (const std::exception& e) {
            out.aborted = std::string("threw: ") + e.what();
        }
        // The process ends here; what the context still holds the system
        // closes, which is not an operation of the run.
        out.file_ops = faulty.file_ops();
        faulty.settle_after_crash();
    }
    out.transcript = session.transcript().text();
    return out;
}

// The backup counter of the program folder that could not be written is
// missing or short; the program reads either as six zeros, which is what a
// clean install writes.
Tree as_the_program_reads_it(Tree t, const Tree& clean) {
    const std::string counter = program_folder_rel + "/ss.dat";
    auto want = clean.find(counter);
    if (want == clean.end() || want->second != std::string(24, '\0')) return t;
    auto got = t.find(counter);
    if (got == t.end() || got->second.size() < 24) t[counter] = want->second;
    return t;
}

// Thousands of runs flush their files: on a memory file system where there is one.
std::string scratch_template(const char* name) {
    std::error_code ec;
    const bool shm = fs::is_directory("/dev/shm", ec);
    return std::string(shm ? "/dev/shm/" : "/tmp/") + name + "-XXXXXX";
}

// A scratch copy of a start machine per run.
class Scratch {
public:
    explicit Scratch(Start s) {
        std::string tmpl = scratch_template("korvelt-matrix-run");
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
        fs::copy(Machines::get().start(s), dir_, fs::copy_options::recursive);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The medium is never written (every run checks that), so it stays.
    void reset(Start s) {
        fs::remove_all(dir_ / "mutex");
        for (const char* d : {"c", "d"}) {
            fs::remove_all(dir_ / d);
            fs::copy(Machines::get().start(s) / d, dir_ / d, fs::copy_options::recursive);
        }
    }
    const fs::path& dir() const { return dir_; }
    Tree tree() const { return part(tree_of(dir_), "mutex", false); }

private:
    fs::path dir_;
};

// A clean run from `s`: its outcome and what it leaves.
struct Clean {
    Outcome outcome;
    Tree after;
};

const Clean& clean_run(Start s) {
    static std::map<Start, Clean> done;
    auto it = done.find(s);
    if (it != done.end()) return it->second;
    Scratch scratch(s);
    Clean c;
    c.outcome = run_setup(scratch.dir());
    c.after = scratch.tree();
    return done[s] = c;
}

std::string name_of(Start s) { return s == Start::fresh ? "fresh" : s == Start::over_351 ? "over351" : "update"; }

bool is_temporary(const std::string& path) {
    return path.size() > 6 && path.compare(path.size() - 6, 6, ".kvtmp") == 0;
}
std::vector<std::string> temporaries(const Tree& t) {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : t)
        if (is_temporary(path)) out.push_back(path);
    return out;
}
// The extraction's own report, or that of the program folder check after entry 1.
bool stopped_the_extraction(const std::string& transcript) {
    for (const char* m : {"Probleme bei der Installation;Fehler :", "DATEIEN fehlen", "Ordner \\WKORVELTD gel", "(9601)"})
        if (transcript.find(m) != std::string::npos) return true;
    return false;
}
bool is_document(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0; }

// After a cut-off update: every file the install writes is its old or its
// new self, whole, and none is missing. On drives without hard links
// (`moved_aside`) one whose old file had just moved aside may be missing
// while that old file waits whole beside it for the next run.
::testing::AssertionResult old_or_new(const Tree& before, const Tree& clean, const Tree& after, bool moved_aside) {
    std::set<std::string> installed;
    for (const auto& [path, bytes] : clean)
        if (bytes != "<dir>" && !is_temporary(path)) installed.insert(path);
    for (const auto& path : installed) {
        const auto old = before.find(path);
        const auto now = after.find(path);
        if (now == after.end()) {
            const auto aside = after.find(path + ".kvold.kvtmp");
            if (moved_aside && old != before.end() && aside != after.end() && aside->second == old->second) continue;
            if (old == before.end()) continue;  // a new file not yet there
            return ::testing::AssertionFailure() << path << " missing";
        }
        if (now->second == clean.at(path)) continue;
        if (old != before.end() && now->second == old->second) continue;
        return ::testing::AssertionFailure() << path << " is neither old nor new (" << now->second.size() << " bytes)";
    }
    return ::testing::AssertionSuccess();
}

class CleanInstall : public ::testing::TestWithParam<Start> {};

// The reference every matrix run is judged against: a clean run installs,
// reports success, and a second one leaves exactly the same files.
TEST_P(CleanInstall, SucceedsAndIsRepeatable) {
    ASSERT_EQ(Machines::get().error(), "");
    const Clean& clean = clean_run(GetParam());
    const Outcome& o = clean.outcome;
    ASSERT_EQ(o.aborted, "") << o.transcript;
    EXPECT_FALSE(o.crashed);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_TRUE(o.succeeded()) << o.transcript;
    EXPECT_GT(o.file_ops, 0u);
    std::printf("%s: %llu file operations\n%s", name_of(GetParam()).c_str(),
                static_cast<unsigned long long>(o.file_ops), o.transcript.c_str());

    Scratch again(GetParam());
    const Outcome second = run_setup(again.dir());
    EXPECT_EQ(second.file_ops, o.file_ops);
    EXPECT_TRUE(same_tree(clean.after, again.tree()));
}

INSTANTIATE_TEST_SUITE_P(Starts, CleanInstall, ::testing::Values(Start::fresh, Start::over_351, Start::update),
                         [](const auto& info) { return name_of(info.param); });

// One column of a matrix: a failure code, or 0 for the power cut.
struct Column {
    Start start;
    platform::Result code;
    bool no_links = false;  // drives without hard links
};

std::string column_name(const ::testing::TestParamInfo<Column>& info) {
    return name_of(info.param.start) + "_" + (info.param.code ? "code" + std::to_string(info.param.code) : "crash") +
           (info.param.no_links ? "_nolinks" : "");
}

std::string serial(const Tree& t) {
    std::string s;
    for (const auto& [k, v] : t) s += k + '\0' + std::to_string(v.size()) + '\0' + v;
    return s;
}

class Matrix : public ::testing::TestWithParam<Column> {};

TEST_P(Matrix, EveryFileOperation) {
    ASSERT_EQ(Machines::get().error(), "");
    const Column col = GetParam();
    const Clean& clean = clean_run(col.start);
    ASSERT_TRUE(clean.outcome.succeeded() && clean.outcome.aborted.empty());
    std::uint64_t total = clean.outcome.file_ops;
    Scratch scratch(col.start);
    if (col.no_links) {
        // Without hard links the run takes other steps: count them.
        const Outcome o = run_setup(scratch.dir(), Trouble::none, 0, 0, true);
        ASSERT_TRUE(o.succeeded()) << o.transcript;
        ASSERT_TRUE(same_tree(clean.after, scratch.tree()));
        total = o.file_ops;
        scratch.reset(col.start);
    }
    const Tree before = scratch.tree();
    const Tree data_before = part(before, data_folder_rel, true);

    // A second run from the same leftovers does the same: each is tried once.
    std::set<std::size_t> rerun_seen;
    int reported = 0, cancelled = 0, file_error = 0, conversion_stopped = 0, kept_documents = 0, extraction_stopped = 0;
#ifdef KORVELT_MATRIX_STRIDE
    const std::uint64_t stride = KORVELT_MATRIX_STRIDE;
#else
    const std::uint64_t stride = 1;
#endif
    for (std::uint64_t k = col.code ? 1 : 0; col.code ? k <= total : k < total; k += stride) {
        if (k != (col.code ? 1u : 0u)) scratch.reset(col.start);
        const Outcome o = col.code ? run_setup(scratch.dir(), Trouble::fail, k, col.code, col.no_links)
                                   : run_setup(scratch.dir(), Trouble::crash, k, 0, col.no_links);
        const std::string where = "operation " + std::to_string(k) + " of " + std::to_string(total);
        const Tree after = scratch.tree();

        ASSERT_EQ(o.aborted, "") << where << "\n" << o.transcript;
        if (col.code) {
            ASSERT_FALSE(o.crashed) << where;
            EXPECT_EQ(o.exit_code, 0) << where << "\n" << o.transcript;
            // The fault does not add operations without end.
            EXPECT_LE(o.file_ops, total + total / 2) << where;
        } else {
            ASSERT_TRUE(o.crashed) << where;
        }
        ASSERT_TRUE(same_tree(part(before, "e", true), part(after, "e", true))) << where << ": the medium changed";
        // A power cut may leave what was being written anywhere; what counts
        // then is the run after it (below).
        if (o.crashed && col.start == Start::update) {
            ASSERT_TRUE(old_or_new(before, clean.after, after, col.no_links)) << where << "\n" << o.transcript;
        }
        if (!o.crashed) {
            ASSERT_TRUE(same_tree(outside_the_install(before), outside_the_install(after)))
                << where << ": written outside the program and backup folders";
            ASSERT_TRUE(temporaries(after).empty())
                << where << ": temporary left: " << temporaries(after).front() << "\n" << o.transcript;
            if (o.succeeded()) {
                ++reported;
                // A document or the sample set that could not be copied or
                // put in place is passed over: it keeps its old file (none
                // where there was none), the set's two files together.
                Tree judged = as_the_program_reads_it(after, clean.after);
                bool kept_document = false;
                std::map<std::string, bool> set_kept;
                for (const auto& [path, want] : clean.after) {
                    const bool beside = is_document(path) || path.starts_with(backup_folder_rel + "/SEM00000.");
                    if (!beside) continue;
                    auto now = judged.find(path);
                    auto old = before.find(path);
                    const bool kept = now == judged.end() ? old == before.end()
                                                          : old != before.end() && now->second == old->second;
                    if (!kept || (now != judged.end() && now->second == want)) continue;
                    judged[path] = want;
                    if (is_document(path)) kept_document = true;
                    else set_kept[path] = true;
                }
                // Half a new set never passes.
                ASSERT_TRUE(set_kept.empty() || set_kept.size() == 2)
                    << where << ": one file of the sample set new, the other old\n" << o.transcript;
                if (!set_kept.empty()) {
                    kept_document = true;
                    // The set passed over because its folder could not be made.
                    if (!judged.count(backup_folder_rel) && !before.count(backup_folder_rel) &&
                        clean.after.count(backup_folder_rel))
                        judged[backup_folder_rel] = clean.after.at(backup_folder_rel);
                }
                if (kept_document) ++kept_documents;
                ASSERT_TRUE(same_tree(clean.after, judged))
                    << where << ": success reported, but not a clean install\n" << o.transcript;
            } else if (col.start == Start::update && stopped_the_extraction(o.transcript)) {
                ++cancelled;
                ++extraction_stopped;
                // A stopped update: the old installation, every byte of it.
                ASSERT_TRUE(same_tree(before, after)) << where << ": the old installation changed\n" << o.transcript;
            } else {
                // The extraction went through and a later step stopped: every
                // program file is the new one.
                if (col.start == Start::update) {
                    ASSERT_TRUE(same_tree(part(clean.after, data_folder_rel, false),
                                          part(as_the_program_reads_it(after, clean.after), data_folder_rel, false)))
                        << where << ": the program files are not all new\n" << o.transcript;
                }
                if (o.transcript.find("Installation abgebrochen") != std::string::npos) ++cancelled;
                if (o.transcript.find("Fehler beim Dateizugriff") != std::string::npos) ++file_error;
                // The data that were there before: every file unchanged, except
                // where a stopped conversion says the old participant data
                // wait whole in its working copy for the next run.
                const bool kept_in_copy = o.transcript.find(kept_in_copy_message) != std::string::npos;
                if (kept_in_copy) {
                    ++conversion_stopped;
                    auto copy = after.find(data_folder_rel + "/htlndat.dat");
                    auto old = data_before.find(data_folder_rel + "/tlndat.dat");
                    ASSERT_TRUE(copy != after.end()) << where << ": no working copy\n" << o.transcript;
                    if (old != data_before.end()) {
                        ASSERT_EQ(copy->second, old->second)
                            << where << ": the working copy is not the old participant file\n" << o.transcript;
                    }
                }
                for (const auto& [path, bytes] : data_before) {
                    if (kept_in_copy && rebuilt_by_the_conversion(path)) continue;
                    auto it = after.find(path);
                    ASSERT_TRUE(it != after.end() && it->second == bytes)
                        << where << ": " << path << " lost or changed\n" << o.transcript;
                }
            }
        }

        // Without the trouble, a second run ends like a clean install.
        const std::size_t key = std::hash<std::string>{}(serial(after));
        if (rerun_seen.count(key)) continue;
        const Outcome again = run_setup(scratch.dir(), Trouble::none, 0, 0, col.no_links);
        const std::string again_where = where + ", the run after it";
        ASSERT_EQ(again.aborted, "") << again_where << "\n" << again.transcript;
        EXPECT_EQ(again.exit_code, 0) << again_where;
        EXPECT_TRUE(again.succeeded()) << again_where << "\n" << o.transcript << "\n---\n" << again.transcript;
        ASSERT_TRUE(same_tree(clean.after, as_the_program_reads_it(scratch.tree(), clean.after)))
            << again_where << "\n" << o.transcript << "\n---\n" << again.transcript;
        rerun_seen.insert(key);
    }
    std::printf(
        "%s: %llu runs; success reported %d (a document or the sample set passed over %d), cancelled %d (extraction stopped %d, "
        "conversion stopped %d), file error report %d; distinct leftovers run again %zu\n",
        column_name({col, 0}).c_str(), static_cast<unsigned long long>((total + stride - 1) / stride), reported,
        kept_documents, cancelled, extraction_stopped, conversion_stopped, file_error, rerun_seen.size());
}

INSTANTIATE_TEST_SUITE_P(Install, Matrix,
                         ::testing::Values(Column{Start::fresh, platform::code::access_denied},
                                           Column{Start::fresh, platform::code::sharing_violation},
                                           Column{Start::fresh, platform::code::disk_full},
                                           Column{Start::fresh, platform::code::not_ready},
                                           Column{Start::fresh, 0},
                                           Column{Start::over_351, platform::code::access_denied},
                                           Column{Start::over_351, platform::code::sharing_violation},
                                           Column{Start::over_351, platform::code::disk_full},
                                           Column{Start::over_351, platform::code::not_ready},
                                           Column{Start::over_351, 0},
                                           Column{Start::update, platform::code::access_denied},
                                           Column{Start::update, platform::code::sharing_violation},
                                           Column{Start::update, platform::code::disk_full},
                                           Column{Start::update, platform::code::not_ready},
                                           Column{Start::update, 0},
                                           Column{Start::update, 0, true}),
                         column_name);

}  // namespace
}  // namespace setup::testing
