// The sealed secrets file once its seal is open: any plain bytes must read as
// exactly one list of secrets or be refused, and a list written again reads
// back as itself (the bytes may differ: a list the program did not write may
// hold its names in another order).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "facilities/secret_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vm::SecretBytes plain(data, data + size);
  auto list = vm::decode_secret_list(plain);
  if (list && vm::decode_secret_list(vm::encode_secret_list(*list)) != list) std::abort();
  return 0;
}
