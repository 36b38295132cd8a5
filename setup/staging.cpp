#include "setup/staging.h"

#include <algorithm>

#include "platform/win_path.h"

namespace setup {

namespace {

namespace code = platform::code;
namespace attr = platform::attr;
using platform::Result;

// The program folder's tree is shallow; this only stops a loop of links.
constexpr int max_depth = 8;
constexpr std::uint32_t copy_block = 64 * 1024;
constexpr std::uint64_t space_margin = 4096;
constexpr std::uint32_t kept_bits = attr::read_only | attr::hidden | attr::system;
constexpr std::uint32_t any_file = attr::hidden | attr::system;

bool ends_with(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The one file `path` names (any case, hidden or not), as it is spelt on
// the disk; false when there is none or it is a folder.
bool find_file(platform::System& sys, const std::string& path, platform::DirEntry& out) {
    std::vector<platform::DirEntry> found;
    if (sys.find_files(path, any_file, found) != code::ok || found.size() != 1) return false;
    out = found[0];
    return !(out.attributes & attr::directory);
}

Result delete_once(platform::System& sys, const std::string& path, const common::Wait& wait);

Result delete_patiently(platform::System& sys, const std::string& path, const common::Wait& wait) {
    Result r = code::ok;
    // A temporary left behind is cleared by the next run only: any other
    // refusal too is tried twice more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0 && wait) wait(common::patience_waits_ms[0]);
        r = delete_once(sys, path, wait);
        if (r == code::ok || common::transient_refusal(r)) break;
    }
    return r;
}

Result delete_once(platform::System& sys, const std::string& path, const common::Wait& wait) {
    const Result r = common::with_patience(
        [&] {
            Result d = sys.delete_file(path);
            // A temporary copied from a read-only old file keeps its bit.
            if (d == code::access_denied && sys.set_attributes(path, 0) == code::ok) d = sys.delete_file(path);
            return d;
        },
        wait);
    return r == code::file_not_found || r == code::path_not_found ? code::ok : r;
}

// Copies `from` whole to `to` and forces it to disk: 0, or the code of the
// step that failed. `created` tells whether `to` was created.
Result copy_whole(platform::System& sys, const std::string& from, const std::string& to, bool& created,
                  const common::Wait& wait) {
    created = false;
    platform::FileHandle in, out;
    Result r = sys.open_file(from, platform::OpenMode::read_only, 1, in);
    if (r != code::ok) return r;
    std::uint64_t size = 0, free = 0;
    r = sys.file_bytes(in, size);
    if (r == code::ok) r = sys.free_space(0, free);
    if (r == code::ok && free < size + space_margin) r = code::disk_full;
    if (r == code::ok) r = common::with_patience([&] { return sys.create_file(to, 1, out); }, wait);
    if (r != code::ok) {
        sys.close(in);
        return r;
    }
    created = true;
    std::vector<std::uint8_t> block(copy_block);
    for (;;) {
        std::uint32_t got = 0, put = 0;
        r = sys.read(in, block.data(), copy_block, got);
        if (r != code::ok && r != code::read_past_end) break;
        r = code::ok;
        if (got > 0) {
            r = sys.write(out, block.data(), got, put);
            if (r == code::ok && put < got) r = code::short_write;
            if (r != code::ok) break;
        }
        if (got < copy_block) break;
    }
    if (r == code::ok) r = sys.flush(out);
    const Result closed = sys.close(out);
    if (r == code::ok) r = closed;
    sys.close(in);
    return r;
}

Result scan(platform::System& sys, const std::string& folder, int depth, std::vector<Leftover>& out) {
    constexpr std::uint32_t mask = attr::directory | attr::hidden | attr::system | attr::read_only | attr::archive;
    std::vector<platform::DirEntry> found;
    const Result r = sys.find_files(folder + "\\*", mask, found);
    if (r == code::file_not_found || r == code::path_not_found || r == code::no_more_files) return code::ok;
    if (r != code::ok) return r;
    for (const auto& e : found) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = folder + "\\" + e.name;
        if (e.attributes & attr::directory) {
            if (depth > 0)
                if (Result rc = scan(sys, path, depth - 1, out)) return rc;
            continue;
        }
        if (ends_with(e.name, old_copy_suffix)) {
            out.push_back({path, path.substr(0, path.size() - old_copy_suffix.size()), true});
        } else if (ends_with(e.name, staging_suffix)) {
            out.push_back({path, path.substr(0, path.size() - staging_suffix.size()), false});
        }
    }
    return code::ok;
}

}  // namespace

Staging::Staging(platform::System& sys, common::Wait wait) : sys_(sys), wait_(std::move(wait)) {
    sys_.get_current_directory(cwd_);
}

Result Staging::patient(const std::function<Result()>& op) const { return common::with_patience(op, wait_); }

void Staging::forget(const std::string& target) {
    const std::string canonical = platform::winpath::canonical(target, cwd_);
    std::erase_if(items_, [&](const Item& o) { return platform::winpath::canonical(o.staged_as, cwd_) == canonical; });
}

Result Staging::create(const std::string& target, Kind kind, platform::FileHandle& out) {
    forget(target);
    Item s{target, target, staged_name(target), kind};
    const Result r = patient([&] { return sys_.create_file(s.temp, 1, out); });
    if (r != code::ok) return r;
    items_.push_back(std::move(s));
    return code::ok;
}

Result Staging::copy_in(const std::string& from, const std::string& to, Kind kind, int group) {
    forget(to);
    Item s{to, to, staged_name(to), kind, group};
    bool created = false;
    const Result r = copy_whole(sys_, from, s.temp, created, wait_);
    if (r == code::ok) {
        items_.push_back(std::move(s));
    } else if (created) {
        delete_patiently(sys_, s.temp, wait_);
    }
    return r;
}

void Staging::drop(const std::string& target) {
    const std::string canonical = platform::winpath::canonical(target, cwd_);
    for (const Item& s : items_)
        if (platform::winpath::canonical(s.staged_as, cwd_) == canonical) delete_patiently(sys_, s.temp, wait_);
    forget(target);
}

void Staging::keep_old(Item& s) {
    delete_patiently(sys_, s.temp, wait_);
    s.kept_old = true;
}

// A file whose partner keeps its old file does the same.
void Staging::take_back(Item& s) {
    if (s.kept_old) return;
    if (!s.in_place) return keep_old(s);
    if (s.had_old) {
        if (patient([&] { return restore_old_copy(sys_, old_copy_name(s.target), s.target); }) != code::ok) return;
        s.had_old = false;
    } else if (delete_patiently(sys_, s.target, wait_) != code::ok) {
        return;
    }
    s.in_place = false;
    s.kept_old = true;
}

void Staging::clear_strays() {
    for (const std::string& p : strays_) delete_patiently(sys_, p, wait_);
    strays_.clear();
}

// One target: its old file gets its second name (or moves aside), then the
// new file takes its place. On a failure the target keeps its old file.
Result Staging::replace(Item& s) {
    platform::DirEntry old;
    std::uint32_t old_bits = 0;
    const bool exists = find_file(sys_, s.target, old);
    if (exists) {
        // An existing target keeps the spelling the customer's disk has.
        s.target = folder_of(s.target) + old.name;
        old_bits = old.attributes & kept_bits;
    }
    const std::string old_copy = old_copy_name(s.target);
    bool linked = false, aside = false, cleared = false;
    if (exists) {
        // A file another program holds (a document in a viewer, which
        // shares reading only; a running program) cannot be created anew,
        // and that is its answer. Asked first: Windows gives an open file a
        // second name all the same, and one it cannot take away again
        // while the file is held.
        {
            platform::FileHandle probe;
            const Result r = patient([&] {
                const Result p = sys_.open_file(s.target, platform::OpenMode::read_write, 1, probe);
                // Read-only says nothing about being held: no wait for it.
                return p == code::access_denied ? code::ok : p;
            });
            if (probe.valid()) sys_.close(probe);
            if (r == code::sharing_violation || r == code::lock_violation) return r;
        }
        Result r = patient([&] { return sys_.link_file(s.target, old_copy); });
        linked = r == code::ok;
        if (r == code::invalid_function || r == code::not_supported || r == code::access_denied) {
            // No hard links on this drive (FAT): the old file moves aside,
            // read-only or not.
            r = patient([&] { return sys_.rename_file(s.target, old_copy); });
            aside = r == code::ok;
        }
        if (r != code::ok) return r;
        s.had_old = true;
        if (linked && (old_bits & attr::read_only)) {
            // Windows replaces no read-only file: the bit goes (from both
            // names, they are one file) and comes back on the old copy.
            r = patient([&] { return sys_.set_attributes(s.target, old_bits & ~attr::read_only); });
            // On a failure the second name stays; roll_back makes it one name again.
            if (r != code::ok) return r;
            cleared = true;
        }
    }
    const Result r = patient([&] { return sys_.rename_file(s.temp, s.target); });
    if (r != code::ok) {
        // The target keeps its old file: its second name goes, or it comes back from aside.
        const Result back = aside ? patient([&] { return sys_.rename_file(old_copy, s.target); })
                          : linked ? delete_patiently(sys_, old_copy, wait_)
                                   : code::ok;
        if (back == code::ok || linked) {
            // A second name that cannot go yet is the old file all the
            // same: it is tried again at the end, else the next run takes it.
            if (back != code::ok) strays_.push_back(old_copy);
            s.had_old = false;
            if (cleared) sys_.set_attributes(s.target, old_bits);
        }
        return r;
    }
    s.in_place = true;
    // Hidden and system as the customer set them; read-only the new file is not.
    if (old_bits & (attr::hidden | attr::system))
        patient([&] { return sys_.set_attributes(s.target, old_bits & (attr::hidden | attr::system)); });
    // The old copy is the old file alone now: it keeps its bit while it waits.
    if (cleared) sys_.set_attributes(old_copy, old_bits);
    return code::ok;
}

PlaceFault Staging::put_in_place() {
    for (Item& s : items_) {
        // Taken back already with its partner.
        if (s.kept_old) continue;
        const Result r = replace(s);
        if (r == code::ok) continue;
        const bool passed_over = s.kind == Kind::beside || (s.kind == Kind::document && r == code::sharing_violation);
        if (passed_over && !s.had_old) {
            keep_old(s);
            if (s.group != 0)
                for (Item& o : items_)
                    if (o.group == s.group) take_back(o);
            continue;
        }
        return {s.staged_as, r};
    }
    // The new installation is whole; the old files go.
    for (Item& s : items_)
        if (s.had_old && delete_patiently(sys_, old_copy_name(s.target), wait_) == code::ok) s.had_old = false;
    items_.clear();
    clear_strays();
    return {};
}

bool Staging::roll_back() {
    // The old files first, while the new ones that have not replaced their
    // targets still wait: a run cut off in between is put right by the next
    // one the same way.
    bool all_back = true;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->kept_old || !it->had_old) continue;
        const Result r = patient([&] { return restore_old_copy(sys_, old_copy_name(it->target), it->target); });
        if (r == code::ok) {
            // The target holds its old file again.
            it->had_old = false;
            it->in_place = false;
        } else {
            all_back = false;
        }
    }
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        Item& s = *it;
        if (s.kept_old) continue;
        // A target that had no file before has none again.
        if (!s.had_old && s.in_place) delete_patiently(sys_, s.target, wait_);
        if (!s.in_place && all_back) delete_patiently(sys_, s.temp, wait_);
    }
    items_.clear();
    clear_strays();
    return all_back;
}

Result restore_old_copy(platform::System& sys, const std::string& old_copy, const std::string& target) {
    platform::DirEntry found;
    const std::uint32_t bits = find_file(sys, old_copy, found) ? found.attributes & kept_bits : 0;
    // A read-only target is not replaced; the old file's bit comes back below.
    if (bits & attr::read_only) sys.set_attributes(old_copy, bits & ~attr::read_only);
    Result r = sys.rename_file(old_copy, target);
    if (r == code::access_denied && sys.file_exists(target)) {
        sys.set_attributes(target, 0);
        r = sys.rename_file(old_copy, target);
    }
    if (r != code::ok) {
        if (bits & attr::read_only) sys.set_attributes(old_copy, bits);
        return r;
    }
    // Two names of one file: a system may leave both after the rename.
    if (sys.file_exists(old_copy)) {
        r = sys.delete_file(old_copy);
        if (r != code::ok) return r;
    }
    if (bits & attr::read_only) return sys.set_attributes(target, bits);
    return code::ok;
}

bool finish_cut_run(platform::System& sys, const std::vector<std::string>& targets, const common::Wait& wait) {
    struct Found {
        std::string target, new_file, old_copy;  // as spelt on the disk; empty when absent
    };
    std::vector<Found> found;
    std::vector<std::string> seen;
    bool new_waits = false;
    std::string cwd;
    sys.get_current_directory(cwd);
    for (const std::string& t : targets) {
        const std::string canonical = platform::winpath::canonical(t, cwd);
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
        seen.push_back(canonical);
        Found f{t, {}, {}};
        platform::DirEntry e;
        if (find_file(sys, old_copy_name(t), e)) {
            f.old_copy = folder_of(t) + e.name;
            // The target is spelt as its old file was.
            f.target = f.old_copy.substr(0, f.old_copy.size() - old_copy_suffix.size());
        }
        if (find_file(sys, staged_name(t), e)) {
            f.new_file = folder_of(t) + e.name;
            new_waits = true;
        }
        if (!f.old_copy.empty() || !f.new_file.empty()) found.push_back(f);
    }
    bool clear = true;
    for (const Found& f : found) {
        if (f.old_copy.empty()) continue;
        if (new_waits || !sys.file_exists(f.target)) {
            // Kept when it cannot go back: it is the only old file there is.
            if (common::with_patience([&] { return restore_old_copy(sys, f.old_copy, f.target); }, wait) != code::ok)
                clear = false;
        } else if (delete_patiently(sys, f.old_copy, wait) != code::ok) {
            clear = false;
        }
    }
    // New files wait until every old file is back: the next run finds them again.
    if (!clear) return false;
    for (const Found& f : found)
        if (!f.new_file.empty() && delete_patiently(sys, f.new_file, wait) != code::ok) clear = false;
    return clear;
}

Result list_leftovers(platform::System& sys, char drive, std::vector<Leftover>& out) {
    out.clear();
    const std::string root{drive, ':'};
    if (Result rc = scan(sys, root, 0, out)) return rc;
    if (Result rc = scan(sys, root + "\\WKORVELTD", max_depth, out)) return rc;
    return scan(sys, root + "\\WSICH-KORVELTD", 0, out);
}

}  // namespace setup
