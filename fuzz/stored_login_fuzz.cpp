// The saved Rithmic login file: any bytes must be opened or refused by the
// sealed envelope, and any text must read as a login record or be refused.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rithmic_live/stored_login.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)vm::parse_stored_login(bytes);
  // A fixed key: the fuzzer can reach the envelope's checks, not past its seal.
  unsigned char raw[vm::LoginKey::kSize];
  for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(i);
  vm::LoginKey key(std::span<const unsigned char, vm::LoginKey::kSize>(raw, sizeof raw));
  (void)vm::open_login_box(key, vm::kLoginBoxTag, std::span<const unsigned char>(data, size));
  return 0;
}
