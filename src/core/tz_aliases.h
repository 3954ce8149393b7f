#pragma once
// Time-zone abbreviations that TWS or IB Gateway may report in its connection
// time, mapped to IANA zones. Start-up registers the base table; the TWS client
// reads the registry.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vm {

struct TzAlias {
  std::string_view abbreviation;
  std::string_view zone;
};

// The ten aliases start-up registers, in registration order.
std::span<const TzAlias> startup_tz_aliases();

// Process-wide registry (thread-safe). A later registration of the same
// abbreviation replaces the earlier one.
void register_tz_alias(std::string_view abbreviation, std::string_view zone);
std::optional<std::string> lookup_tz_alias(std::string_view abbreviation);
void clear_tz_aliases_for_tests();

}  // namespace vm
