// Contract details (the longest TWS message): any fields at any server version
// must decode or be refused with a sentence, never read past the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chart_feed/tws_contract_details.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int version = 100 + data[0] % 88;  // 100 .. 187
  vm::TwsFields fields;
  std::string field;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(static_cast<char>(data[i]));
    }
  }
  fields.push_back(field);
  (void)vm::decode_contract_data(fields, version);
  return 0;
}
