// Placeholder bodies until the Rithmic feed is built: every command answers
// that the feed is not available, and the shell hooks do nothing.
#include "rithmic_live/commands.h"

namespace vm {

namespace {
const char* const kUnavailable = "The Rithmic feed is not available in this build.";
}

boost::asio::awaitable<Answer> rth_live_start(CommandContext, RthLiveStartArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_subscribe(CommandContext, RthLiveSubscribeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_status(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_release(CommandContext, OwnerArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_live_stop(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_front_month(CommandContext, SymbolExchangeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_list_systems(CommandContext, RthListSystemsArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_load_ticks(CommandContext, RthHistoryArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> rth_load_time_bars(CommandContext, RthHistoryArgs) { co_return fail(kUnavailable); }
Answer rth_creds_status(CommandContext) { return fail(kUnavailable); }
Answer rth_creds_clear(CommandContext) { return fail(kUnavailable); }

boost::asio::awaitable<std::size_t> rth_release_window_owner(ManagedStates&, std::string) { co_return 0; }
void rth_shutdown_at_exit(ManagedStates&) {}

}  // namespace vm
