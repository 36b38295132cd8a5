// The context every routine of the program works in: the shared run state,
// the operating system, the window toolkit and the text catalogue. One per
// run; tests build a fresh one per case, so nothing leaks between them.
#pragma once

#include <array>
#include <vector>
#include <cstdint>

#include "common/catalogue_source.h"
#include "common/run_state.h"
#include "platform/system.h"

namespace forms {
class Application;
}

namespace common {

struct TTextIndexEntry {
    std::uint16_t number = 0;
    std::uint16_t record_no = 0;  // 0-based position in the file
};

struct TTextGroupRange {
    std::uint16_t first = 0;  // index position just before the group's first entry
    std::uint16_t count = 0;
};

// The loaded text catalogue: an index of numbers, never the texts themselves.
struct Catalogue {
    platform::FileHandle catalogue_file;
    // The records of a catalogue whose file has gone (keep_catalogue_in_memory);
    // read in place of catalogue_file while that is closed.
    std::vector<std::uint8_t> memory_records;
    // Positions 1..5000; position 0 stays unused so the positions read as counted.
    std::array<TTextIndexEntry, catalogue_capacity + 1> catalogue_index{};
    // Group positions 1..7 (E F H I K T U in the order their blocks appear).
    std::array<TTextGroupRange, 8> catalogue_groups{};
    std::uint8_t catalogue_ok = 0;
    // Set while the report of a missing text is on screen: texts that report
    // itself needs and that are missing too are not reported again.
    bool report_open = false;
};

class RunContext {
public:
    RunContext(platform::System& system, forms::Application& app) : system(system), app(app) {}
    ~RunContext() {
        if (catalogue.catalogue_file.valid()) system.close(catalogue.catalogue_file);
        if (state.table_file.valid()) system.close(state.table_file);
    }
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    platform::System& system;
    forms::Application& app;
    RunState state;
    Catalogue catalogue;
};

}  // namespace common
