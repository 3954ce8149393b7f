// Bodies of the rth_ commands. Those whose feed parts are not built yet
// answer that the feed is not available, and the shell hooks do nothing.
#include "rithmic_live/commands.h"

#include "rithmic_live/history_plant.h"
#include "rithmic_live/state.h"
#include "rithmic_live/status.h"
#include "rithmic_live/stored_login.h"
#include "rithmic_live/system_list.h"
#include "core/trade_records.h"

namespace vm {

namespace {
const char* const kUnavailable = "The Rithmic feed is not available in this build.";
}

boost::asio::awaitable<Answer> rth_live_start(CommandContext, RthLiveStartArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_subscribe(CommandContext, RthLiveSubscribeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_status(CommandContext ctx) {
  auto state = ctx.states ? ctx.states->try_get<RthLiveState>() : nullptr;
  if (!state) co_return live_status_answer(rth_empty_status());
  auto guard = co_await state->lock.lock();
  RthLiveStatus status =
      state->session ? rth_status_snapshot(*state->session->shared, state->session->task) : rth_empty_status();
  guard.unlock();
  co_return live_status_answer(status);
}
boost::asio::awaitable<Answer> rth_live_release(CommandContext, OwnerArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_stop(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_front_month(CommandContext, SymbolExchangeArgs) { co_return fail(kUnavailable); }

boost::asio::awaitable<Answer> rth_list_systems(CommandContext ctx, RthListSystemsArgs args) {
  auto state = ctx.states ? ctx.states->try_get<RthLiveState>() : nullptr;
  // Only the limits are read; the command never touches the live session.
  const RthLimits limits = state ? state->limits : RthLimits{};
  auto list = co_await rth_fetch_system_list(ctx.app, std::move(args.url), limits);
  if (!list) co_return std::move(list).take_error();
  // The names come from the gateway: a text that is not UTF-8 cannot be
  // answered, and the writer's reason is the command's error.
  nlohmann::ordered_json answer = to_ordered_json(*list);
  if (auto text = json_text(answer); !text) co_return std::move(text).take_error();
  co_return answer;
}

boost::asio::awaitable<Answer> rth_load_ticks(CommandContext ctx, RthHistoryArgs args) {
  co_return co_await rth_history_ticks(std::move(ctx), std::move(args));
}

boost::asio::awaitable<Answer> rth_load_time_bars(CommandContext ctx, RthHistoryArgs args) {
  co_return co_await rth_history_bars(std::move(ctx), std::move(args));
}

Answer rth_creds_status(CommandContext ctx) {
  return nlohmann::json(to_ordered_json(stored_login_status(login_place(ctx))));
}

Answer rth_creds_clear(CommandContext ctx) {
  auto st = clear_stored_login(login_place(ctx));
  if (!st) return std::move(st).take_error();
  return nlohmann::json(nullptr);
}

boost::asio::awaitable<std::size_t> rth_release_window_owner(ManagedStates&, std::string) { co_return 0; }
void rth_shutdown_at_exit(ManagedStates&) {}

}  // namespace vm
