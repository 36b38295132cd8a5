// The reference the backup benchmarks measure against: every file of the
// data folder copied in 64 KiB pieces through the same file layer the backup
// and the restore use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/backup_set.h"
#include "platform/system.h"

namespace bench {

// `flush` also forces each copy onto the disk, as the restore does.
inline bool plain_copy(platform::System& sys, const std::string& from, const std::string& to, bool flush = false) {
    std::vector<std::uint8_t> buf(64 * 1024);
    for (const auto& layout : backup::complete_set) {
        platform::FileHandle in, out;
        if (sys.open_file(from + "\\" + std::string(layout.name), platform::OpenMode::read_only, 1, in) != 0) return false;
        if (sys.create_file(to + "\\" + std::string(layout.name), 1, out) != 0) return false;
        for (;;) {
            std::uint32_t got = 0, put = 0;
            const auto r = sys.read(in, buf.data(), static_cast<std::uint32_t>(buf.size()), got);
            if (got > 0 && sys.write(out, buf.data(), got, put) != 0) return false;
            if (r != 0) break;
        }
        if (flush && sys.flush(out) != 0) return false;
        sys.close(in);
        sys.close(out);
    }
    return true;
}

}  // namespace bench
