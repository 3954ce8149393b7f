/*
 * Finds packed page files for request paths, unpacks them, and supplies their content types and
 * the policy that lets their scripts run. Files are described by a table whose offsets point into
 * one shared blob. resolve_embedded() returns a pointer into that table, which read_embedded()
 * then uses to decompress the bytes, so the table's file list must outlive the pointer.
 */
#include "lib/embedded_assets.h"

#include <brotli/decode.h>

#include "lib/csp.h"

namespace vm {

namespace {

const EmbeddedFile* find_exact(const EmbeddedTable& table, std::string_view path) {
  for (const auto& f : table.files)
    if (path == f.path) return &f;
  return nullptr;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

const EmbeddedFile* resolve_embedded(const EmbeddedTable& table, std::string_view request_path) {
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  // Table paths are absolute, so "about" is looked up as "/about".
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (const auto* f = find_exact(table, path)) return f;
  if (const auto* f = find_exact(table, path + ".html")) return f;
  std::string dir = path;
  // Avoids a double slash: "/docs/" becomes "/docs/index.html", and "/" becomes "/index.html".
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (const auto* f = find_exact(table, dir + "/index.html")) return f;
  // An unknown path gets the entry page instead of an error.
  return find_exact(table, "/index.html");
}

Result<std::vector<unsigned char>> read_embedded(const EmbeddedTable& table, const EmbeddedFile& file) {
  if (file.offset + file.size > table.blob_size)
    return fail("The page file " + std::string(file.path) + " is damaged.");
  std::vector<unsigned char> out(file.raw_size);
  // Goes in as the room available and comes back as the number of bytes written.
  std::size_t decoded = out.size();
  auto rc = BrotliDecoderDecompress(file.size, table.blob + file.offset, &decoded, out.data());
  // The size is compared as well, since a shorter result would leave zero bytes at the end of
  // `out`.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.raw_size)
    return fail("The page file " + std::string(file.path) + " could not be unpacked.");
  return out;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The dot is part of the comparison, so "app.mjs" does not match ".js". Case counts: "A.PNG"
  // gets the fallback type.
  for (const auto& k : kKinds)
    if (ends_with(path, k.ext)) return k.type;
  return "application/octet-stream";
}

std::string policy_with_script_hashes(std::string_view policy, const EmbeddedTable& table) {
  std::string hashes;
  // Each hash brings a leading space; add_sources() trims the first. With no hashes the policy
  // comes back unchanged.
  for (const auto& f : table.files)
    if (f.script_hash && *f.script_hash) hashes += " 'sha256-" + std::string(f.script_hash) + "'";
  return add_sources(policy, "script-src", hashes);
}

}  // namespace vm
