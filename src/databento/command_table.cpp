/*
 * Binds the command's name to its decoder and body at compile time; the returned span views static
 * storage.
 */
#include "databento/command_table.h"

#include "databento/command_args.h"
#include "databento/fetch.h"

namespace vm {

namespace {

constexpr CommandEntry kCommands[] = {
    task_command<decode_databento_fetch, databento_fetch>("databento_fetch"),
};

}  // namespace

std::span<const CommandEntry> databento_commands() { return kCommands; }

}  // namespace vm
