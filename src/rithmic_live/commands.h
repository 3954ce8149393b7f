#pragma once
// Bodies of the rth_ commands, as the dispatcher calls them.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>

#include "core/command_context.h"
#include "core/owner_subs.h"
#include "rithmic_live/command_args.h"

namespace vm {

boost::asio::awaitable<Answer> rth_live_start(CommandContext ctx, RthLiveStartArgs args);
boost::asio::awaitable<Answer> rth_live_subscribe(CommandContext ctx, RthLiveSubscribeArgs args);
boost::asio::awaitable<Answer> rth_live_status(CommandContext ctx);
boost::asio::awaitable<Answer> rth_live_release(CommandContext ctx, OwnerArgs args);
boost::asio::awaitable<Answer> rth_live_stop(CommandContext ctx);
boost::asio::awaitable<Answer> rth_front_month(CommandContext ctx, RthSymbolArgs args);
boost::asio::awaitable<Answer> rth_list_systems(CommandContext ctx, RthListSystemsArgs args);
boost::asio::awaitable<Answer> rth_load_ticks(CommandContext ctx, RthHistoryArgs args);
boost::asio::awaitable<Answer> rth_load_time_bars(CommandContext ctx, RthHistoryArgs args);
// The saved login: the keyring behind it may block, so these run off the window thread.
Answer rth_creds_status(const CommandContext& ctx);
Answer rth_creds_clear(const CommandContext& ctx);

// Window close: releases `label` as an owner on the Rithmic feed; answers how many.
boost::asio::awaitable<std::size_t> rth_release_window_owner(ManagedStates& states, std::string label);
// Exit: stops the live session on `ex`, bounded (blocks the calling thread at most 2.5 s).
void rth_shutdown_at_exit(ManagedStates& states, const boost::asio::any_io_executor& ex);

}  // namespace vm
