// Where a medium may lie. Every file of the medium is read through its whole
// path, folder and name together; a path of the program holds 255
// characters (the setup folder is kept in a short string of that length, and
// Windows without long paths takes 259), so the folder may be as long as
// leaves room for the longest name of a medium file.
#pragma once

#include <cstddef>
#include <string>

namespace setup {

inline constexpr std::size_t medium_path_max = 255;

// The longest name of a file that the setup reads from its medium (package,
// checksum file, documents, sample set), in characters of code page 1252.
std::size_t longest_medium_name();

// The longest medium folder, counted as Windows shows it (without a trailing
// backslash): 255 - 1 - longest_medium_name(), so that folder, backslash and
// any file name together stay within medium_path_max.
std::size_t medium_folder_max();

// The plain message for a medium folder of `folder_length` characters
// (counted as medium_folder_max counts), naming the limit; code page 1252.
std::string medium_folder_message(std::size_t folder_length);

}  // namespace setup
