#pragma once
// IQFeed history from the local IQConnect lookup port.

#include "core/command_context.h"
#include "iqfeed/command_args.h"

namespace vm {

// Runs on the calling thread; bounded by the client's own time limits.
Answer iqfeed_history(const CommandContext& ctx, IqfeedHistoryArgs args);

}  // namespace vm
