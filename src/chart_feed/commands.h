/*
 * Declares the coroutines that serve the ib_ commands; each takes its context, and its arguments
 * where it has some, by value and yields one Answer.
 */
#pragma once
// Bodies of the ib_ commands, as the dispatcher calls them.

#include <boost/asio/awaitable.hpp>

#include "chart_feed/command_args.h"
#include "core/command_context.h"

namespace vm {

// By-value parameters are kept in the coroutine's own frame. A reference could dangle once the
// body suspends and the caller's temporaries are gone.
boost::asio::awaitable<Answer> ib_direct_connect(CommandContext ctx, IbConnectArgs args);
boost::asio::awaitable<Answer> ib_direct_status(CommandContext ctx);
boost::asio::awaitable<Answer> ib_direct_disconnect(CommandContext ctx);
boost::asio::awaitable<Answer> ib_bars(CommandContext ctx, IbBarsArgs args);
boost::asio::awaitable<Answer> ib_ticks(CommandContext ctx, IbContractArgs args);
boost::asio::awaitable<Answer> ib_release(CommandContext ctx, IbReleaseArgs args);
boost::asio::awaitable<Answer> ib_bars_range(CommandContext ctx, IbBarsRangeArgs args);
boost::asio::awaitable<Answer> ib_bars_daily(CommandContext ctx, IbBarsDailyArgs args);
boost::asio::awaitable<Answer> ib_bars_contfut(CommandContext ctx, IbSymbolArgs args);
boost::asio::awaitable<Answer> ib_depth_probe(CommandContext ctx, IbSymbolArgs args);
boost::asio::awaitable<Answer> ib_doctor_check(CommandContext ctx, IbDoctorArgs args);

}  // namespace vm
