#pragma once
// Bodies of the db_live_ commands, as the dispatcher calls them.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>

#include "core/command_context.h"
#include "core/owner_subs.h"
#include "databento_live/command_args.h"

namespace vm {

boost::asio::awaitable<Answer> db_live_start(CommandContext ctx, DbLiveStartArgs args);
boost::asio::awaitable<Answer> db_live_subscribe(CommandContext ctx, DbLiveSubscribeArgs args);
boost::asio::awaitable<Answer> db_live_status(CommandContext ctx);
boost::asio::awaitable<Answer> db_live_release(CommandContext ctx, OwnerArgs args);
boost::asio::awaitable<Answer> db_live_stop(CommandContext ctx);

// Window close: releases `label` as an owner on the Databento feed; answers how many.
boost::asio::awaitable<std::size_t> db_release_window_owner(ManagedStates& states, std::string label);

struct DbLiveState;
// Clears `owner` (exactly as given) from the session's subscriptions; 0 when no session is held.
boost::asio::awaitable<std::size_t> db_live_release_owner(DbLiveState& state, std::string owner);

}  // namespace vm
