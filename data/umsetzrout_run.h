// The conversion of the participant data from layout 3.51 to 3.52, without a
// window: the conversion window runs it in its first timer tick, the tool runs
// it on any data folder.
//
// Crash safety: the old data always survive somewhere until the master record
// says "3.52". The working copy "htlndat.dat" is the old "tlndat.dat" itself,
// renamed: whole from its first moment, with nothing to copy or flush. When
// it exists at the start and "tlndat.dat" is not the intact old file (gone,
// or begun anew), an earlier run was cut off during the rebuild: the copy is
// the source and "tlndat.dat" is built again from it. The new files are
// flushed before the master record is rewritten, and the working copy is
// deleted only after that.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/records/participant_record.h"
#include "base/short_string.h"
#include "common/patience.h"
#include "common/run_state.h"
#include "data/keys.h"
#include "data/tlndb.h"
#include "platform/system.h"

namespace data {

inline constexpr std::string_view default_data_folder = "\\WKORVELTD\\SEM";
inline constexpr std::uint16_t master_record_size = 5439;
// The engine of the conversion run: a page cache large enough that the upper
// levels of all four trees stay in memory (they are passed by every key), in
// large slots for the two name indexes and small ones for the two number
// indexes (whose pages are less than half as long), a spill that keeps more
// leaves in their files' layout, and writes in runs: together some 12 MB
// (Engine::memory_bytes), the same for any number of participants. The files
// come out the same with any of these settings.
inline constexpr EngineOptions conversion_engine{5120, true, 3000000, 20480};

struct ConversionHooks {
    // The program's failure report (place, file text, kind, code); returns.
    std::function<void(std::int32_t, std::uint16_t, std::uint8_t, std::int32_t)> report_file_stop;
    // The report of a failed file operation (place, code) that ends the
    // program; it may throw platform::ProcessExit. If it returns, the run stops.
    std::function<void(std::int32_t, std::int32_t)> check_io_failed;
    // A plain message window with one OK button.
    std::function<void(const base::String255&)> plain_message;
    // Passed on to the engine (see EngineHooks).
    std::function<bool(std::size_t)> reserve_memory;
    // How a refused rename of the old data file is waited out (a virus
    // scanner looking at the file the restore has just written); without
    // it the rename is tried once.
    common::Wait wait;
};

enum class ConversionOutcome {
    already_current,  // "3.52" or newer: nothing done
    too_old,          // below "3.51": message, run_ok 0
    converted,        // data now "3.52"
    not_started,      // nothing changed; message, run_ok 0
    stopped,          // rebuild failed; old data kept in "htlndat.dat"; run_ok 0
};

struct ConversionStats {
    std::int64_t old_records = 0;  // records of the old file after its header
    std::int64_t live_records = 0;
    std::int64_t deleted_records = 0;
    std::int64_t refused_ix2 = 0;
    std::int64_t codes_cut = 0;  // records whose code count exceeded 70
    bool resumed = false;        // an earlier run's working copy was the source
    std::int32_t failure_code = 0;
};

// Field copy from the 3.51 record into the 3.52 record; only the copied
// fields of `to` change. True when the code count had to be cut to 70.
bool copy_participant(const base::TParticipantRecord351& from, base::TParticipantRecord& to);

// Removes what a conversion leaves beside data that are current already: the
// working copy of a run cut off after the master record said "3.52" (the
// old data, spare now) and a partial copy. Tries a file held for a moment
// (a virus scanner) a few times. The install calls it when it converts nothing.
void remove_spare_working_copies(platform::System& system, std::string_view data_folder = default_data_folder);

class ParticipantConversion {
public:
    // `data_folder`: the folder of the data files without a trailing
    // backslash; empty means the current directory.
    ParticipantConversion(platform::System& system, common::RunState& state, ConversionHooks hooks,
                          std::string_view data_folder = default_data_folder,
                          EngineOptions engine_options = conversion_engine);
    ParticipantConversion(const ParticipantConversion&) = delete;
    ParticipantConversion& operator=(const ParticipantConversion&) = delete;

    // The participant routines.
    void reset_participant_engine();
    void create_participant_files();
    void add_participant(std::int32_t record_place, std::int32_t place1, std::int32_t place2, std::int32_t place3,
                         std::int32_t place4);
    void close_participant_files();

    // The whole run; sets state.run_ok.
    ConversionOutcome run();

    base::String255 path(std::string_view name) const;
    Engine& engine() { return engine_; }
    const ConversionStats& stats() const { return stats_; }

    base::TParticipantRecord participant_record;
    base::TParticipantRecord351 old_participant_record;
    std::int32_t participant_ref = 0;
    std::uint8_t participant_files_open = 0;
    Key3 key3_text;
    Key4 key4_text;

private:
    ConversionOutcome convert(platform::FileHandle master);
    ConversionOutcome not_started(platform::FileHandle master, std::string_view utf8_text, std::int32_t code);
    ConversionOutcome stopped(platform::FileHandle master, platform::FileHandle copy, std::int32_t code);
    void message(std::string_view utf8_text, std::int32_t code = -1);
    bool flush_file(const base::String255& name, std::uint32_t record_size);
    // Whether the drive has room for the run (a copy of the old file and a
    // little more); a file error otherwise.
    platform::Result room_for_the_new_files(const base::String255& data_path);
    // A file of the data folder as its name is spelt there; empty when it is not there.
    std::string spelt_on_disk(std::string_view name);
    base::String255 data_file_as_spelt();
    // "tlndat.dat" still is a whole file of the old layout.
    bool old_file_intact(const base::String255& name);
    bool paths_fit() const;

    platform::System& system_;
    common::RunState& state_;
    ConversionHooks hooks_;
    base::String255 folder_;
    Engine engine_;
    TDataFile participant_file_;
    std::array<TIndexFile, 4> index_files_;
    bool create_failed_ = false;
    base::String255 data_file_;  // "tlndat.dat" as the old file spelt it; empty: as written here
    ConversionStats stats_;
};

}  // namespace data
