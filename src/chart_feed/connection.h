#pragma once
// The application's one TWS connection: connect, status, disconnect, and the
// way every other command takes the shared client.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "chart_feed/command_args.h"
#include "chart_feed/state.h"
#include "core/command_context.h"

namespace vm {

inline constexpr const char* kIbNotConnected = "Not connected to IB Gateway. Connect first, then try again.";

struct IbConnectionStatus {
  bool connected = false;
  std::optional<int> server_version;
  std::optional<std::string> connection_time;  // the text form of format_connection_time
  std::vector<std::string> feeds, tickers;
};

// {connected, server_version, connection_time, feeds, tickers} in this order:
// the one record with snake_case keys.
nlohmann::ordered_json to_json(const IbConnectionStatus& s);

// From a held client: its is-connected answer, version and connection time;
// `feeds` and `tickers` empty.
IbConnectionStatus ib_connection_status_from_client(const TwsClient& client);

// A new reference to the held client (or none), taken under the `client` lock
// and released at once. It does not ask whether the connection is up.
boost::asio::awaitable<std::optional<HeldIbClient>> shared_ib_client(ChartFeedState& state);

// Whether no `ib_direct_disconnect` has run since `held` was stored. Commands
// that register a feed or stream on a client they took check this under the
// registry lock, so that a disconnect that already emptied the registry does
// not find the old client's stream filed there afterwards.
bool ib_client_is_current(const ChartFeedState& state, const HeldIbClient& held);

boost::asio::awaitable<Answer> ib_connect(ChartFeedState& state, IbConnectArgs args);
boost::asio::awaitable<IbConnectionStatus> ib_status(ChartFeedState& state);
boost::asio::awaitable<void> ib_disconnect(ChartFeedState& state);
// At exit: the same, then waits (at most `wait`) for every stream task to end.
boost::asio::awaitable<void> ib_shutdown(std::shared_ptr<ChartFeedState> state, Duration wait);

}  // namespace vm
