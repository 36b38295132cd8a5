#include "setup/app/start_folder.h"

#include <windows.h>

#include <vector>

namespace setup::app {

namespace {

// The package's catalogue names a medium folder.
constexpr const wchar_t* package_catalogue = L"d_vaskD.000";

std::wstring with_backslash(const std::wstring& folder) {
    return !folder.empty() && folder.back() == L'\\' ? folder : folder + L'\\';
}

}  // namespace

std::wstring module_folder(const std::wstring& module_path) {
    std::wstring p = module_path;
    // The long-path forms Windows may answer, back to the plain ones the
    // program's paths use.
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) p = L"\\\\" + p.substr(8);
    else if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
    const std::size_t last = p.find_last_of(L"\\/");
    if (last == std::wstring::npos) return {};
    std::wstring folder = p.substr(0, last);
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // a root keeps its backslash
    return folder;
}

std::wstring medium_folder(const std::wstring& current, const std::wstring& module_path,
                           const std::function<bool(const std::wstring&)>& has_package,
                           const std::function<std::wstring(wchar_t)>& share_of) {
    if (has_package(current)) return current;
    const std::wstring own = module_folder(module_path);
    if (own.empty()) return current;
    if (has_package(own)) return own;
    if (own.size() >= 2 && own[1] == L':') {
        std::wstring share = share_of(own[0]);
        while (!share.empty() && share.back() == L'\\') share.pop_back();
        if (!share.empty()) {
            const std::wstring rest = own.size() > 3 ? own.substr(2) : std::wstring();  // "\folder" or nothing
            const std::wstring there = rest.empty() ? share + L'\\' : share + rest;
            if (has_package(there)) return there;
        }
    }
    return current;
}

std::wstring persistent_share_of(wchar_t letter) {
    const wchar_t key[] = {L'N', L'e', L't', L'w', L'o', L'r', L'k', L'\\', letter, 0};
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    std::vector<wchar_t> buf(1024, 0);
    DWORD size = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
    DWORD type = 0;
    const LONG r = RegQueryValueExW(k, L"RemotePath", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::wstring value(buf.data(), size / sizeof(wchar_t));
    while (!value.empty() && value.back() == 0) value.pop_back();
    return value;
}

bool holds_package(const std::wstring& folder) {
    if (folder.empty()) return false;
    const DWORD a = GetFileAttributesW((with_backslash(folder) + package_catalogue).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool enter_medium_folder() {
    std::vector<wchar_t> buf(32768);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    const std::wstring current = n > 0 && n < buf.size() ? std::wstring(buf.data(), n) : std::wstring();
    n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    const std::wstring module = n > 0 && n < buf.size() ? std::wstring(buf.data(), n) : std::wstring();
    const std::wstring folder = medium_folder(current, module, holds_package, persistent_share_of);
    if (folder == current) return false;
    return SetCurrentDirectoryW(folder.c_str()) != 0;
}

}  // namespace setup::app
