// Runs the conversion on the simulated drive and records what it told the user.
#pragma once

#include <string>
#include <vector>

#include "common/run_state.h"
#include "data/check.h"
#include "data/umsetzrout_run.h"
#include "tests/data/data_fixture.h"

namespace data::testing {

struct FileStop {
    std::int32_t place;
    std::uint16_t text;
    std::uint8_t kind;
    std::int32_t code;
    bool operator==(const FileStop&) const = default;
};

class ConversionTest : public DataFolderTest {
protected:
    ConversionHooks hooks() {
        ConversionHooks h;
        h.plain_message = [this](const base::String255& t) { messages_.push_back(t.utf8()); };
        // As the program's report does: the stop lands in the master record.
        h.report_file_stop = [this](std::int32_t p, std::uint16_t t, std::uint8_t k, std::int32_t c) {
            stops_.push_back({p, t, k, c});
            state_.master_record.set_stop_kind(k);
            state_.master_record.set_stop_place(p);
            state_.master_record.set_stop_code(static_cast<std::uint16_t>(c));
        };
        h.check_io_failed = [this](std::int32_t p, std::int32_t c) { io_failures_.emplace_back(p, c); };
        if (patient_) h.wait = [this](std::uint32_t ms) { waited_ms_ += ms; };
        return h;
    }
    ConversionOutcome convert(platform::System& system) {
        ParticipantConversion conversion(system, state_, hooks(), default_data_folder, engine_options_);
        const ConversionOutcome o = conversion.run();
        stats_ = conversion.stats();
        return o;
    }
    ConversionOutcome convert() { return convert(sys()); }

    // Everything a finished conversion leaves, to compare two runs.
    struct Snapshot {
        Bytes master;
        std::vector<Bytes> live_records;
        std::array<std::vector<IndexEntry>, 4> entries;
        std::vector<std::string> faults;
        bool copy_left = false;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        Snapshot s;
        s.master = read("stamm.dat");
        for (const auto& r : records_of<base::TParticipantRecord>("tlndat.dat")) {
            if (r.free_link() == 0) s.live_records.emplace_back(r.data(), r.data() + base::TParticipantRecord::size);
        }
        auto system = make_system();
        CheckResult c = check_participant_files(*system, folder);
        s.entries = c.entries;
        s.faults = c.faults;
        s.copy_left = exists("htlndat.dat") || exists("htlndat.$$$");
        return s;
    }

    // The conversion's own engine settings unless a test asks for the engine as described.
    EngineOptions engine_options_ = conversion_engine;
    common::RunState state_;
    std::vector<std::string> messages_;
    std::vector<FileStop> stops_;
    std::vector<std::pair<std::int32_t, std::int32_t>> io_failures_;
    // With patient_, the run may wait for a refused rename; the waits add up here.
    bool patient_ = false;
    std::uint32_t waited_ms_ = 0;
    ConversionStats stats_;
};

}  // namespace data::testing
