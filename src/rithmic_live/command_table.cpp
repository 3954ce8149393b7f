#include "rithmic_live/command_table.h"

#include "rithmic_live/command_args.h"
#include "rithmic_live/commands.h"

namespace vm {

namespace {

constexpr CommandEntry kCommands[] = {
    task_command<decode_rth_live_start, rth_live_start>("rth_live_start"),
    task_command<decode_rth_live_subscribe, rth_live_subscribe>("rth_live_subscribe"),
    task_command<rth_live_status>("rth_live_status"),
    task_command<decode_owner_args, rth_live_release>("rth_live_release"),
    task_command<rth_live_stop>("rth_live_stop"),
    task_command<decode_rth_symbol, rth_front_month>("rth_front_month"),
    task_command<decode_rth_list_systems, rth_list_systems>("rth_list_systems"),
    task_command<decode_rth_history, rth_load_ticks>("rth_load_ticks"),
    task_command<decode_rth_history, rth_load_time_bars>("rth_load_time_bars"),
    // The saved login may sit in the keyring, whose calls block.
    sync_command<rth_creds_status>("rth_creds_status", RunsOn::own_thread),
    sync_command<rth_creds_clear>("rth_creds_clear", RunsOn::own_thread),
};

}  // namespace

std::span<const CommandEntry> rithmic_commands() { return kCommands; }

}  // namespace vm
