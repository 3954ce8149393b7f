#pragma once
// The gateway address a Rithmic login names, taken apart before anything
// connects: "wss://host[:port][/path]".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rithmic_live/client_error.h"

namespace vm {

// The parts of a "wss://host[:port][/path]" address.
struct WssAddress {
  std::string host;
  std::uint16_t port = 443;
  std::string target = "/";
  bool operator==(const WssAddress&) const = default;
};
// Refuses anything but a wss:// address with a host (invalid-argument errors).
struct WssAddressResult {
  std::optional<WssAddress> address;
  std::optional<RthClientError> error;
};
WssAddressResult parse_wss_address(std::string_view url);

}  // namespace vm
