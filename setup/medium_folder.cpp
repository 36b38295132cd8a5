#include "setup/medium_folder.h"

#include <algorithm>

#include "base/cp1252.h"
#include "setup/package/medium_seal.h"

namespace setup {

std::size_t longest_medium_name() {
    std::size_t longest = package::seal_file.size();
    for (const auto& name : package::medium_files()) longest = std::max(longest, name.size());
    return longest;
}

std::size_t medium_folder_max() { return medium_path_max - 1 - longest_medium_name(); }

std::string medium_folder_message(std::size_t folder_length) {
    return base::utf8_literal("Der Ordner des Installationsmediums ist ") + std::to_string(folder_length) +
           base::utf8_literal(" Zeichen lang; höchstens ") + std::to_string(medium_folder_max()) +
           base::utf8_literal(
               " Zeichen sind möglich. Bitte kopieren Sie das Medium in einen kürzeren Ordner (z.B. C:\\KORVELT) "
               "und starten Sie SETUP.EXE dort.");
}

}  // namespace setup
