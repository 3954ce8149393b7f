#pragma once
// The argument of iqfeed_history: one request record.

#include <cstdint>
#include <string>

#include "core/command_args.h"

namespace vm {

struct IqfeedRequest {
  std::string symbol;
  std::uint32_t interval_seconds = 0;
  std::uint32_t days = 0;
};
struct IqfeedHistoryArgs {
  IqfeedRequest req;
};

// `req` is an object {symbol, intervalSeconds, days} (other keys ignored, a
// key given twice refused) or an array of these three values in this order.
// Every error of the record names it as "struct IqfeedRequest".
Result<IqfeedHistoryArgs> decode_iqfeed_history(const ArgReader& r);

}  // namespace vm
