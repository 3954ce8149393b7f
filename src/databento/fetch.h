#pragma once
// Pass-through to Databento's historical HTTP API.

#include <boost/asio/awaitable.hpp>

#include "core/command_context.h"
#include "databento/command_args.h"

namespace vm {

boost::asio::awaitable<Answer> databento_fetch(CommandContext ctx, DatabentoFetchArgs args);

}  // namespace vm
