#include "fuzz/backup_counter_core.h"

#include <filesystem>

#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "base/records/backup_catalogue.h"
#include "data/sample.h"

namespace backup_counter_fuzz {

namespace {

using fuzz_support::Bytes;

const std::string counter_path = "C:\\WKORVELTD\\ss.dat";
constexpr const char* counter_host = "WKORVELTD/ss.dat";

Bytes encoded(const base::TBackupCounter& c) {
    Bytes b(base::TBackupCounter::size);
    c.encode(b.data());
    return b;
}

}  // namespace

CounterHarness::CounterHarness() {
    drive_.clear("WKORVELTD/SEM");
    data::SampleOptions options;
    options.participants = 3;
    options.version = "3.52";
    std::string error;
    if (!data::write_sample(drive_.sys(), "C:\\WKORVELTD\\SEM", options, error)) std::abort();
}

RunOutcome CounterHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    const Bytes input(data, data + size);
    const bool whole = size >= base::TBackupCounter::size;
    const base::TBackupCounter stored = whole ? base::TBackupCounter::decode(data) : base::TBackupCounter{};

    // Reading: a whole record gives its numbers, anything shorter is refused.
    drive_.put(counter_host, input);
    base::TBackupCounter read;
    read.values.fill(-7);
    o.readable = backup::read_backup_counter(drive_.sys(), counter_path, read) == 0;
    if (o.readable != whole) return o.violation = "a counter file of " + std::to_string(size) + " bytes misread", o;
    if (whole && read != stored) return o.violation = "counter numbers differ from the file", o;
    if (drive_.get(counter_host) != input) return o.violation = "reading changed the counter file", o;

    // Loading as the restore does: a readable file stays, another one becomes zeros.
    base::TBackupCounter loaded;
    if (backup::load_backup_counter(drive_.sys(), counter_path, loaded) != 0)
        return o.violation = "loading failed on a writable drive", o;
    if (loaded != stored) return o.violation = "loaded counter differs", o;
    if (drive_.get(counter_host) != (whole ? input : encoded({}))) return o.violation = "counter file wrong after loading", o;

    // The next set: its number follows the counter, or nothing is written.
    drive_.put(counter_host, input);
    drive_.clear("WSICH-KORVELTD");
    const backup::MakeResult m =
        backup::make_counted_backup_set(drive_.sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", counter_path);
    o.set_made = m.ok();
    const std::int64_t next = stored.next_set();
    const bool in_range = next >= 0 && next <= backup::max_set_number;
    std::size_t written = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(drive_.root() / "WSICH-KORVELTD")) ++written;
    if (!in_range) {
        if (m.ok() || m.message.empty()) o.violation = "a counter out of range made a set";
        if (written != 0) o.violation = "files written for a counter out of range";
        if (drive_.get(counter_host) != input) o.violation = "counter file changed though no set was made";
        return o;
    }
    if (!m.ok()) return o.violation = "no set made: " + m.message, o;
    if (m.number != next) o.violation = "set number does not follow the counter";
    base::TBackupCounter advanced = stored;
    advanced.advance();
    if (drive_.get(counter_host) != encoded(advanced)) o.violation = "counter not advanced";
    const auto dir = drive_.root() / "WSICH-KORVELTD";
    if (written != 2 || !std::filesystem::exists(dir / backup::data_file_name(static_cast<std::int32_t>(next))) ||
        !std::filesystem::exists(dir / backup::catalogue_file_name(static_cast<std::int32_t>(next)))) {
        o.violation = "the set's two files are not there";
    }
    return o;
}

}  // namespace backup_counter_fuzz
