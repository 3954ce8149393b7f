/*
 * Range-checks an optional replay start and converts it from milliseconds to nanoseconds.
 */
#include "databento_live/text.h"

namespace vm::db {

ReplayStartCheck check_replay_start(std::optional<std::int64_t> ms) {
  ReplayStartCheck out;
  if (!ms) return out;
  std::int64_t secs = *ms / 1000;
  // For -1 ms the division gives 0 and the remainder -1, so the second becomes -1.
  if (*ms % 1000 < 0) secs -= 1;  // rounded down, towards minus infinity
  if (secs < -377705116800 || secs > 253402300799) {
    out.error = "Bad replay start (" + std::to_string(*ms) + " ms): timestamp was not in range";
    return out;
  }
  out.nanos = static_cast<__int128>(*ms) * 1000000;
  return out;
}

}  // namespace vm::db
