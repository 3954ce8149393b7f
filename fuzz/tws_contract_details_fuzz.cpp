// Contract details (the longest TWS message): any fields at any server version
// must decode or be refused with a sentence, never read past the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chart_feed/tws_contract_details.h"
#include "fuzz_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int version = 100 + data[0] % 88;  // 100 .. 187
  (void)vm::decode_contract_data(fuzz_tws_fields(data, size), version);
  return 0;
}
