#pragma once
// The db_live_ commands: name, where each runs, argument decoder and body.

#include <span>

#include "core/command_entry.h"

namespace vm {

std::span<const CommandEntry> databento_live_commands();

}  // namespace vm
