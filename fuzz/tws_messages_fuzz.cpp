// The other TWS messages the client reads: historical data and its updates,
// head timestamps, ticks, errors, the server's hello and its connection time.
// Any fields at any server version must decode or be refused with a sentence.
#include <cstddef>
#include <cstdint>

#include "chart_feed/tws_codec.h"
#include "chart_feed/tws_requests.h"
#include "chart_feed/tws_time.h"
#include "fuzz_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int version = 100 + data[0] % 88;  // 100 .. 187
  const vm::TwsFields fields = fuzz_tws_fields(data, size);
  (void)vm::decode_historical_data(fields);
  (void)vm::decode_historical_data_update(fields);
  (void)vm::decode_head_timestamp(fields);
  (void)vm::decode_tick_price(fields);
  (void)vm::decode_tick_size(fields);
  (void)vm::decode_tws_error(fields, version);
  (void)vm::tws_request_id_of(fields, version);
  if (auto hello = vm::parse_tws_server_hello(fields)) (void)vm::parse_tws_connection_time(hello->connection_time);
  for (const auto& f : fields) {
    (void)vm::parse_tws_connection_time(f);
    (void)vm::parse_tws_head_time(f);
  }
  return 0;
}
