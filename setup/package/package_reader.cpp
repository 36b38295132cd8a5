#include "setup/package/package_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/cp1252.h"

namespace package {

namespace {

using platform::Result;
namespace code = platform::code;

std::string lit(std::string_view utf8) { return base::utf8_literal(utf8); }
std::string num(std::uint64_t v) { return std::to_string(v); }

// Windows opens these as devices whatever folder or extension they carry.
bool device_name(std::string_view component) {
    std::string stem = base::cp1252_upper(component.substr(0, component.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static constexpr std::string_view plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (auto p : plain)
        if (stem == p) return true;
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT"))) {
        const unsigned char d = static_cast<unsigned char>(stem[3]);
        // Digits 1-9 and the superscripts 1, 2, 3 of code page 1252.
        return (d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

std::string entry_label(std::size_t k, std::string_view name) {
    std::string s = lit("Eintrag ") + num(k);
    if (!name.empty()) s += " (" + std::string(name) + ")";
    return s;
}

}  // namespace

bool safe_entry_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c < 32) return false;
        if (std::string_view("/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    // "\\server\share", "\\?\..." and "\\.\..." leave the target drive.
    if (name.starts_with("\\\\")) return false;
    std::string_view rest = name.front() == '\\' ? name.substr(1) : name;
    if (rest.empty() || rest.back() == '\\') return false;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = rest.find('\\', i);
        if (j == std::string_view::npos) j = rest.size();
        const std::string_view part = rest.substr(i, j - i);
        // A doubled backslash inside the name reads as one.
        if (!part.empty()) {
            if (part.back() == '.' || part.back() == ' ') return false;  // "..", "." and "x." among them
            if (device_name(part)) return false;
        }
        i = j + 1;
    }
    return true;
}

bool is_catalogue_target(std::string_view name) {
    if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    return base::cp1252_upper(name) == "WKORVELTD\\TDB\\TEXT.TXT";
}

namespace {
constexpr std::size_t io_piece = 256 * 1024;
static_assert(io_piece >= 2 + max_chunk);
}  // namespace

PackageReader::PackageReader(platform::System& sys) : sys_(sys), ahead_(io_piece), pending_(io_piece) {}

PackageReader::~PackageReader() { close(); }

void PackageReader::close() {
    if (data_.valid()) sys_.close(data_);
    data_ = {};
    ahead_pos_ = ahead_len_ = 0;
}

Result PackageReader::fill(std::size_t need) {
    std::size_t have = ahead_len_ - ahead_pos_;
    if (have >= need) return code::ok;
    std::memmove(ahead_.data(), ahead_.data() + ahead_pos_, have);
    ahead_pos_ = 0;
    ahead_len_ = have;
    std::uint32_t done = 0;
    // A short read at the end of the file is fine as long as it brings what is needed.
    Result r = sys_.read(data_, ahead_.data() + have, static_cast<std::uint32_t>(ahead_.size() - have), done);
    ahead_len_ += done;
    if (ahead_len_ >= need) return code::ok;
    return r != code::ok ? r : code::read_past_end;
}

std::size_t PackageReader::entry_count() const {
    return std::min<std::size_t>(catalogue_.count, base::TPackageCatalogue::max_entries);
}

Fault PackageReader::fault(std::uint16_t step, Result code, std::size_t entry, std::uint32_t chunk,
                           std::string message) const {
    Fault f;
    f.step = step;
    f.code = code;
    f.entry = entry;
    f.chunk = chunk;
    f.message = std::move(message);
    return f;
}

Fault PackageReader::open(std::string_view folder) {
    close();
    catalogue_ = {};
    pending_len_ = 0;
    data_size_ = 0;
    position_ = 0;

    const std::string data_path = std::string(folder) + std::string(data_file);
    Result r = sys_.open_file(data_path, platform::OpenMode::read_only, 1, data_);
    if (r == code::ok) {
        r = sys_.file_bytes(data_, data_size_);
        if (r != code::ok) close();
    } else {
        data_ = {};
    }
    if (r != code::ok)
        return fault(step::open_data, r, 0, 0,
                     lit("Paketdatei ") + data_path + lit(" lässt sich nicht öffnen (Fehler ") + num(r) + ")");

    const std::string cat_path = std::string(folder) + std::string(catalogue_file);
    platform::FileHandle cat;
    r = sys_.open_file(cat_path, platform::OpenMode::read_only, base::TPackageCatalogue::size, cat);
    if (r != code::ok)
        return fault(step::open_catalogue, r, 0, 0,
                     lit("Paketkatalog ") + cat_path + lit(" lässt sich nicht öffnen (Fehler ") + num(r) + ")");

    std::array<std::uint8_t, base::TPackageCatalogue::size> image{};
    std::uint32_t done = 0;
    r = sys_.read(cat, image.data(), 1, done);
    sys_.close(cat);
    if (r == code::ok && done != 1) r = code::read_past_end;
    if (r == code::read_past_end)
        return fault(step::read_catalogue, r, 0, 0,
                     lit("Paketkatalog ") + cat_path + lit(" ist kürzer als 1891 Bytes"));
    if (r != code::ok)
        return fault(step::read_catalogue, r, 0, 0,
                     lit("Paketkatalog ") + cat_path + lit(" lässt sich nicht lesen (Fehler ") + num(r) + ")");
    catalogue_ = base::TPackageCatalogue::decode(image.data());
    return {};
}

void PackageReader::check_catalogue(std::vector<Fault>& faults) const {
    if (catalogue_.count > base::TPackageCatalogue::max_entries)
        faults.push_back(fault(step::damaged_catalogue, invalid_data, 0, 0,
                               lit("Der Paketkatalog nennt ") + num(catalogue_.count) +
                                   lit(" Einträge; höchstens 30 sind möglich")));
    for (std::size_t k = 1; k <= entry_count(); ++k) {
        const base::TPackageEntry& e = catalogue_.entries[k - 1];
        if (e.name_length > base::TPackageEntry::name_capacity) {
            faults.push_back(fault(step::damaged_catalogue, invalid_data, k, 0,
                                   entry_label(k, {}) + lit(": Namenslänge ") + num(e.name_length) +
                                       lit("; höchstens 60 sind möglich")));
        } else if (e.name_length > 0 && !safe_entry_name(e.name())) {
            faults.push_back(fault(step::unsafe_name, code::invalid_name, k, 0,
                                   entry_label(k, {}) + lit(": der Name \"") + std::string(e.name()) +
                                       lit("\" ist kein Pfad auf dem Ziellaufwerk")));
        }
    }
}

Fault PackageReader::check_catalogue() const {
    std::vector<Fault> faults;
    check_catalogue(faults);
    return faults.empty() ? Fault{} : faults.front();
}

Fault PackageReader::copy_entry(std::size_t k, platform::FileHandle target, EntryData* data) {
    const base::TPackageEntry& e = catalogue_.entries[k - 1];
    const std::string label = entry_label(k, e.name());
    EntryData local;
    EntryData& d = data ? *data : local;
    d = {};
    if (!data_.valid())
        return fault(step::read_chunk, code::file_not_open, k, 0, label + lit(": die Paketdatei ist nicht offen"));

    pending_len_ = 0;
    std::uint32_t c = 0;
    auto write_pending = [&]() -> Fault {
        if (pending_len_ == 0) return {};
        std::uint32_t done = 0;
        Result r = sys_.write(target, pending_.data(), static_cast<std::uint32_t>(pending_len_), done);
        if (r == code::ok && done != pending_len_) r = code::short_write;
        pending_len_ = 0;
        if (r != code::ok)
            return fault(step::write_chunk, r, k, c,
                         label + lit(", Stück ") + num(c) + lit(": nicht vollständig geschrieben (Fehler ") + num(r) + ")");
        return {};
    };

    for (c = 1; c <= e.chunk_count; ++c) {
        const std::string at = label + lit(", Stück ") + num(c);
        const std::string ends = at + lit(": die Paketdatei endet vor den Stücken dieses Eintrags");
        if (data_size_ < position_ + 2) return fault(step::read_chunk, code::read_past_end, k, c, ends);
        Result r = fill(2);
        if (r != code::ok)
            return fault(step::read_chunk, r, k, c, at + lit(": Lesen fehlgeschlagen (Fehler ") + num(r) + ")");
        const std::uint32_t n = base::get_u16le(ahead_.data() + ahead_pos_);
        if (n > max_chunk)
            return fault(step::chunk_too_long, invalid_data, k, c,
                         at + lit(": Länge ") + num(n) + lit("; höchstens 16384 sind möglich"));
        if (data_size_ < position_ + 2 + n) return fault(step::read_chunk, code::read_past_end, k, c, ends);
        ahead_pos_ += 2;

        if (target.valid() || n <= ahead_len_ - ahead_pos_) {
            r = fill(n);
            if (r != code::ok)
                return fault(step::read_chunk, r, k, c, at + lit(": Lesen fehlgeschlagen (Fehler ") + num(r) + ")");
            if (target.valid()) {
                if (pending_len_ + n > pending_.size())
                    if (Fault f = write_pending(); !f.ok()) return f;
                std::memcpy(pending_.data() + pending_len_, ahead_.data() + ahead_pos_, n);
                pending_len_ += n;
            }
            ahead_pos_ += n;
        } else {
            // Read past: the next entry starts at its own chunks.
            ahead_pos_ = ahead_len_ = 0;
            r = sys_.seek(data_, static_cast<std::int64_t>(position_ + 2 + n));
            if (r != code::ok)
                return fault(step::read_chunk, r, k, c, at + lit(": Lesen fehlgeschlagen (Fehler ") + num(r) + ")");
        }
        position_ += 2 + n;
        d.bytes += n;
        ++d.chunks;
    }
    c = e.chunk_count;
    if (target.valid())
        if (Fault f = write_pending(); !f.ok()) return f;
    return {};
}

}  // namespace package
