/*
 * Binds each ib_ command name to its coroutine body, with a decoder in front when the command
 * takes arguments. The struct a decoder yields must be the one its body accepts.
 */
#include "chart_feed/command_table.h"

#include "chart_feed/command_args.h"
#include "chart_feed/commands.h"

namespace vm {

namespace {

constexpr CommandEntry kCommands[] = {
    task_command<decode_ib_connect, ib_direct_connect>("ib_direct_connect"),
    task_command<ib_direct_status>("ib_direct_status"),
    task_command<ib_direct_disconnect>("ib_direct_disconnect"),
    task_command<decode_ib_bars, ib_bars>("ib_bars"),
    task_command<decode_ib_contract, ib_ticks>("ib_ticks"),
    task_command<decode_ib_release, ib_release>("ib_release"),
    task_command<decode_ib_bars_range, ib_bars_range>("ib_bars_range"),
    task_command<decode_ib_bars_daily, ib_bars_daily>("ib_bars_daily"),
    task_command<decode_ib_symbol, ib_bars_contfut>("ib_bars_contfut"),
    task_command<decode_ib_symbol, ib_depth_probe>("ib_depth_probe"),
    task_command<decode_ib_doctor, ib_doctor_check>("ib_doctor_check"),
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const CommandEntry> ib_commands() { return kCommands; }

}  // namespace vm
