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
// path). Otherwise nothing changes.
#pragma once

#include <functional>
#include <string>

namespace setup::app {

// The folder of a module path: "\\?\UNC\s\sh\x\SETUP.EXE" -> "\\s\sh\x",
// "\\?\M:\x\SETUP.EXE" -> "M:\x", "M:\SETUP.EXE" -> "M:\". Empty when the
// path has no folder.
std::wstring module_folder(const std::wstring& module_path);

// The folder to read the medium from: `current` when `has_package(current)`,
// else the folder of `module_path` when it has the package, else `current`.
std::wstring medium_folder(const std::wstring& current, const std::wstring& module_path,
                           const std::function<bool(const std::wstring&)>& has_package);

// Applies the rule to the running process; true when it changed the
// current directory.
bool enter_medium_folder();

}  // namespace setup::app
