#include "fuzz/data_files_core.h"

#include <algorithm>

#include "data/check.h"
#include "tools/commands.h"

namespace data_files_fuzz {

RunOutcome DataFilesHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    drive_.clear("D");
    const auto files = fuzz_support::split_files(data, size, file_count);
    for (std::size_t i = 0; i < file_count; ++i) {
        if (files[i]) drive_.put(std::string("D/") + file_names[i], *files[i]);
    }

    const data::CheckResult c = data::check_participant_files(drive_.sys(), "C:\\D");
    o.clean = c.clean();
    o.faults = c.faults.size();
    for (const auto& f : c.faults)
        if (f.empty()) o.violation = "fault without a text";
    if (c.live_records + c.deleted_records != c.records) o.violation = "live and deleted records do not add up";
    if (o.clean) {
        // Sound files: every live record stands in indexes 1, 3 and 4 once,
        // in index 2 at most once (it refuses equal numbers).
        for (std::size_t ix : {0u, 2u, 3u})
            if (static_cast<std::int64_t>(c.entries[ix].size()) != c.live_records) o.violation = "index entries lost";
        if (static_cast<std::int64_t>(c.entries[1].size()) > c.live_records) o.violation = "index 2 has extra entries";
    }

    // The dump prints any of the files, whatever they hold.
    fuzz_support::QuietOutput quiet;
    for (std::size_t i = 0; i < file_count; ++i) {
        if (!files[i]) continue;
        const std::string host = (drive_.root() / "D" / file_names[i]).string();
        const int rc = tools::cmd_data({"dump", host});
        if (rc != 0 && rc != 1) o.violation = std::string("dump of ") + file_names[i] + " ended with " + std::to_string(rc);
    }
    return o;
}

}  // namespace data_files_fuzz
