#pragma once
// The systems a Rithmic gateway serves, asked for on a connection of its own
// without a login, before the user picks the system to log in to.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "rithmic_live/limits.h"

namespace vm {

struct RthSystemList {
  std::vector<std::string> systems;
  std::vector<bool> aggregated;  // one flag per system, as the gateway gave them
};
// {"systems","aggregated"}.
nlohmann::ordered_json to_ordered_json(const RthSystemList& l);

// The gateway address to ask: blank gives the default gateway; anything else
// must begin with "wss://" after trimming.
Result<std::string> rth_system_list_address(const std::optional<std::string>& url, std::string_view default_url);

// Connects, asks, closes. Each stage its own text.
boost::asio::awaitable<Result<RthSystemList>> rth_fetch_system_list(const AppHandle* app,
                                                                    std::optional<std::string> url, RthLimits limits);

}  // namespace vm
