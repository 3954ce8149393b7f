#pragma once
// Every time limit of the Interactive Brokers feed, in one record. The defaults
// are the production values; tests pass millisecond limits.

#include <chrono>

#include "runtime/limits.h"

namespace vm {

struct IbLimits {
  // Reachability probe before the handshake: catches a host that never answers.
  Duration probe = std::chrono::seconds(3);
  // The API handshake, from the TCP connect to nextValidId.
  Duration handshake = std::chrono::seconds(30);
};

}  // namespace vm
