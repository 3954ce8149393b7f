// Bodies of the ib_ commands.
#include "chart_feed/commands.h"

#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/depth_probe.h"
#include "chart_feed/doctor.h"
#include "chart_feed/history.h"
#include "chart_feed/state.h"
#include "chart_feed/streams.h"

namespace vm {

namespace {
// Answered by the commands that cannot work without feed state. Status, disconnect, release and
// the doctor check have their own answer for that case.
const char* const kUnavailable = "The Interactive Brokers feed is not available in this build.";

// Gives null when the context carries no states, so callers test the result before using it. Each
// coroutine keeps the shared pointer in a local, which holds the state alive across its awaits.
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
  // Missing feed state is not an error here: the caller gets a default-constructed status in the
  // usual JSON shape.
  if (!state) co_return to_json(IbConnectionStatus{});
  co_return to_json(co_await ib_status(*state));
}

boost::asio::awaitable<Answer> ib_direct_disconnect(CommandContext ctx) {
  auto state = feed_state(ctx);
  // With no state there is nothing to disconnect, and the answer is the same null as after a real
  // disconnect, so calling this twice is harmless to the caller.
  if (state) co_await ib_disconnect(*state);
  co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<Answer> ib_bars(CommandContext ctx, IbBarsArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  // There is no failure branch as in ib_ticks: whatever the request returns is serialised, and a
  // snapshot reports trouble in its own status and error fields.
  co_return to_json(co_await ib_bars_request(*state, ctx.app, std::move(args)));
}

boost::asio::awaitable<Answer> ib_ticks(CommandContext ctx, IbContractArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  auto started = co_await ib_ticks_request(*state, ctx.app, std::move(args));
  // Only the error is passed on. A successful start has no data to return, so it answers null.
  if (!started) co_return std::move(started).take_error();
  co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<Answer> ib_release(CommandContext ctx, IbReleaseArgs args) {
  auto state = feed_state(ctx);
  // Releasing without feed state also succeeds with null, as disconnecting does.
  if (state) co_await ib_release_streams(*state, std::move(args));
  co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<Answer> ib_bars_range(CommandContext ctx, IbBarsRangeArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  // The request's result already serves as the answer, so no to_json step is needed. The daily,
  // contfut and depth probe commands below work the same way.
  co_return co_await ib_bars_range_request(*state, std::move(args));
}

boost::asio::awaitable<Answer> ib_bars_daily(CommandContext ctx, IbBarsDailyArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  co_return co_await ib_bars_daily_request(*state, std::move(args));
}

boost::asio::awaitable<Answer> ib_bars_contfut(CommandContext ctx, IbSymbolArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  co_return co_await ib_bars_contfut_request(*state, std::move(args));
}

boost::asio::awaitable<Answer> ib_depth_probe(CommandContext ctx, IbSymbolArgs args) {
  auto state = feed_state(ctx);
  if (!state) co_return fail(kUnavailable);
  co_return co_await ib_depth_probe_request(*state, std::move(args));
}

boost::asio::awaitable<Answer> ib_doctor_check(CommandContext ctx, IbDoctorArgs args) {
  // The doctor leaves the shared connection alone; it takes only the feed's
  // limits, and runs with the production ones when there is no feed state.
  auto state = feed_state(ctx);
  // Copied by value, so the run keeps its own limits and does not refer back to the shared state.
  const IbLimits limits = state ? state->limits : IbLimits{};
  co_return to_json(co_await ib_doctor_run(std::move(args), limits));
}

}  // namespace vm
