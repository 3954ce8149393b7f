#pragma once
// Text rules of the live feed's commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::db {

// The replay start in nanoseconds, or the command's sentence when the
// milliseconds lie outside the years -9999 to 9999.
struct ReplayStartCheck {
  std::optional<__int128> nanos;
  std::optional<std::string> error;
};
ReplayStartCheck check_replay_start(std::optional<std::int64_t> ms);

}  // namespace vm::db
