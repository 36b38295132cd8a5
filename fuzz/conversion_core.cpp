#include "fuzz/conversion_core.h"

#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "base/version.h"
#include "common/run_state.h"
#include "data/check.h"
#include "data/sample.h"
#include "tools/commands.h"

namespace conversion_fuzz {

namespace {

using fuzz_support::Bytes;

constexpr const char* data_folder = "C:\\D";

struct Converted {
    data::ConversionOutcome outcome;
    data::ConversionStats stats;
    bool run_ok_fits;  // run_ok is 1 exactly when the data are current afterwards
};

Converted convert(fuzz_support::TempDrive& drive) {
    common::RunState state;
    data::ConversionHooks hooks;  // every report and message is silent here
    data::ParticipantConversion conversion(drive.sys(), state, hooks, data_folder);
    const data::ConversionOutcome outcome = conversion.run();
    const bool current =
        outcome == data::ConversionOutcome::converted || outcome == data::ConversionOutcome::already_current;
    return {outcome, conversion.stats(), current == (state.run_ok == 1)};
}

// The master record as the conversion must leave it: only the version changed.
Bytes with_version(Bytes master, std::string_view version) {
    master[base::TMasterRecord::off_data_version] = static_cast<std::uint8_t>(version.size());
    std::memcpy(master.data() + base::TMasterRecord::off_data_version + 1, version.data(), version.size());
    return master;
}

std::int64_t live_records_of(const Bytes& old_file) {
    constexpr std::size_t rs = base::TParticipantRecord351::size;
    std::int64_t live = 0;
    for (std::size_t n = 1; n < old_file.size() / rs; ++n)
        if (base::get_i32le(old_file.data() + n * rs) == 0) ++live;
    return live;
}

// The new file holds the live old records in their order, each as the
// field copy makes it (the record buffer carries over between records).
bool same_records(const Bytes& old_file, const std::optional<Bytes>& new_file) {
    constexpr std::size_t old_size = base::TParticipantRecord351::size;
    constexpr std::size_t new_size = base::TParticipantRecord::size;
    if (!new_file || new_file->size() % new_size != 0) return false;
    base::TParticipantRecord351 from;
    base::TParticipantRecord to;
    std::size_t at = 1;
    for (std::size_t n = 1; n < old_file.size() / old_size; ++n) {
        std::memcpy(from.data(), old_file.data() + n * old_size, old_size);
        if (from.free_link() != 0) continue;
        data::copy_participant(from, to);
        if (at >= new_file->size() / new_size ||
            std::memcmp(new_file->data() + at * new_size, to.data(), new_size) != 0) {
            return false;
        }
        ++at;
    }
    return at == new_file->size() / new_size;
}

}  // namespace

ConversionHarness::ConversionHarness() : master_(base::TMasterRecord::size, 0) {
    master_ = with_version(master_, "3.51");
}

RunOutcome ConversionHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    drive_.clear("D");
    const auto files = fuzz_support::split_files(data, size, 2);
    std::optional<Bytes> old_file, copy;
    if (files[0]) old_file = Bytes(files[0]->begin(), files[0]->end());
    if (files[1]) copy = Bytes(files[1]->begin(), files[1]->end());
    drive_.put("D/stamm.dat", master_);
    if (old_file) drive_.put("D/tlndat.dat", *old_file);
    if (copy) drive_.put("D/htlndat.dat", *copy);

    const Converted run = convert(drive_);
    const data::ConversionStats& stats = run.stats;
    o.outcome = run.outcome;
    if (!run.run_ok_fits) return o.violation = "run_ok does not match the outcome", o;
    const std::optional<Bytes>& source = stats.resumed ? copy : old_file;
    const auto master_now = drive_.get("D/stamm.dat");
    if (drive_.get("D/htlndat.$$$")) o.violation = "a partial working copy was left behind";

    switch (o.outcome) {
        case data::ConversionOutcome::converted: {
            if (!source) return o.violation = "converted without old data", o;
            if (master_now != with_version(master_, "3.52")) o.violation = "master record not set to 3.52 alone";
            if (drive_.get("D/htlndat.dat")) o.violation = "working copy kept after success";
            if (stats.live_records != live_records_of(*source)) o.violation = "live records lost";
            if (stats.live_records + stats.deleted_records != stats.old_records) o.violation = "records miscounted";
            if (!same_records(*source, drive_.get("D/tlndat.dat"))) o.violation = "records changed in the conversion";
            const data::CheckResult c = data::check_participant_files(drive_.sys(), data_folder);
            if (!c.clean()) o.violation = "converted files fail the check: " + c.faults.front();
            if (c.live_records != stats.live_records) o.violation = "converted file has other live records";
            break;
        }
        case data::ConversionOutcome::not_started:
            // Nothing changed: the old file as it was, a copy only if it was the source.
            if (drive_.get("D/tlndat.dat") != old_file) o.violation = "tlndat.dat changed though not started";
            if (master_now != master_) o.violation = "master record changed though not started";
            if (stats.resumed ? drive_.get("D/htlndat.dat") != copy : drive_.get("D/htlndat.dat").has_value())
                o.violation = "working copy wrong after a refused start";
            break;
        case data::ConversionOutcome::stopped:
            // The old data survive in the working copy for the next run.
            if (master_now != master_) o.violation = "master record changed though stopped";
            if (!source || drive_.get("D/htlndat.dat") != *source) o.violation = "old data not kept after a stop";
            break;
        default:
            o.violation = "a 3.51 master record was not taken as 3.51";
    }
    return o;
}

MasterRecordHarness::MasterRecordHarness() {
    drive_.clear("D");
    data::SampleOptions options;
    options.participants = 6;
    options.seed = 5;
    options.version = "3.51";
    std::string error;
    if (!data::write_sample(drive_.sys(), data_folder, options, error)) std::abort();
    participants_ = *drive_.get("D/tlndat.dat");
}

RunOutcome MasterRecordHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    const Bytes master(data, data + size);
    drive_.put("D/stamm.dat", master);
    drive_.put("D/tlndat.dat", participants_);

    // A failed read of record 0 is ignored: a file too short for a whole
    // record leaves what it holds in the (empty) master record, and a
    // conversion then writes the record out whole.
    Bytes padded = master;
    if (padded.size() < base::TMasterRecord::size) padded.resize(base::TMasterRecord::size, 0);
    base::TMasterRecord m;
    std::memcpy(m.data(), padded.data(), base::TMasterRecord::size);
    const std::string version = m.data_version().str();
    data::ConversionOutcome expected = data::ConversionOutcome::converted;
    if (!base::version_before(version, base::current_data_version)) {
        expected = data::ConversionOutcome::already_current;
    } else if (base::version_before(version, base::oldest_convertible_version)) {
        expected = data::ConversionOutcome::too_old;
    }

    const Converted run = convert(drive_);
    const data::ConversionStats& stats = run.stats;
    o.outcome = run.outcome;
    if (!run.run_ok_fits) return o.violation = "run_ok does not match the outcome", o;
    if (o.outcome != expected) return o.violation = "outcome does not follow the data version", o;
    const auto master_now = drive_.get("D/stamm.dat");
    if (o.outcome == data::ConversionOutcome::converted) {
        if (master_now != with_version(padded, "3.52")) o.violation = "master record not set to 3.52 alone";
        if (stats.live_records != live_records_of(participants_)) o.violation = "live records lost";
    } else {
        if (master_now != master) o.violation = "master record changed";
        if (drive_.get("D/tlndat.dat") != participants_) o.violation = "participant data changed";
    }

    fuzz_support::QuietOutput quiet;
    const int rc = tools::cmd_data({"dump", (drive_.root() / "D" / "stamm.dat").string()});
    if (rc != 0 && rc != 1) o.violation = "dump ended with " + std::to_string(rc);
    return o;
}

}  // namespace conversion_fuzz
