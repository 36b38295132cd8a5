#include "tools/tool_io.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/cp1252.h"
#include "platform/host.h"
#include "tools/progress.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tools {

namespace code = platform::code;

namespace {

void append_escape(std::string& to, unsigned value) {
    static const char hex[] = "0123456789ABCDEF";
    to += "\\x";
    to += hex[(value >> 4) & 15];
    to += hex[value & 15];
}

// Length of the well-formed UTF-8 sequence at `s[at]` and its code point; 0
// when the bytes there are no UTF-8 (overlong forms and surrogates included).
std::size_t utf8_sequence(std::string_view s, std::size_t at, char32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char c = b(0);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// The paths the user gave this command: the library's form and the form shown.
struct GivenPath {
    std::string system;  // code page 1252, no trailing backslash but at a root
    std::string typed;   // UTF-8, as given, no trailing separator but at a root
};
std::vector<GivenPath> given;
bool verbose = false;

std::string without_trailing_separators(std::string s, bool (*sep)(char)) {
    while (s.size() > 1 && sep(s.back()) && !(s.size() == 3 && s[1] == ':')) s.pop_back();
    return s;
}

#ifndef _WIN32
// Characters that end a path inside a message: a file name of the simulated
// machine never holds them.
bool ends_path(char c) {
    return c == ' ' || c == '"' || c == '\'' || c == ')' || c == '(' || c == ',' || c == ';' || c == ':' ||
           static_cast<unsigned char>(c) < 0x20;
}

// How long the rest of a path is at `s[at]`: backslashes and the characters
// of file names, up to the first character that ends a path.
std::size_t path_tail(std::string_view s, std::size_t at) {
    std::size_t end = at;
    while (end < s.size() && !ends_path(s[end])) ++end;
    return end - at;
}

bool host_drive_at(std::string_view s, std::size_t at) {
    return at + 2 < s.size() && (s[at] == 'Z' || s[at] == 'z') && s[at + 1] == ':' && s[at + 2] == '\\' &&
           (at == 0 || !std::isalnum(static_cast<unsigned char>(s[at - 1])));
}
#endif

// The longest given path that `system` starts with, whole names only, or
// nullptr. `ends` says which characters may follow it besides a backslash.
const GivenPath* given_prefix(std::string_view system, std::size_t& length, bool (*ends)(char)) {
    const GivenPath* best = nullptr;
    for (const auto& g : given) {
        const std::string& p = g.system;
        if (system.size() < p.size() || system.compare(0, p.size(), p) != 0) continue;
        if (system.size() != p.size() && system[p.size()] != '\\' && p.back() != '\\' && !(ends && ends(system[p.size()])))
            continue;
        if (!best || p.size() > best->system.size()) best = &g;
    }
    length = best ? best->system.size() : 0;
    return best;
}

// A whole path of the library (code page 1252) in the form shown, UTF-8.
std::string show_path(std::string_view system) {
    std::size_t length = 0;
    std::string shown_form;
    if (const GivenPath* g = given_prefix(system, length, nullptr)) {
        std::string tail = base::cp1252_to_utf8(system.substr(length));
#ifndef _WIN32
        std::replace(tail.begin(), tail.end(), '\\', '/');
        if ((g->typed.empty() || g->typed.back() == '/') && !tail.empty() && tail.front() == '/') tail.erase(0, 1);
#endif
        shown_form = g->typed + tail;
        if (shown_form.empty()) shown_form = ".";
    } else {
        shown_form = base::cp1252_to_utf8(system);
#ifndef _WIN32
        if (shown_form.size() >= 3 && (shown_form[0] == 'Z' || shown_form[0] == 'z') && shown_form[1] == ':' &&
            shown_form[2] == '\\') {
            shown_form.erase(0, 2);
            std::replace(shown_form.begin(), shown_form.end(), '\\', '/');
        }
#endif
    }
    if (verbose && shown_form != base::cp1252_to_utf8(system)) shown_form += " [" + base::cp1252_to_utf8(system) + "]";
    return shown_form;
}

}  // namespace

std::string printable(std::string_view utf8, bool keep_line_feeds) {
    std::string to;
    to.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8_sequence(utf8, at, cp);
        if (n == 0) {
            append_escape(to, static_cast<unsigned char>(utf8[at]));
            ++at;
            continue;
        }
        if ((cp < 0x20 && !(cp == '\n' && keep_line_feeds)) || (cp >= 0x7F && cp <= 0x9F)) {
            append_escape(to, static_cast<unsigned>(cp));
        } else {
            to.append(utf8.substr(at, n));
        }
        at += n;
    }
    return to;
}

void write_stream(std::FILE* stream, std::string_view utf8) {
#ifdef _WIN32
    HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
        std::fflush(stream);
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
        for (std::size_t at = 0; at < wide.size();) {
            DWORD done = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            if (!WriteConsoleW(h, wide.data() + at, chunk, &done, nullptr) || done == 0) break;
            at += done;
        }
        return;
    }
#endif
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

void out(std::string_view utf8) {
    Progress::clear_line();
    write_stream(stdout, printable(utf8, true));
}

void err(std::string_view utf8) {
    Progress::clear_line();
    std::fflush(stdout);
    write_stream(stderr, printable(utf8, true));
}

std::string u8(std::string_view cp1252) { return printable(base::cp1252_to_utf8(cp1252)); }

void start_command() {
    given.clear();
    Progress::clear_line();
}

void set_verbose(bool on) { verbose = on; }

bool to_system(const std::string& typed, std::string& path) {
    if (!platform::host_path(typed, path)) {
        err("korvelt-tool: Pfad '" + typed + "' ist in Codepage 1252 nicht darstellbar\n");
        return false;
    }
    GivenPath g;
    g.system = without_trailing_separators(path, [](char c) { return c == '\\'; });
#ifdef _WIN32
    g.typed = without_trailing_separators(typed, [](char c) { return c == '/' || c == '\\'; });
#else
    g.typed = typed.empty() ? "." : without_trailing_separators(typed, [](char c) { return c == '/'; });
    // Its folder as well, so that a file beside it (the catalogue of a set
    // given by its data file) is shown in the same spelling. A bare name
    // lies in the working folder, shown as nothing before the name.
    const std::size_t system_cut = g.system.rfind('\\');
    if (g.typed != "/" && system_cut != std::string::npos && system_cut > 2) {
        const std::size_t typed_cut = g.typed.rfind('/');
        GivenPath folder;
        folder.system = g.system.substr(0, system_cut);
        folder.typed = typed_cut == std::string::npos ? std::string() : typed_cut == 0 ? "/" : g.typed.substr(0, typed_cut);
        given.push_back(std::move(folder));
    }
#endif
    given.push_back(std::move(g));
    return true;
}

std::string shown(std::string_view system_path) { return printable(show_path(system_path)); }

std::string shown_message(std::string_view cp1252) {
#ifdef _WIN32
    return u8(cp1252);
#else
    std::string to;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < cp1252.size();) {
        std::size_t length = 0;
        const bool starts = (at == 0 || !std::isalnum(static_cast<unsigned char>(cp1252[at - 1]))) &&
                            given_prefix(cp1252.substr(at), length, ends_path) != nullptr;
        std::size_t end = 0;
        if (starts) {
            end = at + length;
        } else if (host_drive_at(cp1252, at)) {
            end = at + 3;
        } else {
            ++at;
            continue;
        }
        end += path_tail(cp1252, end);
        to += base::cp1252_to_utf8(cp1252.substr(copied, at - copied));
        to += show_path(cp1252.substr(at, end - at));
        copied = at = end;
    }
    to += base::cp1252_to_utf8(cp1252.substr(copied));
    return printable(to);
#endif
}

platform::Result make_folders(platform::System& sys, const std::string& path) {
    // Past the root: "X:\", "\", a drive-relative "X:" or nothing.
    std::size_t root = 0;
    if (path.size() >= 2 && path[1] == ':') root = path.size() >= 3 && path[2] == '\\' ? 3 : 2;
    else if (!path.empty() && path[0] == '\\') root = 1;
    for (std::size_t at = path.find('\\', root);; at = path.find('\\', at + 1)) {
        if (at == root) continue;
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        std::vector<platform::DirEntry> found;
        if (sys.find_files(part, platform::attr::directory | platform::attr::hidden | platform::attr::system, found) !=
                code::ok ||
            found.empty()) {
            if (platform::Result r = sys.create_directory(part); r != code::ok) return r;
        }
        if (at == std::string::npos) return code::ok;
    }
}

}  // namespace tools
