// Bodies of the ib_ commands.
#include "chart_feed/commands.h"

#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/state.h"

namespace vm {

namespace {
const char* const kUnavailable = "The Interactive Brokers feed is not available in this build.";

std::shared_ptr<ChartFeedState> feed_state(const CommandContext& ctx) {
  return ctx.states ? ctx.states->try_get<ChartFeedState>() : nullptr;
}
}  // namespace

boost::asio::awaitable<Answer> ib_direct_connect(CommandContext ctx, IbConnectArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  co_return co_await ib_connect(*state, std::move(args));
}

boost::asio::awaitable<Answer> ib_direct_status(CommandContext ctx) {
  auto state = feed_state(ctx);
  if (!state) co_return to_json(IbConnectionStatus{});
  co_return to_json(co_await ib_status(*state));
}

boost::asio::awaitable<Answer> ib_direct_disconnect(CommandContext ctx) {
  auto state = feed_state(ctx);
  if (state) co_await ib_disconnect(*state);
  co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<Answer> ib_bars(CommandContext, IbBarsArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_ticks(CommandContext, IbContractArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_release(CommandContext, IbReleaseArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars_range(CommandContext, IbBarsRangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars_daily(CommandContext, IbBarsDailyArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_bars_contfut(CommandContext, SymbolExchangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_depth_probe(CommandContext, SymbolExchangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> ib_doctor_check(CommandContext, IbDoctorArgs) { co_return fail(kUnavailable); }

}  // namespace vm
