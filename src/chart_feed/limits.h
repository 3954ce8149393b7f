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
  // A streaming bar request that has not answered anything yet: the gateway
  // may take minutes to assemble a month of minute bars.
  Duration bars_first_item = std::chrono::seconds(600);
  // Silence between items once the stream has answered: the gateway updates
  // the current bar every few seconds, so a minute means the stream is gone.
  Duration bars_between_items = std::chrono::seconds(60);
  // A feed in error is asked again by the next poll once it is this old.
  Duration bars_restart_after = std::chrono::seconds(30);
  // The continuous-futures head-timestamp and daily history requests, each.
  Duration contfut_head = std::chrono::seconds(60);
  Duration contfut_history = std::chrono::seconds(60);
  // The depth probe's three requests (head timestamp, daily history,
  // contract details), each counted from its own start.
  Duration depth_head = std::chrono::seconds(60);
  Duration depth_history = std::chrono::seconds(60);
  Duration depth_details = std::chrono::seconds(60);
  // The connection doctor: its plain TCP probe of each port (resolution
  // included), its API handshake, and its one small history request.
  Duration doctor_tcp = std::chrono::milliseconds(1500);
  Duration doctor_handshake = std::chrono::seconds(4);
  Duration doctor_bar_check = std::chrono::seconds(8);
};

}  // namespace vm
