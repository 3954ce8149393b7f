// Placeholder bodies until the Databento live feed is built.
#include "databento_live/commands.h"

namespace vm {

namespace {
const char* const kUnavailable = "The Databento live feed is not available in this build.";
}

boost::asio::awaitable<Answer> db_live_start(CommandContext, DbLiveStartArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> db_live_subscribe(CommandContext, DbLiveSubscribeArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> db_live_status(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> db_live_release(CommandContext, OwnerArgs) { co_return fail(kUnavailable); }
boost::asio::awaitable<Answer> db_live_stop(CommandContext) { co_return fail(kUnavailable); }
boost::asio::awaitable<std::size_t> db_release_window_owner(ManagedStates&, std::string) { co_return 0; }

}  // namespace vm
