#include "setup/staging.h"

namespace setup {

namespace {

namespace code = platform::code;
using platform::Result;

// The program folder's tree is shallow; this only stops a loop of links.
constexpr int max_depth = 8;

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

Result scan(platform::System& sys, const std::string& folder, int depth, std::vector<Leftover>& out) {
    constexpr std::uint32_t mask = platform::attr::directory | platform::attr::hidden | platform::attr::system |
                                   platform::attr::read_only | platform::attr::archive;
    std::vector<platform::DirEntry> found;
    const Result r = sys.find_files(folder + "\\*", mask, found);
    if (r == code::file_not_found || r == code::path_not_found || r == code::no_more_files) return code::ok;
    if (r != code::ok) return r;
    for (const auto& e : found) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = folder + "\\" + e.name;
        if (e.attributes & platform::attr::directory) {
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

Result list_leftovers(platform::System& sys, char drive, std::vector<Leftover>& out) {
    out.clear();
    const std::string root{drive, ':'};
    if (Result r = scan(sys, root, 0, out)) return r;
    if (Result r = scan(sys, root + "\\WKORVELTD", max_depth, out)) return r;
    return scan(sys, root + "\\WSICH-KORVELTD", 0, out);
}

bool remove_temporary(platform::System& sys, const std::string& path, const std::function<void()>& pause) {
    for (int attempt = 0;; ++attempt) {
        const Result r = sys.delete_file(path);
        if (r == code::ok || r == code::file_not_found || r == code::path_not_found) return true;
        // An old program file copied from a CD-ROM kept its read-only bit.
        if (r == code::access_denied) sys.set_attributes(path, 0);
        if (attempt == 2) return false;
        if (pause) pause();
    }
}

Result restore_old_copy(platform::System& sys, const std::string& old_copy, const std::string& target) {
    std::vector<platform::DirEntry> found;
    std::uint32_t bits = 0;
    if (sys.find_files(old_copy, platform::attr::hidden | platform::attr::system, found) == code::ok &&
        found.size() == 1)
        bits = found[0].attributes & (platform::attr::read_only | platform::attr::hidden | platform::attr::system);
    // A read-only target is not replaced; the old file's bit comes back below.
    if (bits & platform::attr::read_only) sys.set_attributes(old_copy, bits & ~platform::attr::read_only);
    Result r = sys.rename_file(old_copy, target);
    if (r == code::access_denied && sys.file_exists(target)) {
        sys.set_attributes(target, 0);
        r = sys.rename_file(old_copy, target);
    }
    if (r != code::ok) {
        if (bits & platform::attr::read_only) sys.set_attributes(old_copy, bits);
        return r;
    }
    // Two names of one file: a system may leave both after the rename.
    if (sys.file_exists(old_copy)) {
        r = sys.delete_file(old_copy);
        if (r != code::ok) return r;
    }
    if (bits & platform::attr::read_only) return sys.set_attributes(target, bits);
    return code::ok;
}

bool clear_leftovers(platform::System& sys, char drive, const std::function<void()>& pause) {
    std::vector<Leftover> found;
    if (list_leftovers(sys, drive, found) != code::ok) return false;
    bool stopped_before_all_replaced = false;
    for (const auto& l : found)
        if (!l.old_copy) stopped_before_all_replaced = true;
    bool clear = true;
    for (const auto& l : found) {
        if (!l.old_copy) continue;
        if (stopped_before_all_replaced || !sys.file_exists(l.target)) {
            // Kept when it cannot go back: it is the only old file there is.
            if (restore_old_copy(sys, l.path, l.target) != code::ok) clear = false;
        } else if (!remove_temporary(sys, l.path, pause)) {
            clear = false;
        }
    }
    for (const auto& l : found)
        if (!l.old_copy && !remove_temporary(sys, l.path, pause)) clear = false;
    return clear;
}

}  // namespace setup
