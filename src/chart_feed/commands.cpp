// Placeholder bodies until the Interactive Brokers feed is built.
#include "chart_feed/commands.h"

namespace vm {

namespace {
const char* const kUnavailable = "The Interactive Brokers feed is not available in this build.";
}

boost::asio::awaitable<Answer> ib_direct_connect(CommandContext, IbConnectArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_direct_status(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_direct_disconnect(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars(CommandContext, IbBarsArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_ticks(CommandContext, IbContractArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_release(CommandContext, IbReleaseArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars_range(CommandContext, IbBarsRangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars_daily(CommandContext, IbBarsDailyArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars_contfut(CommandContext, SymbolExchangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_depth_probe(CommandContext, SymbolExchangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_doctor_check(CommandContext, IbDoctorArgs) { co_return fail(kUnavailable); }

}  // namespace vm
