#pragma once
// The connection-free operations of the Rithmic live feed: symbol checks,
// subscription lookup, trade conversion and routing, trade flushing, the
// client configuration, the standard-error lines and the history window.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/event_sink.h"
#include "core/result.h"
#include "rithmic_live/records.h"
#include "rithmic_live/state.h"

namespace vm {

inline constexpr std::string_view kRthTradesEvent = "vm-rth-trades";

// Symbol and exchange trimmed and upper-cased (Unicode); "No symbol to
// subscribe." / "No exchange for {symbol}." when one ends up empty.
Result<std::pair<std::string, std::string>> check_symbol_exchange(std::string_view symbol, std::string_view exchange);

// Position of the entry for `symbol` (and `exchange` when given and not empty
// after trimming), compared after trimming and upper-casing; none when no entry fits.
std::optional<std::size_t> find_sub(const std::vector<RthSub>& subs, std::string_view symbol,
                                    const std::optional<std::string_view>& exchange);

struct UnsubscribedSub {
  std::string symbol, exchange;
  std::size_t position = 0;
  bool operator==(const UnsubscribedSub&) const = default;
};
// Entries that are neither subscribed nor refused, in list order.
std::vector<UnsubscribedSub> collect_unsubscribed(const std::vector<RthSub>& subs);

// The fields of a LastTrade message the feed uses; absent fields are none.
struct LastTradeFields {
  std::optional<std::string> symbol, exchange;
  std::optional<double> trade_price;
  std::optional<std::int32_t> trade_size;
  std::optional<std::int32_t> aggressor;  // 1 buy, 2 sell
  std::optional<std::int32_t> ssboe, usecs;
  std::optional<std::int32_t> source_ssboe, source_usecs, source_nsecs;
};

// The Trade a LastTrade stands for; none when its price is missing, not
// finite or not above 0, or when it carries no time.
std::optional<Trade> last_trade_to_trade(const LastTradeFields& m);

enum class TradeRoute { unusable, routed, unrouted };
// Routes one LastTrade into its subscription's pending trades and updates
// the status (`lastMsgMs` = now_ms, `unrouted` when nothing matched).
TradeRoute route_last_trade(RthShared& shared, const LastTradeFields& m, std::int64_t now_ms);

// Emits one `vm-rth-trades` batch per subscription with pending trades, in
// list order; a failing emit is ignored. Answers the number of batches.
std::size_t flush_trades(EventSink& events, RthShared& shared);

void set_last_error(RthShared& shared, std::string text);

// --- R|Protocol client configuration -------------------------------------

enum class RthEnvironment { test, demo, live };

struct RthLogin {
  std::string user, password, system_name, url;
};

struct RthClientConfig {
  RthEnvironment environment = RthEnvironment::live;
  std::string gateway_url, alt_gateway_url;
  std::string user, password, system_name;
  std::string app_name, app_version;
};

inline constexpr std::string_view kRthAppName = "Vellamont";
inline constexpr std::string_view kRthAppVersion = "0.2.9";

// Why the client cannot work with a configuration, or none when it can.
std::optional<std::string> rth_config_problem(const RthClientConfig& config);

// The client configuration for a login, or "Rithmic config: {reason}".
Result<RthClientConfig> rth_build_config(const RthLogin& login);

// --- Standard-error lines ---------------------------------------------------

// A wall-clock instant with the local offset from UTC in force at it.
struct LocalTime {
  std::chrono::system_clock::time_point utc;
  std::chrono::seconds offset{0};
};
// The local time of `utc` on this computer.
LocalTime local_time_at(std::chrono::system_clock::time_point utc);

// "Rithmic login ({plant}): unique_user_id {id}, at {time}." or the line
// without an id; {time} = "local (UTC+hh:mm), utc UTC". Without line break.
std::string rth_login_text(std::string_view plant, const std::optional<std::string>& unique_user_id,
                           const LocalTime& now);

struct RthLogoutOutcome {
  enum class Kind { accepted, rithmic_said, no_answer, timed_out };
  Kind kind = Kind::accepted;
  std::string text;  // rithmic_said: the reply's detail; no_answer: the client's error text
};
std::string rth_logout_text(std::string_view plant, const RthLogoutOutcome& outcome);

// Writes `line` and a line break to standard error as one write, so lines of
// two plants never interleave.
void rth_write_diagnostic(std::string_view line);

// --- History window ----------------------------------------------------------

struct HistoryWindow {
  std::int32_t start_s = 0, end_s = 0;
  bool operator==(const HistoryWindow&) const = default;
};
// Whole seconds covering every millisecond from start_ms to end_ms.
Result<HistoryWindow> check_history_window(std::int64_t start_ms, std::int64_t end_ms);

}  // namespace vm
