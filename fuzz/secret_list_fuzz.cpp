// The sealed secrets file once its seal is open: any plain bytes must read as
// exactly one list of secrets or be refused, and a list reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "facilities/secret_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vm::SecretBytes plain(data, data + size);
  auto list = vm::decode_secret_list(plain);
  if (list && vm::encode_secret_list(*list) != plain) std::abort();
  return 0;
}
