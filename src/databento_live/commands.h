#pragma once
// Bodies of the db_live_ commands, as the dispatcher calls them.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <string>

#include "core/command_context.h"
#include "core/owner_subs.h"
#include "databento_live/command_args.h"
#include "runtime/limits.h"

namespace vm {

boost::asio::awaitable<Answer> db_live_start(CommandContext ctx, DbLiveStartArgs args);
boost::asio::awaitable<Answer> db_live_subscribe(CommandContext ctx, DbLiveSubscribeArgs args);
boost::asio::awaitable<Answer> db_live_status(CommandContext ctx);
boost::asio::awaitable<Answer> db_live_release(CommandContext ctx, OwnerArgs args);
boost::asio::awaitable<Answer> db_live_stop(CommandContext ctx);

// Window close: releases `label` as an owner on the Databento feed; answers how many.
boost::asio::awaitable<std::size_t> db_release_window_owner(ManagedStates& states, std::string label);

struct DbLiveState;
// At exit: takes the session out, aborts its task and waits at most `wait` for its end.
boost::asio::awaitable<void> db_live_shutdown(std::shared_ptr<DbLiveState> state, Duration wait);

// Clears `owner` (exactly as given) from the session's subscriptions; 0 when no session is held.
boost::asio::awaitable<std::size_t> db_live_release_owner(DbLiveState& state, std::string owner);

}  // namespace vm
