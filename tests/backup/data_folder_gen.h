// A data folder of the 22 files of a complete set, written straight to the
// host file system: records of varied lengths (all-zero ones, short ones,
// full ones), header records with bytes behind the header that a set does
// not keep, and a partial record at the end of one file. Deterministic.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backup/backup_set.h"

namespace backup_test {

struct GenOptions {
    std::uint32_t participants = 40;  // records of TLNDAT.DAT; the other files scale from it
    bool with_errtext = true;
    std::uint32_t seed = 1;
};

inline std::uint32_t next_random(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Records per file for a folder of `participants`.
inline std::uint32_t generated_records(std::size_t file_index, std::uint32_t participants) {
    switch (file_index) {
        case 0: return 1;                                      // STAMM.DAT
        case 1: return participants + 1;                       // TLNDAT.DAT, header + one per participant
        case 2: case 3: case 4: case 5: return participants / 8 + 2;  // its index pages
        case 6: return participants / 50 + 3;                  // SEMDAT.DAT: big records, several per block
        case 14: return 7;                                     // PP.DAT
        case 21: return 5;                                     // ERRTEXT.DAT
        default: return (file_index % 4) * 3;                  // a few files without records at all
    }
}

// Record `n` of a file: its first bytes vary, its tail is zero from a varied
// position on; some records are all zero or end after byte 1 or 2.
inline void generated_record(std::uint8_t* rec, std::size_t size, std::uint32_t n, std::uint32_t& s) {
    std::fill(rec, rec + size, 0);
    const std::uint32_t kind = n % 7;
    if (kind == 3) return;  // all zero
    std::size_t last = kind == 4 ? 1 : kind == 5 ? 2 : kind == 6 ? size : 1 + next_random(s) % size;
    for (std::size_t i = 0; i < last; ++i) rec[i] = static_cast<std::uint8_t>(next_random(s));
    rec[last - 1] = static_cast<std::uint8_t>(1 + next_random(s) % 255);  // the last kept byte is non-zero
}

// Writes the files into `folder` (made if missing); returns their bytes by index.
inline std::vector<std::vector<std::uint8_t>> write_data_folder(const std::filesystem::path& folder, const GenOptions& opt = {}) {
    std::filesystem::create_directories(folder);
    std::vector<std::vector<std::uint8_t>> files(backup::complete_set.size());
    std::uint32_t s = opt.seed;
    for (std::size_t i = 0; i < backup::complete_set.size(); ++i) {
        const auto& layout = backup::complete_set[i];
        if (i == 21 && !opt.with_errtext) continue;
        const std::uint32_t count = generated_records(i, opt.participants);
        std::vector<std::uint8_t>& bytes = files[i];
        bytes.resize(std::size_t{count} * layout.record_size);
        for (std::uint32_t n = 0; n < count; ++n) {
            std::uint8_t* rec = bytes.data() + std::size_t{n} * layout.record_size;
            generated_record(rec, layout.record_size, n, s);
            // A header record: 14 bytes of header naming the record size,
            // then bytes a set drops.
            if (n == 0 && layout.header_flag) {
                for (std::size_t k = 0; k < layout.record_size; ++k) rec[k] = static_cast<std::uint8_t>(0x40 + k % 31);
                rec[12] = static_cast<std::uint8_t>(layout.record_size);
                rec[13] = static_cast<std::uint8_t>(layout.record_size >> 8);
            }
        }
        if (i == 14) bytes.insert(bytes.end(), {1, 2, 3, 4, 5});  // a partial trailing record
        std::ofstream(folder / std::string(layout.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return files;
}

// What a rebuild from a set gives for a file: the header record's tail
// zeroed and a partial trailing record dropped.
inline std::vector<std::uint8_t> expected_after_restore(const std::vector<std::uint8_t>& original, const backup::SetFileLayout& layout) {
    std::vector<std::uint8_t> e(original.begin(), original.begin() + (original.size() / layout.record_size) * layout.record_size);
    if (layout.header_flag && !e.empty()) std::fill(e.begin() + backup::header_record_length, e.begin() + layout.record_size, 0);
    return e;
}

inline std::vector<std::uint8_t> read_host_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace backup_test
