#pragma once
// Text rules of the live feed's commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::db {

// Without white space (Unicode White_Space) at both ends.
std::string trim_space(std::string_view s);
// Full Unicode upper-case mapping (e.g. "ß" becomes "SS").
std::string to_upper_full(std::string_view s);

// The replay start in nanoseconds, or the command's sentence when the
// milliseconds lie outside the years -9999 to 9999.
struct ReplayStartCheck {
  std::optional<__int128> nanos;
  std::optional<std::string> error;
};
ReplayStartCheck check_replay_start(std::optional<std::int64_t> ms);

}  // namespace vm::db
