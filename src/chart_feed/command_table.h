#pragma once
// The ib_ commands: name, where each runs, argument decoder and body.

#include <span>

#include "core/command_entry.h"

namespace vm {

std::span<const CommandEntry> ib_commands();

}  // namespace vm
