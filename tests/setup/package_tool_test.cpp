// korvelt-tool package: build, list and verify on host folders, and the
// round trip through the reader the extraction uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/posix/posix_system.h"
#include "platform/sha256.h"
#include "setup/package/package_reader.h"
#include "tests/setup/package_fixture.h"
#include "tools/commands.h"

namespace setup::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class PackageTool : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "korvelt-pkgtool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        fs::create_directories(root / "src");
        write("src/text.txt", catalogue());
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string catalogue() {
        const auto b = common::compile_catalogue_source(
            "E 1 e\nF 1 f\nH 10 h\nI 1 i\nK 1 k\nT 9610 Vielen Dank\nU 1 u\n");
        return common::catalogue_image(b.records);
    }
    void write(const std::string& rel, const std::string& bytes) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(root / rel, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string p(const std::string& rel) const { return (root / rel).string(); }

    struct Run {
        int code;
        std::string out, err;
    };
    Run run(const tools::Args& args) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = tools::cmd_package(args);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {code, out, ::testing::internal::GetCapturedStderr()};
    }
    // The package in `folder` through the reader, each named entry's content.
    std::vector<std::string> unpack(const std::string& folder) {
        platform::posix::PosixConfig config;
        config.drives['C'] = root.string();
        config.mutex_folder = (root / "mutex").string();
        platform::posix::PosixSystem sys(config);
        package::PackageReader reader(sys);
        std::vector<std::string> contents;
        EXPECT_TRUE(reader.open("C:\\" + folder + "\\").ok());
        EXPECT_TRUE(reader.check_catalogue().ok());
        for (std::size_t k = 1; k <= reader.entry_count(); ++k) {
            if (reader.catalogue().entries[k - 1].name_length == 0) {
                contents.push_back("<passed over>");
                continue;
            }
            platform::FileHandle f;
            EXPECT_EQ(sys.create_file("C:\\unpacked", 1, f), 0);
            EXPECT_TRUE(reader.copy_entry(k, f).ok()) << k;
            sys.close(f);
            contents.push_back(read("unpacked"));
        }
        return contents;
    }
};

TEST_F(PackageTool, BuildListVerifyAndTheReaderAgree) {
    write("src/prog.exe", pattern(40000, 1));
    write("src/genau.dat", pattern(16384, 2));
    write("src/knapp.dat", pattern(16385, 3));
    write("src/leer.dat", "");
    write("manifest.txt",
          "# Paket der Demo\n"
          "src/text.txt | \\WKORVELTD\\TDB\\text.txt\n"
          "\n"
          "src/prog.exe | \\WKORVELTD\\KORVELT.EXE\n"
          "|\n"
          "src/leer.dat|WKORVELTD\\SEM\\leer.dat\r\n"
          "src/genau.dat | \\WKORVELTD\\genau.dat\n" +
              p("src/knapp.dat") + " | \\WKORVELTD\\Ratgeber f\xC3\xBCr knapp.dat\n");
    Run r = run({"build", p("out"), p("manifest.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Paket geschrieben: 6 Einträge, " + std::to_string(catalogue().size() + 40000 + 16384 + 16385)));
    EXPECT_FALSE(fs::exists(root / "out" / "d_vaskD.dat.tmp"));

    const std::vector<std::string> expected = {catalogue(), pattern(40000, 1), "<passed over>", "", pattern(16384, 2),
                                               pattern(16385, 3)};
    EXPECT_EQ(unpack("out"), expected);
    // Chunks of 16384 bytes, the last one the rest; an empty file has none.
    const auto cat = base::TPackageCatalogue::decode(reinterpret_cast<const std::uint8_t*>(read("out/d_vaskD.000").data()));
    EXPECT_EQ(cat.count, 6);
    EXPECT_EQ(cat.entries[1].chunk_count, 3);
    EXPECT_EQ(cat.entries[3].chunk_count, 0);
    EXPECT_EQ(cat.entries[4].chunk_count, 1);
    EXPECT_EQ(cat.entries[5].chunk_count, 2);
    EXPECT_EQ(cat.entries[5].name(), "\\WKORVELTD\\Ratgeber f\xFCr knapp.dat");
    EXPECT_EQ(read("out/d_vaskD.000").size(), 1891u);

    r = run({"list", p("out")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("      2       3       40000  \\WKORVELTD\\KORVELT.EXE\n"));
    EXPECT_THAT(r.out, HasSubstr("      3       0           0  (leer, wird übergangen)\n"));
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\Ratgeber für knapp.dat\n"));

    r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Paket in Ordnung: 6 Einträge"));
}

TEST_F(PackageTool, BuildRefusesBeforeWritingAnything) {
    write("src/prog.exe", "x");
    write("src/fremd.txt", "kein Katalog");
    std::string many = "src/text.txt | \\WKORVELTD\\TDB\\text.txt\n";
    for (int i = 2; i <= 31; ++i) many += "src/prog.exe | \\WKORVELTD\\p" + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string manifest;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"entry 1 is no catalogue target", "src/prog.exe | \\WKORVELTD\\KORVELT.EXE\n",
         "Zeile 1: Eintrag 1 muss der Textkatalog nach \\WKORVELTD\\TDB\\text.txt sein"},
        {"entry 1 is empty", "|\nsrc/text.txt | \\WKORVELTD\\TDB\\text.txt\n", "Eintrag 1 muss der Textkatalog"},
        {"entry 1 is no compiled catalogue", "src/fremd.txt | \\WKORVELTD\\TDB\\text.txt\n", "Zeile 1: Textkatalog:"},
        {"no entry", "# nichts\n", "das Manifest nennt keinen Eintrag"},
        {"31 entries", many, "31 Einträge; ein Paket fasst höchstens 30"},
        {"name above 60", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe | \\WKORVELTD\\" + std::string(52, 'x') + "\n",
         "Zeile 2: Eintrag 2 (\\WKORVELTD\\xxx"},
        {"drive letter", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe | C:\\boese.exe\n",
         "Zeile 2: Eintrag 2 (C:\\boese.exe): der Name ist kein Pfad auf dem Ziellaufwerk"},
        {"parent folder", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe | \\WKORVELTD\\..\\..\\boese.exe\n",
         "kein Pfad auf dem Ziellaufwerk"},
        {"missing source", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/fehlt.exe | \\WKORVELTD\\fehlt.exe\n",
         "Zeile 2: Eintrag 2 (\\WKORVELTD\\fehlt.exe): Quelle"},
        {"source without name", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe |\n",
         "Zeile 2: Quelldatei ohne Zielname"},
        {"no separator", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe\n", "Zeile 2: kein '|'"},
        {"name outside code page 1252", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe | \\WKORVELTD\\\xE2\x82\xAC\xE2\x86\x92.exe\n",
         "in Codepage 1252 nicht darstellbar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("manifest.txt", c.manifest);
        const Run r = run({"build", p("out"), p("manifest.txt")});
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_THAT(r.err, HasSubstr("es wurde nichts geschrieben"));
        EXPECT_FALSE(fs::exists(root / "out"));
    }
    EXPECT_EQ(run({"build", p("out"), p("fehlt.txt")}).code, 1);
    EXPECT_EQ(run({"build", p("out")}).code, 2);
    EXPECT_EQ(run({}).code, 2);
    EXPECT_EQ(run({"pack", p("out")}).code, 2);
}

TEST_F(PackageTool, ARebuildReplacesBothFilesTogether) {
    write("src/prog.exe", pattern(100, 1));
    write("manifest.txt", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe | \\WKORVELTD\\prog.exe\n");
    ASSERT_EQ(run({"build", p("out"), p("manifest.txt")}).code, 0);
    write("src/prog.exe", pattern(50000, 2));
    ASSERT_EQ(run({"build", p("out"), p("manifest.txt")}).code, 0);
    EXPECT_EQ(unpack("out")[1], pattern(50000, 2));
}

TEST_F(PackageTool, VerifyNamesEveryFault) {
    PackageImage img;
    img.add("\\WKORVELTD\\TDB\\text.txt", catalogue())
        .add("\\WKORVELTD\\a.exe", pattern(100, 1))
        .add("C:\\boese.exe", "x")
        .add("\\WKORVELTD\\b.exe", pattern(200, 2))
        .add("\\WKORVELTD\\c.exe", "c");
    img.cat.entries[1].name_length = 61;
    // b.exe's length says 16385.
    const std::size_t b_head = catalogue().size() + 2 + 102 + 3;
    base::put_u16le(reinterpret_cast<std::uint8_t*>(img.data.data()) + b_head, 16385);
    fs::create_directories(root / "pkg");
    write("pkg/d_vaskD.000", img.catalogue_bytes());
    write("pkg/d_vaskD.dat", img.data);
    Run r = run({"verify", p("pkg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("Eintrag 2: Namenslänge 61; höchstens 60 sind möglich  [Schritt 4, Fehler 13]"));
    EXPECT_THAT(r.out, HasSubstr("Eintrag 3: der Name \"C:\\boese.exe\" ist kein Pfad auf dem Ziellaufwerk  [Schritt 5, Fehler 123]"));
    EXPECT_THAT(r.out, HasSubstr("Eintrag 4 (\\WKORVELTD\\b.exe), Stück 1: Länge 16385; höchstens 16384 sind möglich  [Schritt 8, Fehler 13]"));
    EXPECT_THAT(r.out, HasSubstr("die Stücke nach Eintrag 4 lassen sich nicht mehr zuordnen"));
    EXPECT_THAT(r.out, HasSubstr("4 Fehler; die Installation aus diesem Paket bricht ab"));
    r = run({"list", p("pkg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("Das Paket ist beschädigt (3 Fehler)"));

    struct Case {
        const char* what;
        std::function<void(PackageImage&)> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"N above 30", [](PackageImage& i) { i.cat.count = 31; }, "nennt 31 Einträge; höchstens 30 sind möglich  [Schritt 4, Fehler 13]"},
        {"data cut", [](PackageImage& i) { i.data.resize(i.data.size() - 1); },
         "Eintrag 2 (\\WKORVELTD\\a.exe), Stück 1: die Paketdatei endet vor den Stücken dieses Eintrags  [Schritt 7, Fehler 100]"},
        {"entry 1 not the catalogue", [](PackageImage& i) { i.cat.entries[0].set_name("\\WKORVELTD\\text.txt"); },
         "Eintrag 1 liefert nicht den Textkatalog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackageImage i;
        i.add("\\WKORVELTD\\TDB\\text.txt", catalogue()).add("\\WKORVELTD\\a.exe", pattern(100, 1));
        c.damage(i);
        write("pkg/d_vaskD.000", i.catalogue_bytes());
        write("pkg/d_vaskD.dat", i.data);
        r = run({"verify", p("pkg")});
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.out, HasSubstr(c.message));
    }
    write("pkg/d_vaskD.000", std::string(1890, '\0'));
    r = run({"verify", p("pkg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("ist kürzer als 1891 Bytes  [Schritt 3, Fehler 100]"));
    fs::remove(root / "pkg" / "d_vaskD.dat");
    r = run({"list", p("pkg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("lässt sich nicht öffnen (Fehler 2)  [Schritt 1, Fehler 2]"));
}

}  // namespace
}  // namespace setup::testing

namespace setup::testing {
namespace {

// The checksum file the tool writes and checks: build seals what lies in
// the folder, seal re-seals after the documents and the sample set are
// copied, verify names every file that does not match.
class PackageSeal : public PackageTool {
protected:
    const std::string ratgeber = "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf";

    void build() {
        write("src/prog.exe", pattern(40000, 1));
        write("manifest.txt", "src/text.txt | \\WKORVELTD\\TDB\\text.txt\nsrc/prog.exe | \\WKORVELTD\\prog.exe\n");
        const Run r = run({"build", p("out"), p("manifest.txt")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("Prüfsummendatei geschrieben: "));
    }
    void add_documents_and_set() {
        write("out/KORVELT-Handbuch.pdf", "handbuch");
        write("out/Informationen zu KORVELT-Demo.pdf", "info");
        write("out/" + ratgeber, "ratgeber");
        write("out/Struktur des Kontenrahmens.pdf", "struktur");
        write("out/SEM00000.W01", "katalog");
        write("out/SEM00000.001", pattern(70000, 5));
    }
    // The names the checksum file lists, each checked against its file.
    std::vector<std::string> sealed_names() {
        std::vector<std::string> names;
        const std::string text = read("out/d_vaskD.sha256");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "last line without line feed";
                break;
            }
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            EXPECT_EQ(line.substr(64, 2), "  ") << line;
            const std::string name = line.substr(66);
            const std::string bytes = read("out/" + name);
            platform::Sha256 h;
            platform::Sha256Digest d{};
            EXPECT_TRUE(h.update(bytes.data(), bytes.size()) && h.finish(d));
            EXPECT_EQ(line.substr(0, 64), platform::to_hex(d)) << name;
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(PackageSeal, BuildSealsThePackageAndSealAddsTheDocumentsAndTheSampleSet) {
    build();
    EXPECT_EQ(sealed_names(), (std::vector<std::string>{"d_vaskD.000", "d_vaskD.dat"}));
    Run r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Medium stimmt mit d_vaskD.sha256 überein"));

    // Documents copied after the build are not covered until the medium is sealed again.
    add_documents_and_set();
    r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 1);
    for (const std::string& name : {std::string("KORVELT-Handbuch.pdf"), ratgeber, std::string("SEM00000.001")})
        EXPECT_THAT(r.out, HasSubstr(name + ": liegt auf dem Medium, fehlt aber in d_vaskD.sha256")) << name;

    r = run({"seal", p("out")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("  " + ratgeber + "\n"));
    EXPECT_EQ(sealed_names(),
              (std::vector<std::string>{"d_vaskD.000", "d_vaskD.dat", "KORVELT-Handbuch.pdf",
                                        "Informationen zu KORVELT-Demo.pdf", ratgeber,
                                        "Struktur des Kontenrahmens.pdf", "SEM00000.W01", "SEM00000.001"}));
    r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Medium stimmt mit d_vaskD.sha256 überein"));

    // A build into a sealed medium seals it again, documents included.
    ASSERT_EQ(run({"build", p("out"), p("manifest.txt")}).code, 0);
    EXPECT_EQ(sealed_names().size(), 8u);
    EXPECT_FALSE(fs::exists(root / "out" / "d_vaskD.sha256~"));
}

TEST_F(PackageSeal, VerifyNamesEveryFileThatDoesNotMatch) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> lines;
    };
    auto flip = [this](const std::string& name) {
        std::string b = read("out/" + name);
        b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x80);
        write("out/" + name, b);
    };
    const std::vector<Case> cases = {
        {"flipped bytes in two documents and the package data",
         [&] {
             flip("d_vaskD.dat");
             flip(ratgeber);
             flip("SEM00000.W01");
         },
         {"d_vaskD.dat: stimmt nicht mit der Prüfsumme überein  [Schritt 10, Fehler 23]",
          ratgeber + ": stimmt nicht mit der Prüfsumme überein  [Schritt 10, Fehler 23]",
          "SEM00000.W01: stimmt nicht mit der Prüfsumme überein  [Schritt 10, Fehler 23]"}},
        {"a document missing", [this] { fs::remove(root / "out" / "Struktur des Kontenrahmens.pdf"); },
         {"Struktur des Kontenrahmens.pdf: fehlt  [Schritt 10, Fehler 2]"}},
        {"checksum file damaged", [this] { write("out/d_vaskD.sha256", "kaputt\n"); },
         {"d_vaskD.sha256: ist beschädigt  [Schritt 10, Fehler 13]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "out");
        build();
        add_documents_and_set();
        ASSERT_EQ(run({"seal", p("out")}).code, 0);
        c.damage();
        const Run r = run({"verify", p("out")});
        EXPECT_EQ(r.code, 1);
        for (const auto& l : c.lines) EXPECT_THAT(r.out, HasSubstr(l + "\n"));
        EXPECT_THAT(r.out, HasSubstr(std::to_string(c.lines.size()) + " Fehler; die Installation"));
    }
}

TEST_F(PackageSeal, WithoutAChecksumFileVerifyPassesAndSaysSo) {
    build();
    add_documents_and_set();
    fs::remove(root / "out" / "d_vaskD.sha256");
    const Run r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Keine Prüfsummendatei d_vaskD.sha256: die Installation prüft das Medium nicht"));
    EXPECT_THAT(r.out, HasSubstr("Paket in Ordnung"));
}

TEST_F(PackageSeal, SealRefusesAFolderWithoutThePackage) {
    fs::create_directories(root / "leer");
    write("leer/KORVELT-Handbuch.pdf", "handbuch");
    const Run r = run({"seal", p("leer")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("Prüfsummendatei nicht geschrieben: d_vaskD.000 (Fehler 2)"));
    EXPECT_FALSE(fs::exists(root / "leer" / "d_vaskD.sha256"));
    EXPECT_EQ(run({"seal"}).code, 2);
}

// seal with the maker's key writes the signature of the checksum file (the
// key's password only from KORVELT_SIGN_PASSWORD); verify reports its state.
class SignedSeal : public PackageSeal {
protected:
    static void SetUpTestSuite() {
        makers_ = fs::temp_directory_path() / ("korvelt-tool-makers-" + std::to_string(::getpid()));
        fs::remove_all(makers_);
        for (const std::string who : {"ours", "theirs"}) {
            const std::string cmd = std::string(KORVELT_MAKE_TEST_MAKER) + " '" + (makers_ / who).string() + "'" +
                                    (who == "theirs" ? " 'Fremder Hersteller'" : "");
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        // The same key, protected by a password.
        const std::string cmd = "KORVELT_SIGN_PASSWORD='Kennwort 1' openssl pkey -in '" + (makers_ / "ours/maker.key").string() +
                                "' -aes256 -passout env:KORVELT_SIGN_PASSWORD -out '" +
                                (makers_ / "ours/protected.key").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    static void TearDownTestSuite() { fs::remove_all(makers_); }
    void TearDown() override {
        ::unsetenv("KORVELT_SIGN_PASSWORD");
        PackageSeal::TearDown();
    }
    static std::string maker(const std::string& who, const std::string& file) { return (makers_ / who / file).string(); }
    static inline fs::path makers_;
};

TEST_F(SignedSeal, SealSignsAndVerifyReportsWhoSigned) {
    build();
    add_documents_and_set();
    Run r = run({"seal", p("out"), "--cert", maker("ours", "maker.pem"), "--key", maker("ours", "maker.key")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Signatur geschrieben: " + p("out") + "/d_vaskD.sha256.p7s (unterschrieben von VALNOR-Software)"));

    struct Case {
        std::vector<std::string> extra;
        int code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{}, 0, "Signatur d_vaskD.sha256.p7s in Ordnung: unterschrieben von VALNOR-Software\n"},
        {{"--cert", maker("ours", "maker.pem")}, 0,
         "Signatur d_vaskD.sha256.p7s in Ordnung: unterschrieben von VALNOR-Software mit dem Schlüssel des "
         "Herstellerzertifikats\n"},
        {{"--cert", maker("theirs", "maker.pem")}, 1,
         "d_vaskD.sha256.p7s: von einem anderen Schlüssel unterschrieben (VALNOR-Software)  [Schritt 10, Fehler 577]\n"},
    };
    for (const auto& c : cases) {
        tools::Args args = {"verify", p("out")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        r = run(args);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.line));
    }

    // A list changed after signing; then sealed anew without a key: the old
    // signature goes, and only a setup without the maker's certificate takes it.
    write("out/d_vaskD.sha256", read("out/d_vaskD.sha256") + read("out/d_vaskD.sha256").substr(0, 70) + "\n");
    r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("d_vaskD.sha256: nach dem Unterschreiben verändert, die Signatur passt nicht  "
                                 "[Schritt 10, Fehler 23]\n"));
    ASSERT_EQ(run({"seal", p("out")}).code, 0);
    EXPECT_FALSE(fs::exists(root / "out" / "d_vaskD.sha256.p7s"));
    r = run({"verify", p("out")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Keine Signatur d_vaskD.sha256.p7s: nur eine Installation ohne Herstellerzertifikat"));
    r = run({"verify", p("out"), "--cert", maker("ours", "maker.pem")});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("d_vaskD.sha256.p7s: fehlt; eine Installation mit Herstellerzertifikat lehnt das "
                                 "Medium ab  [Schritt 10, Fehler 2]\n"));
}

// A key that cannot sign leaves the medium as it was.
TEST_F(SignedSeal, AKeyThatCannotSignWritesNothing) {
    struct Case {
        const char* what;
        const char* password;  // nullptr: none in the environment
        std::string cert, key;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"protected, no password", nullptr, maker("ours", "maker.pem"), maker("ours", "protected.key"),
         "nicht unterschrieben: der Schlüssel lässt sich nicht lesen (Kennwort in KORVELT_SIGN_PASSWORD?)"},
        {"protected, wrong password", "falsch", maker("ours", "maker.pem"), maker("ours", "protected.key"),
         "nicht unterschrieben: der Schlüssel lässt sich nicht lesen"},
        {"key of another certificate", nullptr, maker("ours", "maker.pem"), maker("theirs", "maker.key"),
         "nicht unterschrieben: Schlüssel und Zertifikat gehören nicht zusammen"},
        {"no certificate", nullptr, maker("ours", "maker.key"), maker("ours", "maker.key"),
         "nicht unterschrieben: das Zertifikat lässt sich nicht lesen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "out");
        build();
        add_documents_and_set();
        const std::string before = read("out/d_vaskD.sha256");
        if (c.password)
            ::setenv("KORVELT_SIGN_PASSWORD", c.password, 1);
        else
            ::unsetenv("KORVELT_SIGN_PASSWORD");
        const Run r = run({"seal", p("out"), "--cert", c.cert, "--key", c.key});
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.err, HasSubstr(c.err));
        EXPECT_EQ(read("out/d_vaskD.sha256"), before);
        EXPECT_FALSE(fs::exists(root / "out" / "d_vaskD.sha256.p7s"));
    }
    // The right password signs.
    ::setenv("KORVELT_SIGN_PASSWORD", "Kennwort 1", 1);
    const Run r = run({"seal", p("out"), "--cert", maker("ours", "maker.pem"), "--key", maker("ours", "protected.key")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "out" / "d_vaskD.sha256.p7s"));
    // Half a key pair, or both kinds at once, is a wrong call.
    EXPECT_EQ(run({"seal", p("out"), "--cert", maker("ours", "maker.pem")}).code, 2);
    EXPECT_EQ(run({"seal", p("out"), "--cert", "a", "--key", "b", "--pkcs12", "c"}).code, 2);
}

}  // namespace
}  // namespace setup::testing
