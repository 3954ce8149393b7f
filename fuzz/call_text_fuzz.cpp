// A page's call text as the bridge reads it: any bytes give a call or one
// sentence, whatever their nesting, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/call_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vm::read_call_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
