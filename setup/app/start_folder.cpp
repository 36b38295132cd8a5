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
                           const std::function<bool(const std::wstring&)>& has_package) {
    if (has_package(current)) return current;
    const std::wstring own = module_folder(module_path);
    if (!own.empty() && has_package(own)) return own;
    return current;
}

bool enter_medium_folder() {
    std::vector<wchar_t> buf(32768);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    const std::wstring current = n > 0 && n < buf.size() ? std::wstring(buf.data(), n) : std::wstring();
    n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    const std::wstring module = n > 0 && n < buf.size() ? std::wstring(buf.data(), n) : std::wstring();
    const std::wstring folder = medium_folder(current, module, [](const std::wstring& f) {
        if (f.empty()) return false;
        const DWORD a = GetFileAttributesW((with_backslash(f) + package_catalogue).c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    });
    if (folder == current) return false;
    return SetCurrentDirectoryW(folder.c_str()) != 0;
}

}  // namespace setup::app
