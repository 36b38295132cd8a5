// A fresh simulated machine (drive C: in a temporary folder), a headless
// screen with a scripted user and a run context over both, per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/records/text_record.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "common/run_context.h"
#include "forms/headless/headless.h"
#include "platform/posix/posix_system.h"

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
    "H 9650 Allgemein\n"
    "I 32 Fertig\n"
    "I 9403 Laufwerk $$$ fehlt\n"
    "K 1 k\n"
    "T 55 Teilnehmer\n"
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

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-h4-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        std::filesystem::create_directories(root_ + "/c/WKORVELTD/TDB");
        platform::posix::PosixConfig cfg;
        cfg.drives = {{'C', root_ + "/c"}};
        cfg.mutex_folder = root_ + "/mutex";
        sys_ = std::make_unique<platform::posix::PosixSystem>(cfg);
        session_ = std::make_unique<forms::headless::Session>();
        ctx_ = std::make_unique<RunContext>(*sys_, session_->app);
    }
    void TearDown() override {
        ctx_.reset();
        session_.reset();
        sys_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    RunContext& ctx() { return *ctx_; }
    RunState& st() { return ctx_->state; }
    forms::headless::ScriptedUser& user() { return session_->user(); }
    forms::headless::Transcript& transcript() { return session_->transcript(); }
    platform::posix::PosixSystem& sys() { return *sys_; }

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

    std::string root_;
    std::unique_ptr<platform::posix::PosixSystem> sys_;
    std::unique_ptr<forms::headless::Session> session_;
    std::unique_ptr<RunContext> ctx_;
};

}  // namespace common::testing
