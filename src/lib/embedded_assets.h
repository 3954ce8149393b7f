#pragma once
// The page files compiled into the program: lookup with the page fallbacks,
// Brotli decompression and content types.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vm {

struct EmbeddedFile {
  const char* path;  // absolute, e.g. "/index.html"
  std::size_t offset;
  std::size_t size;         // packed bytes in the blob
  std::size_t raw_size;     // bytes after decompression
  const char* script_hash;  // base64 SHA-256 for scripts, "" otherwise
};

struct EmbeddedTable {
  std::span<const EmbeddedFile> files;
  const unsigned char* blob = nullptr;
  std::size_t blob_size = 0;
};

// The table generated from the built front end (linked into the program only).
EmbeddedTable embedded_frontend();

// The file a request path resolves to: the path itself (query and fragment
// ignored), then with ".html" appended, then with "/index.html" appended, and
// finally "/index.html". Null only when the table has no entry page.
const EmbeddedFile* resolve_embedded(const EmbeddedTable& table, std::string_view request_path);

// Decompressed bytes of a file.
Result<std::vector<unsigned char>> read_embedded(const EmbeddedTable& table, const EmbeddedFile& file);

// Content type by extension of the path.
std::string_view content_type_for(std::string_view path);

// The production policy with every script hash added to script-src.
std::string policy_with_script_hashes(std::string_view policy, const EmbeddedTable& table);

}  // namespace vm
