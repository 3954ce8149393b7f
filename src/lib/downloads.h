#pragma once
// Where a download of the program's own pages is saved: the user's Downloads
// folder, under the name the page asked for, made safe, and never over a file
// that is already there ("levels.json", then "levels (1).json", ...).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm {

// The page's name as a plain file name: no folders, no control characters,
// no leading dots, at most 200 bytes (the extension kept); "download" when
// nothing is left.
std::string download_file_name(std::string_view suggested);

// Creates an empty file for the download in `folder` (made when missing) under
// the first free name, so that no other writer can take it, and answers its path.
Result<std::filesystem::path> claim_download_path(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace vm
