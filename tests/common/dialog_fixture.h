// A fresh simulated machine (drive C: in a temporary folder), a headless
// screen with a scripted user and a run context over both, per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/records/text_record.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "tests/support/headless_machine.h"

namespace common::testing {

// A catalogue for the tests: every group, the texts the dialogs need.
inline const char* const k_test_catalogue =
    "E 9406 Laufwerk A bis Z\n"
    "E 9602 Interner Fehler\n"
    "E 9603 Dateifehler\n"
    "E 9604 Fehler in \n"
    "E 7 Wort $$$:\n"
    "F 9910 Anderes Laufwerk $$$\n"
    "H 9420 Zeile 0 $$$\n"
    "H 9421 Zeile 1\n"
    "H 9429 Zeile 9\n"
    "H 9620 Tabelle $$$\n"
    "H 9650 Allgemein\n"
    "I 32 Fertig\n"
    "I 9403 Laufwerk $$$ fehlt\n"
    "K 1 k\n"
    "T 55 Teilnehmer\n"
    "T 9510 Drucken\n"
    "T 9602 Fehler\n"
    "T 9603 Abbrechen\n"
    "T 9604 Schlie\xC3\x9F" "en\n"
    "T 9605 Frage\n"
    "T 9606 Ja\n"
    "T 9607 Nein\n"
    "T 9608 Hilfe\n"
    "T 9609 Hinweis\n"
    "T 9929 Dateifehler-Titel\n"
    "T 9930 Datendatei-Titel\n"
    "U 2300 Einlesen\n";

class RunFixture : public test_support::HeadlessMachine {
protected:
    void SetUp() override {
        HeadlessMachine::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(root_ + "/c/WKORVELTD/TDB");
        drives_ = {{'C', root_ + "/c"}};
        ctx();  // everything built before the test starts
    }

    RunState& st() { return ctx_->state; }

    std::string catalogue_host_path() const { return root_ + "/c/WKORVELTD/TDB/text.txt"; }

    void write_image(const std::string& image) {
        std::ofstream(catalogue_host_path(), std::ios::binary | std::ios::trunc) << image;
    }
    void write_records(const std::vector<base::TTextRecord>& records) { write_image(catalogue_image(records)); }
    // Compiles a source (which must be sound) and writes it as the catalogue.
    void write_source(const std::string& source) {
        const auto b = compile_catalogue_source(source);
        ASSERT_TRUE(b.ok()) << (b.faults.empty() ? "" : describe(b.faults[0]));
        write_records(b.records);
    }
    // The catalogue of the tests, loaded, with reporting on as after start-up.
    void load_test_catalogue(bool reporting = true) {
        write_source(k_test_catalogue);
        load_catalogue(ctx(), "\\WKORVELTD\\TDB");
        ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
        st().catalogue_reporting = reporting ? 1 : 0;
    }

    static base::TTextRecord rec(char group, std::uint16_t number, const std::string& text) {
        base::TTextRecord r;
        r.group = group;
        r.number = number;
        r.text.assign(text);
        return r;
    }
};

}  // namespace common::testing
