#pragma once
// The live streams of the Interactive Brokers feed: streaming one-minute bar
// feeds (`ib_bars`, `vm-bar`), live prices (`ib_ticks`, `vm-tick`) and their
// release (`ib_release`).

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "chart_feed/bar_feed.h"
#include "chart_feed/command_args.h"
#include "chart_feed/contracts.h"
#include "chart_feed/state.h"
#include "core/app_handle.h"
#include "core/command_context.h"

namespace vm {

inline constexpr const char* kVmBarEvent = "vm-bar";
inline constexpr const char* kVmTickEvent = "vm-tick";

// A snapshot of the contract's feed; the first call starts the feed and its
// task, and a feed in error that is old enough is started anew. Never fails:
// every problem is a snapshot in error. `app` receives the feed's events.
boost::asio::awaitable<IbBarsSnapshot> ib_bars_request(ChartFeedState& state, AppHandle* app, IbBarsArgs args);

// Starts the contract's tick stream unless one runs. Fails only without a
// client or with a bad contract month.
boost::asio::awaitable<Status> ib_ticks_request(ChartFeedState& state, AppHandle* app, IbContractArgs args);

// Removes the contract's bar feed and tick stream and stops their tasks.
boost::asio::awaitable<void> ib_release_streams(ChartFeedState& state, IbReleaseArgs args);

}  // namespace vm
