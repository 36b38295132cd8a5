#include "backup/backup_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "backup/set_text.h"
#include "base/cp1252.h"
#include "base/records/file_header.h"

namespace backup {

namespace {

using platform::Result;
namespace code = platform::code;

using detail::num;
using detail::text;

// "~" before the file name: set files in the making never start with the
// set prefix, so a search of the backup folder cannot take them for a set.
std::string temp_name(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:");
    const std::size_t at = cut == std::string::npos ? 0 : cut + 1;
    return path.substr(0, at) + "~" + path.substr(at);
}

// One open output file that is removed again unless it was committed.
class TempFile {
public:
    explicit TempFile(platform::System& sys) : sys_(sys) {}
    ~TempFile() { discard(); }
    Result create(const std::string& path, std::uint32_t record_size) {
        path_ = path;
        Result r = sys_.create_file(path, record_size, handle_);
        if (r != code::ok) handle_ = {};
        else created_ = true;
        return r;
    }
    Result write(const void* data) {
        std::uint32_t done = 0;
        Result r = sys_.write(handle_, data, 1, done);
        return (r == code::ok && done != 1) ? code::short_write : r;
    }
    Result finish() {
        Result r = sys_.flush(handle_);
        Result c = sys_.close(handle_);
        handle_ = {};
        return r != code::ok ? r : c;
    }
    void kept() { created_ = false; }
    void discard() {
        if (handle_.valid()) sys_.close(handle_);
        handle_ = {};
        if (created_) sys_.delete_file(path_);
        created_ = false;
    }
    const std::string& path() const { return path_; }

private:
    platform::System& sys_;
    std::string path_;
    platform::FileHandle handle_;
    bool created_ = false;
};

MakeResult fail(MakeResult& m, Result io, std::string message) {
    m.io = io;
    m.message = std::move(message);
    return m;
}

}  // namespace

MakeResult make_backup_set(platform::System& sys, std::string_view data_folder_path, std::string_view backup_folder_path,
                           std::int32_t number) {
    MakeResult m;
    m.number = number;
    if (set_name(number).empty())
        return fail(m, code::ok, text("Setnummer ") + std::to_string(number) + text(" ist ungültig, möglich sind 0 bis 99999"));

    const SetPaths paths = set_paths(backup_folder_path, number);
    const std::string source = detail::without_trailing_backslash(data_folder_path) + "\\";
    TempFile data(sys);
    TempFile cat(sys);
    if (Result r = data.create(temp_name(paths.data), block_size); r != code::ok)
        return fail(m, r, text("Datei ") + data.path() + text(" kann nicht angelegt werden (Fehler ") + num(r) + ")");

    Result write_result = code::ok;
    auto emit = [&](const std::uint8_t* block) {
        write_result = data.write(block);
        return write_result;
    };

    std::uint64_t percent_units = 0;
    std::vector<std::uint8_t> chunk;
    m.catalogue.count = static_cast<std::uint8_t>(complete_set.size());
    for (std::size_t i = 0; i < complete_set.size(); ++i) {
        const SetFileLayout& layout = complete_set[i];
        const std::string path = source + std::string(layout.name);
        auto& entry = m.catalogue.entries[i];
        entry.path.assign(std::string(data_folder) + std::string(layout.name));
        entry.header_flag = layout.header_flag;
        entry.record_size = layout.record_size;

        // Bytes, not records: the record size of a keyed file is only known
        // once its header has been read.
        platform::FileHandle in;
        Result r = sys.open_file(path, platform::OpenMode::read_only, 1, in);
        if (r == code::file_not_found && !layout.required_flag) {
            percent_units += 1;
            continue;
        }
        if (r != code::ok) {
            if (r == code::file_not_found || r == code::path_not_found)
                return fail(m, r, text("Pflichtdatei ") + path + text(" fehlt (Fehler ") + num(r) + ")");
            return fail(m, r, text("Datei ") + path + text(" kann nicht geöffnet werden (Fehler ") + num(r) + ")");
        }
        std::uint64_t bytes = 0;
        r = sys.file_bytes(in, bytes);
        if (r == code::ok && layout.header_flag) {
            // A keyed file names its record size in its header. Data of an
            // older version has other sizes than today's (participant records
            // of 3.51 are 1283 bytes); packing them with today's size would
            // cut records apart and lose bytes on the way back.
            std::array<std::uint8_t, base::TFileHeader::size> header{};
            std::uint32_t done = 0;
            if (bytes >= header.size() && sys.read(in, header.data(), header.size(), done) == code::ok) {
                const std::uint16_t own = base::TFileHeader::decode(header.data()).record_size;
                if (own >= base::TFileHeader::size && own <= max_record_size) entry.record_size = own;
            }
            r = sys.seek(in, 0);
        }
        const std::size_t size = entry.record_size;
        BlockPacker packer(size, layout.header_flag != 0, emit);
        // Partial trailing bytes are no whole record and are not saved.
        const std::size_t per_read = std::max<std::size_t>(1, 256 * 1024 / size);
        chunk.resize(per_read * size);
        std::uint64_t left = bytes / size;
        while (r == code::ok && left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, per_read));
            std::uint32_t done = 0;
            r = sys.read(in, chunk.data(), static_cast<std::uint32_t>(want * size), done);
            if (r == code::ok && done != want * size) r = code::read_past_end;
            for (std::size_t k = 0; r == code::ok && k < want; ++k) r = packer.add(chunk.data() + k * size);
            left -= want;
        }
        if (r == code::ok) r = packer.finish();
        sys.close(in);
        if (r != code::ok) {
            if (write_result != code::ok)
                return fail(m, r, text("Datei ") + data.path() + text(" kann nicht geschrieben werden (Fehler ") + num(r) + ")");
            return fail(m, r, text("Datei ") + path + text(" kann nicht gelesen werden (Fehler ") + num(r) + ")");
        }
        if (packer.blocks() > 0xFFFF)
            return fail(m, code::ok, text("Datei ") + path + text(" ist zu groß für eine Sicherung (") + num(packer.blocks()) +
                                         text(" Blöcke, höchstens 65535)"));
        entry.block_count = static_cast<std::uint16_t>(packer.blocks());
        m.records += packer.records();
        percent_units += std::max<std::uint64_t>(packer.records(), 1);
    }
    m.catalogue.records_per_percent = static_cast<std::uint16_t>(std::clamp<std::uint64_t>(percent_units / 100, 1, 0xFFFF));

    if (Result r = data.finish(); r != code::ok)
        return fail(m, r, text("Datei ") + data.path() + text(" kann nicht geschrieben werden (Fehler ") + num(r) + ")");

    std::array<std::uint8_t, base::TBackupCatalogue::size> raw{};
    m.catalogue.encode(raw.data());
    Result r = cat.create(temp_name(paths.catalogue), base::TBackupCatalogue::size);
    if (r == code::ok) r = cat.write(raw.data());
    if (r == code::ok) r = cat.finish();
    if (r != code::ok)
        return fail(m, r, text("Datei ") + cat.path() + text(" kann nicht geschrieben werden (Fehler ") + num(r) + ")");

    // The catalogue alone is never taken for a set; the data file makes the set visible.
    if (r = sys.rename_file(cat.path(), paths.catalogue); r != code::ok)
        return fail(m, r, text("Datei ") + paths.catalogue + text(" kann nicht angelegt werden (Fehler ") + num(r) + ")");
    cat.kept();
    if (r = sys.rename_file(data.path(), paths.data); r != code::ok) {
        sys.delete_file(paths.catalogue);
        return fail(m, r, text("Datei ") + paths.data + text(" kann nicht angelegt werden (Fehler ") + num(r) + ")");
    }
    data.kept();
    return m;
}

Result read_backup_counter(platform::System& sys, const std::string& path, base::TBackupCounter& out) {
    platform::FileHandle f;
    Result r = sys.open_file(path, platform::OpenMode::read_only, base::TBackupCounter::size, f);
    if (r != code::ok) return r;
    std::array<std::uint8_t, base::TBackupCounter::size> raw{};
    std::uint32_t done = 0;
    r = sys.read(f, raw.data(), 1, done);
    sys.close(f);
    if (r == code::ok && done != 1) r = code::read_past_end;
    if (r == code::ok) out = base::TBackupCounter::decode(raw.data());
    return r;
}

Result write_backup_counter(platform::System& sys, const std::string& path, const base::TBackupCounter& counter) {
    std::array<std::uint8_t, base::TBackupCounter::size> raw{};
    counter.encode(raw.data());
    TempFile f(sys);
    Result r = f.create(temp_name(path), base::TBackupCounter::size);
    if (r == code::ok) r = f.write(raw.data());
    if (r == code::ok) r = f.finish();
    if (r == code::ok) r = sys.rename_file(f.path(), path);
    if (r == code::ok) f.kept();
    return r;
}

Result load_backup_counter(platform::System& sys, const std::string& path, base::TBackupCounter& out) {
    if (read_backup_counter(sys, path, out) == code::ok) return code::ok;
    out = {};
    return write_backup_counter(sys, path, out);
}

MakeResult make_counted_backup_set(platform::System& sys, std::string_view data_folder_path, std::string_view backup_folder_path,
                                   const std::string& counter_path) {
    base::TBackupCounter counter;
    if (read_backup_counter(sys, counter_path, counter) != code::ok) counter = {};
    const std::int64_t next = counter.next_set();
    if (next < 0 || next > max_set_number) {
        MakeResult m;
        return fail(m, code::ok, text("Zählerstand ") + std::to_string(counter.last_set()) +
                                     text(" ergibt keine Setnummer von 0 bis 99999"));
    }
    MakeResult m = make_backup_set(sys, data_folder_path, backup_folder_path, static_cast<std::int32_t>(next));
    if (!m.ok()) return m;
    counter.advance();
    if (Result r = write_backup_counter(sys, counter_path, counter); r != code::ok)
        return fail(m, r, text("Zählerdatei ") + counter_path + text(" kann nicht geschrieben werden (Fehler ") + num(r) + ")");
    return m;
}

}  // namespace backup
