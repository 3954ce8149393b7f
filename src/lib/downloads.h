#pragma once
// Where a download of the program's own pages is saved: the user's Downloads
// folder, under the name the page asked for, made safe, and never over a file
// that is already there ("levels.json", then "levels (1).json", ...). While it
// comes it is written under a temporary name beside that, and it takes its
// name only once complete: a crash or a failed download leaves no partial
// file under the name the user looks for.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm {

// The page's name as a plain file name: no folders, no control characters,
// no leading dots, at most 200 bytes (the extension kept); "download" when
// nothing is left.
std::string download_file_name(std::string_view suggested);

// Creates the empty file a download is written to: in `folder` (made when
// missing), under a temporary name of its own ("levels.json.part-XXXXXX") that
// no other writer can take. Answers its path.
Result<std::filesystem::path> start_download_file(const std::filesystem::path& folder, std::string_view suggested);

// The download written to `partial` is complete: it takes the first free name
// for `suggested` in its folder, never over a file that is there, and that
// path is answered. When it cannot, the partial file is removed.
Result<std::filesystem::path> finish_download_file(const std::filesystem::path& partial, std::string_view suggested);

}  // namespace vm
