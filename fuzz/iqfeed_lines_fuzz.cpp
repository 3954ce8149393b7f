// IQFeed history lines: any text must classify as a bar, an end, an error or junk.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "iqfeed/history_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vm::read_history_line(text);
  (void)vm::parse_decimal(text);
  (void)vm::parse_utc_datetime_ms(text);
  return 0;
}
