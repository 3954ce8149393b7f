#pragma once
// The blocking IQConnect lookup-port client: one connection, one interval
// history request by days, the answer read line by line.

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "core/result.h"
#include "iqfeed/command_args.h"
#include "iqfeed/history_lines.h"

namespace vm {

struct IqfeedLimits {
  // IQConnect's lookup port on this machine.
  std::uint16_t port = 9100;
  // Bounds each single wait for more data.
  std::chrono::milliseconds read_timeout = std::chrono::seconds(20);
  // Bounds the whole exchange from the connect to the last line.
  std::chrono::milliseconds exchange = std::chrono::seconds(120);
};

// The limits with the port taken from the "iqfeedPort" setting (9100 when it
// is absent or not a port number).
IqfeedLimits iqfeed_limits_from(const nlohmann::json& settings);

// The two request lines, each ending in CR LF.
std::string iqfeed_request_lines(const IqfeedRequest& req);

// Blocks for the whole exchange. Refuses a symbol that would change the
// request line before connecting.
Result<std::vector<IqfeedBar>> iqfeed_fetch_history(const IqfeedRequest& req, const IqfeedLimits& limits = {});

}  // namespace vm
