#include "setup/package/package_writer.h"

#include <array>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/cp1252.h"
#include "base/records/package_catalogue.h"
#include "setup/package/package_reader.h"

namespace package {

namespace {

using platform::Result;
namespace code = platform::code;

std::string lit(std::string_view utf8) { return base::utf8_literal(utf8); }
std::string num(std::uint64_t v) { return std::to_string(v); }

constexpr std::uint64_t max_chunks = 65535;

std::string entry_label(std::size_t k, std::string_view name) {
    std::string s = lit("Eintrag ") + num(k);
    if (!name.empty()) s += " (" + std::string(name) + ")";
    return s;
}

}  // namespace

std::vector<BuildFault> check_sources(platform::System& sys, const std::vector<PackageSource>& entries,
                                      std::vector<std::uint64_t>& sizes) {
    std::vector<BuildFault> faults;
    sizes.assign(entries.size(), 0);
    if (entries.size() > base::TPackageCatalogue::max_entries)
        faults.push_back({0, num(entries.size()) + lit(" Einträge; ein Paket fasst höchstens 30")});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t k = i + 1;
        const PackageSource& e = entries[i];
        if (e.target.empty()) continue;  // passed over by the extraction; its source is never read
        const std::string label = entry_label(k, e.target);
        if (e.target.size() > base::TPackageEntry::name_capacity) {
            faults.push_back({k, label + lit(": der Name hat ") + num(e.target.size()) +
                                     lit(" Zeichen; höchstens 60 sind möglich")});
            continue;
        }
        if (!safe_entry_name(e.target)) {
            faults.push_back({k, label + lit(": der Name ist kein Pfad auf dem Ziellaufwerk (kein Laufwerk, "
                                             "kein \"..\", kein \"/\", keine in Windows verbotenen Zeichen)")});
            continue;
        }
        platform::FileHandle f;
        Result r = sys.open_file(e.source, platform::OpenMode::read_only, 1, f);
        if (r != code::ok) {
            faults.push_back({k, label + lit(": Quelle ") + e.source + lit(" lässt sich nicht öffnen (Fehler ") +
                                     num(r) + ")"});
            continue;
        }
        std::uint64_t bytes = 0;
        r = sys.file_bytes(f, bytes);
        sys.close(f);
        if (r != code::ok) {
            faults.push_back({k, label + lit(": Größe der Quelle ") + e.source + lit(" unbekannt (Fehler ") +
                                     num(r) + ")"});
            continue;
        }
        if ((bytes + max_chunk - 1) / max_chunk > max_chunks) {
            faults.push_back({k, label + lit(": die Quelle hat ") + num(bytes) +
                                     lit(" Bytes; ein Eintrag fasst höchstens 65535 Stücke zu 16384 Bytes")});
            continue;
        }
        sizes[i] = bytes;
    }
    return faults;
}

bool write_package(platform::System& sys, const std::string& folder, const std::vector<PackageSource>& entries,
                   std::vector<BuildFault>& faults, BuildSummary* summary) {
    std::vector<std::uint64_t> sizes;
    faults = check_sources(sys, entries, sizes);
    if (!faults.empty()) return false;

    base::TPackageCatalogue cat;
    cat.count = static_cast<std::uint8_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cat.entries[i].set_name(entries[i].target);
        cat.entries[i].chunk_count = static_cast<std::uint16_t>((sizes[i] + max_chunk - 1) / max_chunk);
    }

    const std::string data_path = folder + std::string(data_file);
    const std::string cat_path = folder + std::string(catalogue_file);
    const std::string data_temp = data_path + ".tmp";
    const std::string cat_temp = cat_path + ".tmp";
    platform::FileHandle out;
    auto fail = [&](std::size_t k, std::string message) {
        if (out.valid()) sys.close(out);
        sys.delete_file(data_temp);
        sys.delete_file(cat_temp);
        faults.push_back({k, std::move(message)});
        return false;
    };

    Result r = sys.create_file(data_temp, 1, out);
    if (r != code::ok) {
        out = {};
        return fail(0, lit("Paketdatei ") + data_temp + lit(" lässt sich nicht anlegen (Fehler ") + num(r) + ")");
    }
    BuildSummary sum;
    std::vector<std::uint8_t> chunk(2 + max_chunk);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].target.empty()) continue;
        const std::size_t k = i + 1;
        const std::string label = entry_label(k, entries[i].target);
        platform::FileHandle in;
        r = sys.open_file(entries[i].source, platform::OpenMode::read_only, 1, in);
        if (r != code::ok)
            return fail(k, label + lit(": Quelle lässt sich nicht öffnen (Fehler ") + num(r) + ")");
        std::uint64_t left = sizes[i];
        for (std::uint16_t c = 0; c < cat.entries[i].chunk_count; ++c) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, max_chunk));
            std::uint32_t done = 0;
            r = sys.read(in, chunk.data() + 2, n, done);
            if (r == code::ok && done != n) r = code::read_past_end;
            if (r != code::ok) {
                sys.close(in);
                // A source that changed size since the check would give a wrong catalogue.
                return fail(k, label + lit(": Quelle lässt sich nicht ganz lesen (Fehler ") + num(r) + ")");
            }
            base::put_u16le(chunk.data(), static_cast<std::uint16_t>(n));
            r = sys.write(out, chunk.data(), 2 + n, done);
            if (r == code::ok && done != 2 + n) r = code::short_write;
            if (r != code::ok) {
                sys.close(in);
                return fail(k, lit("Paketdatei lässt sich nicht schreiben (Fehler ") + num(r) + ")");
            }
            left -= n;
            sum.bytes += n;
            ++sum.chunks;
        }
        // More bytes than at the check: the catalogue would cut the file.
        bool at_end = true;
        sys.eof(in, at_end);
        sys.close(in);
        if (!at_end) return fail(k, label + lit(": die Quelle ist während des Schreibens gewachsen"));
    }
    r = sys.close(out);
    out = {};
    if (r != code::ok) return fail(0, lit("Paketdatei lässt sich nicht schreiben (Fehler ") + num(r) + ")");

    std::array<std::uint8_t, base::TPackageCatalogue::size> image{};
    cat.encode(image.data());
    r = sys.create_file(cat_temp, base::TPackageCatalogue::size, out);
    if (r != code::ok) {
        out = {};
        return fail(0, lit("Paketkatalog ") + cat_temp + lit(" lässt sich nicht anlegen (Fehler ") + num(r) + ")");
    }
    std::uint32_t done = 0;
    r = sys.write(out, image.data(), 1, done);
    if (r == code::ok && done != 1) r = code::short_write;
    const Result closed = sys.close(out);
    out = {};
    if (r == code::ok) r = closed;
    if (r != code::ok) return fail(0, lit("Paketkatalog lässt sich nicht schreiben (Fehler ") + num(r) + ")");

    // The data first: a catalogue never names chunks that are not there.
    r = sys.rename_file(data_temp, data_path);
    if (r == code::ok) {
        r = sys.rename_file(cat_temp, cat_path);
        // An older catalogue must not stay beside the new data.
        if (r != code::ok) sys.delete_file(data_path);
    }
    if (r != code::ok) return fail(0, lit("Paket lässt sich nicht unter seinem Namen ablegen (Fehler ") + num(r) + ")");
    if (summary) *summary = sum;
    return true;
}

}  // namespace package
