#pragma once
// The connection time that TWS or IB Gateway reports in its handshake, e.g.
// "20190820 15:25:04 JST": a local date and time followed by a zone that may be
// an IANA name or an abbreviation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// An instant together with the UTC offset it was reported in.
struct TwsConnectionTime {
  std::int64_t utc_seconds = 0;  // Unix time
  std::int32_t nanos = 0;
  std::int32_t offset_seconds = 0;  // east of UTC is positive
  bool operator==(const TwsConnectionTime&) const = default;
};

// The IANA zone for a zone text: the registered aliases first (start-up's
// table), then the common US and European abbreviations the client knows
// itself, then the text as an IANA name. Nothing when none of them knows it.
std::optional<std::string> resolve_tws_zone(std::string_view zone);

// Parses "yyyymmdd hh:mm:ss ZONE" (one or more blanks between the parts, and
// the zone may itself hold blanks). Nothing when the text or its zone is unknown.
std::optional<TwsConnectionTime> parse_tws_connection_time(std::string_view text);

// "2026-03-02 9:30:05.0 -05:00:00": the local date-time at the offset, the hour
// without leading zero, the nanoseconds with trailing zeros removed (one digit
// stays), then the signed offset as hours, minutes and seconds.
std::string format_connection_time(const TwsConnectionTime& t);

}  // namespace vm
