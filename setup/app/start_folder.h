// Where SETUP.EXE finds its medium when Windows starts it elevated.
//
// The manifest asks for an administrator, so Windows starts the program in
// the administrator's logon session. Drive letters that the user mapped to
// network shares belong to the user's own session and are not seen there.
// For a program on such a letter Windows starts the elevated process by the
// share's path (\\server\share\...), which GetModuleFileNameW then answers,
// and the current directory it hands over may name the unseen letter, so
// the process gets another one (the system folder).
//
// The setup reads its medium from the current directory. So, before the
// first window: when the current directory holds no package but the
// program's own folder does, the program's folder becomes the current
// directory, in the form Windows gave it (a share's path stays a share's
// path). Should Windows name the program by a letter this session cannot
// see, the letter's share is taken from the user's record of persistent
// connections (HKEY_CURRENT_USER\Network\<letter>, value RemotePath; the
// elevated process of an administrator in approval mode has the same user
// hive). Otherwise nothing changes.
#pragma once

#include <functional>
#include <string>

namespace setup::app {

// The folder of a module path: "\\?\UNC\s\sh\x\SETUP.EXE" -> "\\s\sh\x",
// "\\?\M:\x\SETUP.EXE" -> "M:\x", "M:\SETUP.EXE" -> "M:\". Empty when the
// path has no folder.
std::wstring module_folder(const std::wstring& module_path);

// The folder to read the medium from: `current` when `has_package(current)`,
// else the folder of `module_path` when it has the package, else that
// folder with its drive letter replaced by `share_of(letter)` (when that
// answers a path) when it has the package, else `current`.
std::wstring medium_folder(const std::wstring& current, const std::wstring& module_path,
                           const std::function<bool(const std::wstring&)>& has_package,
                           const std::function<std::wstring(wchar_t)>& share_of);

// The share a drive letter is persistently mapped to for this user, from
// HKEY_CURRENT_USER\Network\<letter>\RemotePath; empty when none.
std::wstring persistent_share_of(wchar_t letter);

// The folder holds a package catalogue (d_vaskD.000).
bool holds_package(const std::wstring& folder);

// Applies the rule to the running process; true when it changed the
// current directory.
bool enter_medium_folder();

}  // namespace setup::app
