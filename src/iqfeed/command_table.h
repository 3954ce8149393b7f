#pragma once
// The IQFeed history command: name, where each runs, argument decoder and body.

#include <span>

#include "core/command_entry.h"

namespace vm {

std::span<const CommandEntry> iqfeed_commands();

}  // namespace vm
