// Windows path arithmetic without touching any file system: the drive, the
// folder chain and the name a path stands for, given the current directory.
// Shared by the simulated machine (which then looks the parts up on the host)
// and the fault decorator (which compares paths however the caller spelt them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/cp1252.h"

namespace platform::winpath {

struct Absolute {
    char drive = 0;                   // upper-case letter
    std::vector<std::string> parts;   // components below the root, as written
};

inline char drive_letter(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
    return 0;
}

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// Splits `rest` at separators into `parts`, folding "." and "..". Empty
// components (a doubled backslash) read as nothing; ".." stops at the root.
inline void append_parts(std::string_view rest, std::vector<std::string>& parts) {
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !is_separator(rest[j])) ++j;
        std::string_view part = rest.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        i = j + 1;
    }
}

// "X:\a\b", "X:a" (relative to the current folder when X is the current
// drive, else to X's root), "\a" (root of the current drive) and "a\b"
// (relative to the current folder). False for an empty path or a colon that
// does not follow a drive letter.
inline bool absolute(std::string_view path, std::string_view current_dir, Absolute& out) {
    out = {};
    if (path.empty()) return false;
    char cur_drive = current_dir.size() >= 2 && current_dir[1] == ':' ? drive_letter(current_dir[0]) : 0;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        out.drive = drive_letter(path[0]);
        if (out.drive == 0) return false;
        rest = path.substr(2);
        if (rest.empty() || !is_separator(rest[0])) {
            if (out.drive == cur_drive) append_parts(current_dir.substr(2), out.parts);
        }
    } else {
        out.drive = cur_drive;
        if (out.drive == 0) return false;
        if (!is_separator(rest[0])) append_parts(current_dir.substr(2), out.parts);
    }
    if (rest.find(':') != std::string_view::npos) return false;
    append_parts(rest, out.parts);
    return true;
}

// "X:\a\b"; the root alone is "X:\".
inline std::string join(const Absolute& a, std::size_t count) {
    std::string s{a.drive, ':', '\\'};
    for (std::size_t i = 0; i < count && i < a.parts.size(); ++i) {
        if (i) s += '\\';
        s += a.parts[i];
    }
    return s;
}
inline std::string join(const Absolute& a) { return join(a, a.parts.size()); }

// One spelling per file: absolute and upper case. Empty when the path is not
// a path at all.
inline std::string canonical(std::string_view path, std::string_view current_dir) {
    Absolute a;
    if (!absolute(path, current_dir, a)) return {};
    return base::cp1252_upper(join(a));
}

// Windows wildcard match on one name, without regard to case: '*' any run,
// '?' one character; "*.*" is everything.
inline bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") pattern = "*";
    std::string p = base::cp1252_upper(pattern), n = base::cp1252_upper(name);
    std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

inline bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace platform::winpath
