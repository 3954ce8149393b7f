#include "iqfeed/command_table.h"

#include "iqfeed/command_args.h"
#include "iqfeed/history.h"

namespace vm {

namespace {

constexpr CommandEntry kCommands[] = {
    // Each read may wait 20 s for IQConnect: off the window thread.
    sync_command<decode_iqfeed_history, iqfeed_history>("iqfeed_history", RunsOn::own_thread),
};

}  // namespace

std::span<const CommandEntry> iqfeed_commands() { return kCommands; }

}  // namespace vm
