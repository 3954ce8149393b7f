#pragma once
// The Databento historical pass-through: name, where each runs, argument decoder and body.

#include <span>

#include "core/command_entry.h"

namespace vm {

std::span<const CommandEntry> databento_commands();

}  // namespace vm
