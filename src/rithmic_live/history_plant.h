#pragma once
// Tick and one-minute bar history from the Rithmic history plant. History is
// only served while a live session runs: the session's login opens one
// history-plant connection on first use, the session's RthHistoryCache keeps
// it for every later request, and the requests of one session run one after
// the other, at least `history_gap` apart.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/command_context.h"
#include "core/result.h"
#include "rithmic_live/command_args.h"
#include "rithmic_live/rprotocol_client.h"
#include "rithmic_live/state.h"
#include "runtime/async_mutex.h"
#include "runtime/deadline.h"

namespace vm {

// Setting: a PEM file of certificates to trust for the gateways besides the
// system's store (empty: the system's store alone).
inline constexpr std::string_view kRthCaFileSetting = "rithmicCaFile";

// The transport of the feed's connections: the trusted extra certificates
// from the settings and the client limits.
RpTransport rth_transport(const AppHandle* app, const RthLimits& limits);

// The running session's login and its history cache.
struct RthSessionConfig {
  std::string user, password, system_name, url;
  std::shared_ptr<RthHistoryCache> history;
};

// "No running Rithmic session." when none is held or its task has finished.
boost::asio::awaitable<Result<RthSessionConfig>> rth_running_session_config(RthLiveState& state);

// Takes the session's request lock, then sleeps until `gap` has passed since
// the previous request finished. The caller holds the lock for its whole
// request and stores the finishing time before it lets go.
boost::asio::awaitable<AsyncMutex::Guard> rth_history_pace(RthHistoryCache& cache, Duration gap);

// The cached logged-in history connection, or a new one (connected, logged
// in, announced on standard error, cached). A login that is accepted after a
// stop took the session out is closed again: "No running Rithmic session.".
boost::asio::awaitable<Result<std::shared_ptr<RthPlant>>> rth_history_login(const RthSessionConfig& config,
                                                                            RthLiveState& state,
                                                                            const RthLimits& limits,
                                                                            const RpTransport& transport);

// The replies of a replay, or its error text. A failure of a reconnect kind
// drops `used` from the cache (and closes it).
boost::asio::awaitable<Result<std::vector<rp::Message>>> rth_history_request(Timed<RthPlant::Replies> outcome,
                                                                             RthHistoryCache& cache,
                                                                             const std::shared_ptr<RthPlant>& used);

// The outcome of a logout request under its limit: no reply in time,
// the client's failure, the plant's refusal, or acceptance.
RthLogoutOutcome rth_logout_outcome(const Timed<RthPlant::Reply>& result);

// The history part of a session's shutdown: takes the cached connection out
// (waiting for a history login in progress), logs it out within `wait`,
// writes the "Rithmic logout (history): ..." line and closes it. None when no
// connection was cached (and nothing is written).
boost::asio::awaitable<std::optional<RthLogoutOutcome>> rth_history_logout(RthHistoryCache& cache, Duration wait);

// Remembers the detail of the first reply that carries an error.
void first_reply_error(std::optional<std::string>& slot, const rp::Message& reply);

// One one-minute bar of `rth_load_time_bars`.
struct RthTimeBar {
  std::int64_t time = 0;  // the bar's start, ms since 1970-01-01 UTC
  double open = 0, high = 0, low = 0, close = 0;
  std::uint64_t volume = 0, bid_volume = 0, ask_volume = 0;
  bool operator==(const RthTimeBar&) const = default;
};
// {"time","open","high","low","close","volume","bidVolume","askVolume"}.
nlohmann::ordered_json to_ordered_json(const RthTimeBar& b);

// The trade of a tick-replay reply; none for a reply that is not a usable row.
std::optional<Trade> tick_reply_to_trade(const rp::Message& reply);
// The bar of a time-bar-replay reply; none for a reply that is not a usable bar.
std::optional<RthTimeBar> bar_reply_to_bar(const rp::Message& reply);

// The bodies of `rth_load_ticks` and `rth_load_time_bars`.
boost::asio::awaitable<Answer> rth_history_ticks(CommandContext ctx, RthHistoryArgs args);
boost::asio::awaitable<Answer> rth_history_bars(CommandContext ctx, RthHistoryArgs args);

}  // namespace vm
