// Answers from outside read as lossy UTF-8 (the Databento historical bodies,
// the database's text): any bytes give valid UTF-8, and valid UTF-8 is kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text = vm::utf8_lossy(bytes);
  if (!vm::is_valid_utf8(text)) std::abort();
  if (vm::is_valid_utf8(bytes) && text != bytes) std::abort();
  return 0;
}
