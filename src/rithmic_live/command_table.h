#pragma once
// The rth_ commands: name, where each runs, argument decoder and body.

#include <span>

#include "core/command_entry.h"

namespace vm {

std::span<const CommandEntry> rithmic_commands();

}  // namespace vm
