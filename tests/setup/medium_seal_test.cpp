// The medium's checksum file: a sealed medium installs, a damaged one is
// refused with step 10 and the damaged file's name before anything is
// written, and a medium without the file installs as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "base/cp1252.h"
#include "common/keep_alive.h"
#include "setup/package/medium_seal.h"
#include "tests/support/slow_medium.h"
#include "tools/signing.h"
#include "tests/setup/package_fixture.h"

namespace setup::testing {
namespace {

using ::testing::ElementsAre;

// Holds the same bytes whether used as the file name on the host drive or as the name expected in
// a refusal, so the table cases can pass it for both.
const std::string ratgeber = "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf";  // host name, UTF-8

// Builds a medium on drive E, seals it, damages or rearranges it, then checks that setup refuses
// with an exact message or installs. Table tests restart the fixture with TearDown and SetUp for
// each case, so no case sees another's files.
class SealedMedium : public PackageFixture {
public:
    // For the damage and make-up steps of the case tables.
    using PackageFixture::faults;
    using PackageFixture::get;
    using PackageFixture::put;
    using PackageFixture::put_documents;
    using PackageFixture::put_medium;
    // Deletes straight from the host directory that backs drive E, for cases where a covered file
    // must be absent rather than altered.
    void remove(const std::string& host_name) { std::filesystem::remove(drives_['E'] + "/" + host_name); }

    // Puts every medium file on E: the package with a 40000-byte program of pattern seed 1, the
    // documents, the sample set and SETUPCMD.EXE. The flipped-byte test asserts that these are as
    // many files as medium_files() lists.
    void put_sound_medium() {
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\KORVELT.EXE", pattern(40000, 1));
        put_medium(p);
        put_documents();
        put_sample_set();
        put('E', "SETUPCMD.EXE", "MZ unattended installer");
    }
    // Writes the checksum file for whatever E holds at this moment, so files added afterwards are
    // not in it. The list of covered names is not looked at; a failure reports the fault's file
    // and code.
    void seal() {
        std::vector<std::string> covered;
        package::MediumFault fault;
        ASSERT_TRUE(package::write_seal(sys(), "E:\\", covered, fault)) << fault.file << " " << fault.code;
    }
    // Toggles the lowest bit of the middle byte, so the size stays the same and only the digest
    // can reveal the change. For a 10-byte file, byte 5 is altered. The file must not be empty,
    // because an empty file has no middle byte.
    void flip_byte(const std::string& host_name) {
        std::string bytes = get('E', host_name);
        ASSERT_FALSE(bytes.empty());
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        put('E', host_name, bytes);
    }
    // The tail is step, slash and code, with the file's name appended directly for step 10
    // failures, e.g. "10/23d_vaskD.000". Package steps such as "1/2" carry no name.
    std::string refusal(const std::string& tail) const {
        return "message \"\" \"Probleme bei der Installation;Fehler :" + tail + " Bitte wenden Sie sich an VALNOR\"";
    }
    // Refused with `tail`, and nothing on any drive changed.
    void expect_refused(const std::string& tail) {
        // Snapshot of every drive before the run, compared at the end, so any file written or
        // deleted anywhere fails the case.
        const auto before = host_tree();
        // One user input is queued for the refusal message; the final check that the queue is
        // empty shows the message took it.
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(messages(), ElementsAre(refusal(tail))) << transcript().text();
        EXPECT_EQ(host_tree(), before);
        // A refusal must not leave the application busy.
        EXPECT_FALSE(session().app.busy());
        EXPECT_TRUE(user().empty());
    }
    // No user input is queued, so any message shown would fail the empty-messages check. The
    // program and the catalogue text must then arrive on D.
    void expect_installed() {
        extract();
        EXPECT_EQ(run().state.run_ok, 1);
        EXPECT_TRUE(messages().empty()) << transcript().text();
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), pattern(40000, 1));
        EXPECT_EQ(get('D', "WKORVELTD/TDB/text.txt"), text_catalogue());
    }
};

// Rebuilds the expected checksum file independently: in medium_files() order, each line is the hex
// digest, two blanks, the name converted from code page 1252 to UTF-8, and a line feed.
TEST_F(SealedMedium, EveryMediumFileIsCovered) {
    put_sound_medium();
    seal();
    std::string expected;
    for (const auto& name : package::medium_files()) {
        platform::Sha256Digest d{};
        ASSERT_EQ(platform::sha256_file(sys(), "E:\\" + name, d), 0) << name;
        expected += platform::to_hex(d) + "  " + base::cp1252_to_utf8(name) + "\n";
    }
    EXPECT_EQ(get('E', "d_vaskD.sha256"), expected);
    // No leftover file with a trailing tilde may remain beside the checksum file after sealing.
    EXPECT_FALSE(exists('E', "d_vaskD.sha256~"));
}

TEST_F(SealedMedium, ASoundMediumInstallsWithItsDocumentsAndSampleSet) {
    put_sound_medium();
    seal();
    expect_installed();
    // Documents land on D beside the program; the sample set goes to C under WSICH-KORVELTD.
    EXPECT_EQ(get('D', "WKORVELTD/" + ratgeber), "ratgeber");
    EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00000.001"), pattern(40000, 9));
}

// The check reads the whole medium before the first file is written. On a
// slow stick or share the status line names the file being checked and the
// window handles its messages at least every 50 ms meanwhile.
TEST_F(SealedMedium, TheCheckOfASlowMediumKeepsTheWindowAlive) {
    PackageImage p = with_catalogue();
    // A 3 MiB program makes the check need many slow reads, so the keep-alive behaviour can
    // actually be measured.
    p.add("\\WKORVELTD\\KORVELT.EXE", pattern(3 * 1024 * 1024, 1));
    put_medium(p);
    put_documents();
    put_sample_set();
    seal();

    constexpr std::uint32_t per_read = 20;
    // Every read of E through this wrapper is delayed by per_read milliseconds. The run context
    // uses the wrapper instead of sys(), and extract_package is called directly with a status-line
    // label.
    test_support::SlowMedium slow(sys(), session().backend, "E:\\", per_read);
    common::RunContext ctx(slow, session().app);
    forms::Form window(session().app, "Tsetupfrm");
    forms::Label status(window, "Label5");
    status.set_status_line(true);
    ctx.state.setup_source_dir = "E:\\";
    extract_package(ctx, status);

    EXPECT_EQ(ctx.state.run_ok, 1) << transcript().text();
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), pattern(3 * 1024 * 1024, 1));
    // The 3 MB of the package alone are 48 pieces of 64 KiB.
    EXPECT_GE(slow.slow_reads(), 48u);
    // One read may overrun the keep-alive interval: with a 50 ms interval and 20 ms per read, no
    // gap between message handling may exceed 70 ms.
    EXPECT_LE(slow.longest_without_messages(), common::keep_alive_interval_ms + per_read);

    std::vector<std::string> status_lines;
    // Only status lines are compared; other transcript lines are ignored.
    for (const auto& l : transcript().lines())
        if (l.rfind("status ", 0) == 0) status_lines.push_back(l);
    const std::string checking = "status Label5 \"Medium wird geprüft: ";
    // Expected: one "being checked" line per medium file present, in medium_files() order,
    // followed by the first copy line. Anything later is cut off by the resize below.
    std::vector<std::string> expected;
    // Every file of the medium that is there (this one has no SETUPCMD.EXE).
    for (const auto& name : package::medium_files())
        if (sys().file_exists("E:\\" + std::string(name))) expected.push_back(checking + base::cp1252_to_utf8(name) + "\"");
    expected.push_back("status Label5 \"\\WKORVELTD\\TDB\\text.txt wird kopiert\"");
    // Asserted first so that the resize only shortens the list and never pads it with empty lines.
    ASSERT_GE(status_lines.size(), expected.size());
    status_lines.resize(expected.size());
    EXPECT_EQ(status_lines, expected);
}

// For each covered file in turn, a fresh sealed medium with that one file flipped must give the
// same tail, 10/23 plus the file's name. Nothing may appear on D or under C's WSICH-KORVELTD.
TEST_F(SealedMedium, OneFlippedByteInAnyCoveredFileIsRefusedBeforeAnythingIsWritten) {
    const std::vector<std::pair<std::string, std::string>> files = {
        // host name, name in the message (code page 1252 shown as UTF-8)
        {"d_vaskD.000", "d_vaskD.000"},
        {"d_vaskD.dat", "d_vaskD.dat"},
        {"KORVELT-Handbuch.pdf", "KORVELT-Handbuch.pdf"},
        {"Informationen zu KORVELT-Demo.pdf", "Informationen zu KORVELT-Demo.pdf"},
        {ratgeber, ratgeber},
        {"Struktur des Kontenrahmens.pdf", "Struktur des Kontenrahmens.pdf"},
        {"SEM00000.W01", "SEM00000.W01"},
        {"SEM00000.001", "SEM00000.001"},
        {"SETUPCMD.EXE", "SETUPCMD.EXE"},
    };
    // Keeps the table in step with medium_files(): a newly covered file fails here until it is
    // added to the table.
    ASSERT_EQ(files.size(), package::medium_files().size());
    for (const auto& [host, shown] : files) {
        SCOPED_TRACE(host);
        // Restarting the fixture inside the loop gives each file a clean set of drives.
        TearDown();
        SetUp();
        put_sound_medium();
        seal();
        flip_byte(host);
        expect_refused("10/23" + shown);
        EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
        EXPECT_FALSE(exists('C', "WSICH-KORVELTD"));
    }
}

TEST_F(SealedMedium, AMissingCoveredFileOrADamagedSealIsRefused) {
    struct Case {
        const char* what;
        std::function<void(SealedMedium&)> damage;
        std::string tail;
    };
    // Wraps a text edit into a damage step that reads the checksum file from E, edits it and
    // writes it back.
    auto edit_seal = [](std::function<void(std::string&)> f) {
        return [f](SealedMedium& t) {
            std::string s = t.get('E', "d_vaskD.sha256");
            f(s);
            t.put('E', "d_vaskD.sha256", s);
        };
    };
    auto remove = [](const std::string& host) {
        return [host](SealedMedium& t) { t.remove(host); };
    };
    // In the sealed text, the first line belongs to d_vaskD.000 and its blanks are at offsets 64
    // and 65. That is why changing s[0] names d_vaskD.000, and why erasing offset 64 leaves a
    // single blank. A missing covered file gives 10/2 with its name; every malformed seal gives
    // 10/13 naming the seal; a seal held open elsewhere gives 10/32.
    const std::vector<Case> cases = {
        // The package is opened and read first: what its own steps find, they report.
        {"package data missing", remove("d_vaskD.dat"), "1/2"},
        {"package catalogue missing", remove("d_vaskD.000"), "2/2"},
        {"package catalogue cut to 1890 bytes",
         [](SealedMedium& t) { t.put('E', "d_vaskD.000", t.get('E', "d_vaskD.000").substr(0, 1890)); }, "3/100"},
        {"a document missing", remove(ratgeber), "10/2" + ratgeber},
        {"sample set data missing", remove("SEM00000.001"), "10/2SEM00000.001"},
        {"a file grown by one byte", [](SealedMedium& t) { t.put('E', "SEM00000.W01", t.get('E', "SEM00000.W01") + "x"); },
         "10/23SEM00000.W01"},
        {"a file cut by one byte",
         [](SealedMedium& t) { t.put('E', "KORVELT-Handbuch.pdf", t.get('E', "KORVELT-Handbuch.pdf").substr(1)); },
         "10/23KORVELT-Handbuch.pdf"},
        {"a digit of the seal changed", edit_seal([](std::string& s) { s[0] = s[0] == '0' ? '1' : '0'; }),
         "10/23d_vaskD.000"},
        {"seal empty", edit_seal([](std::string& s) { s.clear(); }), "10/13d_vaskD.sha256"},
        {"seal cut inside a line", edit_seal([](std::string& s) { s.resize(s.size() - 5); }), "10/13d_vaskD.sha256"},
        {"seal without its last line feed", edit_seal([](std::string& s) { s.pop_back(); }), "10/13d_vaskD.sha256"},
        {"seal without the package catalogue",
         edit_seal([](std::string& s) { s.erase(0, s.find('\n') + 1); }), "10/13d_vaskD.sha256"},
        {"a line twice", edit_seal([](std::string& s) { s += s.substr(0, s.find('\n') + 1); }), "10/13d_vaskD.sha256"},
        {"a name that is no medium file", edit_seal([](std::string& s) { s += std::string(64, 'a') + "  SETUP.EXE\n"; }),
         "10/13d_vaskD.sha256"},
        {"one blank between digest and name", edit_seal([](std::string& s) { s.erase(64, 1); }), "10/13d_vaskD.sha256"},
        {"a digest one digit short", edit_seal([](std::string& s) { s.erase(0, 1); }), "10/13d_vaskD.sha256"},
        {"a digest with a non-hex digit", edit_seal([](std::string& s) { s[10] = 'g'; }), "10/13d_vaskD.sha256"},
        {"a name outside code page 1252", edit_seal([](std::string& s) { s.insert(s.find('\n'), "\xE2\x82"); }),
         "10/13d_vaskD.sha256"},
        {"seal longer than a seal can be", edit_seal([](std::string& s) { s += std::string(5000, '\n'); }),
         "10/13d_vaskD.sha256"},
        {"binary garbage", edit_seal([](std::string& s) { s = pattern(300, 3); }), "10/13d_vaskD.sha256"},
        {"seal held by another program", [](SealedMedium& t) { t.faults().mark_in_use("E:\\d_vaskD.sha256"); },
         "10/32d_vaskD.sha256"},
        {"package data held by another program",
         [](SealedMedium& t) { t.faults().mark_in_use("E:\\d_vaskD.dat"); }, "1/32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        put_sound_medium();
        seal();
        // The damage is applied after sealing, so the seal still describes the undamaged medium.
        c.damage(*this);
        expect_refused(c.tail);
        EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
    }
}

// Cases that must install: media without any checksum file, seals that omit files absent at
// sealing time, and seals written in other accepted spellings.
TEST_F(SealedMedium, MediaThatMatchTheirSealOrHaveNoneInstall) {
    struct Case {
        const char* what;
        std::function<void(SealedMedium&)> make;
    };
    auto sound = [](SealedMedium& t) { t.put_sound_medium(); };
    auto sealed = [](SealedMedium& t) {
        t.put_sound_medium();
        t.seal();
    };
    // Unlike the refusal table's helper, this one first builds and seals the sound medium, then
    // edits the seal.
    auto edit_seal = [sealed](std::function<void(std::string&)> f) {
        return [sealed, f](SealedMedium& t) {
            sealed(t);
            std::string s = t.get('E', "d_vaskD.sha256");
            f(s);
            t.put('E', "d_vaskD.sha256", s);
        };
    };
    const std::vector<Case> cases = {
        {"no checksum file", sound},
        {"no checksum file, no documents, no sample set",
         [](SealedMedium& t) {
             PackageImage p = with_catalogue();
             p.add("\\WKORVELTD\\KORVELT.EXE", pattern(40000, 1));
             t.put_medium(p);
         }},
        {"sealed without documents and sample set",
         [](SealedMedium& t) {
             PackageImage p = with_catalogue();
             p.add("\\WKORVELTD\\KORVELT.EXE", pattern(40000, 1));
             t.put_medium(p);
             t.seal();
         }},
        {"a document laid beside after sealing",
         [](SealedMedium& t) {
             PackageImage p = with_catalogue();
             p.add("\\WKORVELTD\\KORVELT.EXE", pattern(40000, 1));
             t.put_medium(p);
             t.seal();
             t.put_documents();
         }},
        {"seal with Windows line ends", edit_seal([](std::string& s) {
             std::string crlf;
             // Each line feed becomes carriage return plus line feed; all other bytes are kept.
             for (char ch : s) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             s = crlf;
         })},
        {"seal in upper case hex with binary markers", edit_seal([](std::string& s) {
             // Per line: the 64 digest digits become upper case and the second blank at offset 65
             // becomes an asterisk. The loop then jumps past the line feed; for the first line
             // that means digits 0 to 63, with the asterisk at 65.
             for (std::size_t at = 0; at < s.size();) {
                 for (std::size_t i = at; i < at + 64; ++i) s[i] = static_cast<char>(std::toupper(s[i]));
                 s[at + 65] = '*';
                 at = s.find('\n', at) + 1;
             }
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.make(*this);
        expect_installed();
    }
}

// A setup that carries the maker's certificate takes only a checksum file
// the maker signed. The makers are throwaway ones, made for this run.
class SignedMedium : public SealedMedium {
public:
    // Creates two throwaway makers in a directory unique to this process by running an external
    // tool. Only "theirs" gets a name, which the signer-name test expects back.
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("korvelt-makers-" + std::to_string(::getpid()));
        // Removes anything left from an earlier run with the same process id.
        std::filesystem::remove_all(dir_);
        for (const char* who : {"ours", "theirs"}) {
            const std::string cmd = std::string(KORVELT_MAKE_TEST_MAKER) + " '" + (dir_ / who).string() + "'" +
                                    (std::string(who) == "theirs" ? " 'Fremder Hersteller'" : "");
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    // Clears the built-in certificate so the next case or test starts as a build without one; the
    // case loops rely on this too, since they call TearDown between cases.
    void TearDown() override {
        package::built_in_certificate().clear();
        SealedMedium::TearDown();
    }

    static std::string file(const std::string& who, const std::string& name) {
        std::ifstream in(dir_ / who / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Makes setup behave like a build that carries this maker's certificate.
    void carry(const std::string& who) { package::built_in_certificate() = file(who, "maker.pem"); }
    // Signs the current checksum file's bytes detached with the maker's certificate and key, then
    // writes the signature beside it on E. It must follow seal, because the signature covers that
    // text.
    void sign(const std::string& who) {
        std::string text, der, why;
        package::MediumFault fault;
        ASSERT_TRUE(package::seal_bytes(sys(), "E:\\", text, fault));
        ASSERT_TRUE(tools::sign_detached(text, {file(who, "maker.pem"), file(who, "maker.key"), {}}, der, why)) << why;
        ASSERT_TRUE(package::write_seal_signature(sys(), "E:\\", der, fault));
    }

private:
    static inline std::filesystem::path dir_;
};

TEST_F(SignedMedium, ASetupWithTheMakersCertificateRefusesAMediumTheMakerDidNotSign) {
    struct Case {
        const char* what;
        std::function<void(SignedMedium&)> make;
        std::string tail;  // empty: installs
    };
    // Every case ends with our certificate carried. A missing signature names the .p7s file, a
    // missing checksum file names the checksum file, and a foreign signer gives 577.
    const std::vector<Case> cases = {
        {"signed right", [](SignedMedium& t) { t.seal(); t.sign("ours"); }, ""},
        {"unsigned", [](SignedMedium& t) { t.seal(); }, "10/2d_vaskD.sha256.p7s"},
        {"no checksum file at all", [](SignedMedium&) {}, "10/2d_vaskD.sha256"},
        {"signed by another key", [](SignedMedium& t) { t.seal(); t.sign("theirs"); }, "10/577d_vaskD.sha256.p7s"},
        {"checksum file changed after signing",
         [](SignedMedium& t) {
             t.seal();
             t.sign("ours");
             std::string s = t.get('E', "d_vaskD.sha256");
             s[0] = s[0] == '0' ? '1' : '0';
             t.put('E', "d_vaskD.sha256", s);
         },
         "10/23d_vaskD.sha256"},
        {"package swapped, list rewritten beside the old signature",
         [](SignedMedium& t) {
             t.seal();
             t.sign("ours");
             // The old signature is kept here because resealing deletes it; writing it back leaves
             // a new list beside a signature over the old one.
             const std::string old_signature = t.get('E', "d_vaskD.sha256.p7s");
             t.flip_byte("d_vaskD.dat");
             t.seal();
             t.put('E', "d_vaskD.sha256.p7s", old_signature);
         },
         "10/23d_vaskD.sha256"},
        {"package swapped and resealed with another key",
         [](SignedMedium& t) {
             t.seal();
             t.sign("ours");
             t.flip_byte("d_vaskD.dat");
             t.seal();
             t.sign("theirs");
         },
         "10/577d_vaskD.sha256.p7s"},
        {"signature file no signature",
         [](SignedMedium& t) {
             t.seal();
             t.put('E', "d_vaskD.sha256.p7s", "-----BEGIN PKCS7-----\nnone\n");
         },
         "10/13d_vaskD.sha256.p7s"},
        {"signature cut short",
         [](SignedMedium& t) {
             t.seal();
             t.sign("ours");
             std::string sig = t.get('E', "d_vaskD.sha256.p7s");
             t.put('E', "d_vaskD.sha256.p7s", sig.substr(0, sig.size() / 2));
         },
         "10/13d_vaskD.sha256.p7s"},
        // Signed right, but a file damaged on the way: the list does its part.
        {"signed, then a document damaged",
         [](SignedMedium& t) {
             t.seal();
             t.sign("ours");
             t.flip_byte(ratgeber);
         },
         "10/23" + ratgeber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        put_sound_medium();
        c.make(*this);
        carry("ours");
        // An empty tail marks a case that must install.
        if (c.tail.empty()) {
            expect_installed();
        } else {
            expect_refused(c.tail);
            EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
            EXPECT_FALSE(exists('C', "WSICH-KORVELTD"));
        }
    }
}

// A developer's build carries no certificate and installs as before,
// whoever signed.
TEST_F(SignedMedium, ASetupWithoutACertificateIgnoresTheSignature) {
    // The empty name stands for sealing without signing; no certificate is carried because
    // TearDown cleared it.
    for (const char* who : {"", "ours", "theirs"}) {
        SCOPED_TRACE(who);
        TearDown();
        SetUp();
        put_sound_medium();
        seal();
        if (*who) sign(who);
        expect_installed();
    }
}

// Sealing again removes the signature file, so the check reports an unsigned seal even against our
// certificate.
TEST_F(SignedMedium, ResealingDropsTheSignatureOfTheOldList) {
    put_sound_medium();
    seal();
    sign("ours");
    ASSERT_TRUE(exists('E', "d_vaskD.sha256.p7s"));
    seal();
    EXPECT_FALSE(exists('E', "d_vaskD.sha256.p7s"));
    EXPECT_EQ(package::check_seal_signature(sys(), "E:\\", file("ours", "maker.pem")).state,
              package::SignatureState::unsigned_seal);
}

// The signature's states as korvelt-tool reports them, with the signer's name.
TEST_F(SignedMedium, TheSignaturesStateNamesTheSigner) {
    put_sound_medium();
    seal();
    sign("theirs");
    // Without a certificate to compare against, the check still reports a good signature and the
    // signer's name; against our certificate, the same signature is reported as from another
    // signer.
    const auto alone = package::check_seal_signature(sys(), "E:\\", {});
    EXPECT_EQ(alone.state, package::SignatureState::good);
    EXPECT_EQ(alone.signer, "Fremder Hersteller");
    const auto against = package::check_seal_signature(sys(), "E:\\", file("ours", "maker.pem"));
    EXPECT_EQ(against.state, package::SignatureState::other_signer);
    EXPECT_EQ(against.signer, "Fremder Hersteller");
    // A certificate that is none is no maker's: nothing passes it.
    EXPECT_EQ(package::check_seal_signature(sys(), "E:\\", "kein Zertifikat").state,
              package::SignatureState::other_signer);
}

}  // namespace
}  // namespace setup::testing
