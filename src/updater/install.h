#pragma once
// Replaces the program file with new bytes: written to a temporary file beside
// it (same folder, so the rename cannot cross file systems), flushed, given the
// program's permissions, then renamed over it in one step. The running process
// keeps its old file; the next start runs the new one. On any failure the
// temporary file is removed and the program file is untouched.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace vm {

Status replace_program_file(const std::filesystem::path& program, std::string_view bytes);

}  // namespace vm
