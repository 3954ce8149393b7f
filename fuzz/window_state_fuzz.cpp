// The window-state file: any text must read as window records or be refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto states = vm::parse_window_states(std::string_view(reinterpret_cast<const char*>(data), size));
  if (states) (void)vm::parse_window_states(vm::serialize_window_states(*states));
  return 0;
}
