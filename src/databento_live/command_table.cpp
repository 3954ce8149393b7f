/*
 * Binds each db_live_ command name to its body and, for commands with arguments, to the decoder
 * that runs first.
 */
#include "databento_live/command_table.h"

#include "databento_live/command_args.h"
#include "databento_live/commands.h"

namespace vm {

namespace {

constexpr CommandEntry kCommands[] = {
    task_command<decode_db_live_start, db_live_start>("db_live_start"),
    task_command<decode_db_live_subscribe, db_live_subscribe>("db_live_subscribe"),
    task_command<db_live_status>("db_live_status"),
    task_command<decode_owner_args, db_live_release>("db_live_release"),
    task_command<db_live_stop>("db_live_stop"),
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const CommandEntry> databento_live_commands() { return kCommands; }

}  // namespace vm
