#pragma once
// Pass-through to Databento's historical HTTP API.

#include <boost/asio/awaitable.hpp>

#include "core/command_context.h"
#include "databento/command_args.h"
#include "databento/http_client.h"

namespace vm {

boost::asio::awaitable<Answer> databento_fetch(CommandContext ctx, DatabentoFetchArgs args);

// The same with the given limits instead of those from the settings (tests shorten them).
boost::asio::awaitable<Answer> databento_fetch_with(CommandContext ctx, DatabentoFetchArgs args, HttpLimits limits);

}  // namespace vm
