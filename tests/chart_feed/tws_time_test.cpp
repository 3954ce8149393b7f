/*
 * Checks how the connection time text of TWS becomes UTC seconds plus an offset, and how such a
 * time is printed for the status. The parser finds a zone through registered aliases first, then
 * through built-in abbreviations and IANA names. The alias registry is shared state, so the
 * fixture rebuilds it around each test. Expected instants come from unix_of, which does its own
 * calendar arithmetic.
 */
#include "chart_feed/tws_time.h"

#include <gtest/gtest.h>

#include "core/tz_aliases.h"

namespace vm {
namespace {

class TwsTime : public ::testing::Test {
 protected:
  // Clearing first keeps an alias registered elsewhere from leaking in; TearDown clears again
  // because tests here register or remove aliases themselves.
  void SetUp() override {
    clear_tz_aliases_for_tests();
    for (const auto& a : startup_tz_aliases()) register_tz_alias(a.abbreviation, a.zone);
  }
  void TearDown() override { clear_tz_aliases_for_tests(); }
};

std::int64_t unix_of(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  // Days from civil (proleptic Gregorian), small and independent of the code under test.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Years are counted from March, so a leap day falls at the end. January becomes month 10 and
  // starts at day (153 * 10 + 2) / 5 = 306. For later months -3 wraps in unsigned arithmetic and
  // still gives March as 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves day 0 to the epoch: 1970-01-01 has era 4 and doe 135080, and 4 * 146097 + 135080
  // is exactly 719468.
  std::int64_t days = era * 146097LL + static_cast<std::int64_t>(doe) - 719468;
  return days * 86400 + hh * 3600 + mm * 60 + ss;
}

TEST_F(TwsTime, ParsesWithRegisteredClientAndIanaZones) {
  struct Case {
    const char* text;
    std::int64_t utc;
    std::int32_t offset;
  } cases[] = {
      // start-up aliases
      {"20190820 15:25:04 JST", unix_of(2019, 8, 20, 6, 25, 4), 9 * 3600},
      {"20260115 10:00:00 AEDT", unix_of(2026, 1, 14, 23, 0, 0), 11 * 3600},
      {"20260115 10:00:00 AEST", unix_of(2026, 1, 15, 0, 0, 0), 10 * 3600},  // Brisbane keeps no summer time
      {"20260715 10:00:00 NZST", unix_of(2026, 7, 14, 22, 0, 0), 12 * 3600},
      // the client's own US and European abbreviations
      {"20260302 09:30:05 EST", unix_of(2026, 3, 2, 14, 30, 5), -5 * 3600},
      {"20260702 09:30:05 EDT", unix_of(2026, 7, 2, 13, 30, 5), -4 * 3600},
      {"20260102 08:00:00 CST", unix_of(2026, 1, 2, 14, 0, 0), -6 * 3600},
      {"20260702 08:00:00 PDT", unix_of(2026, 7, 2, 15, 0, 0), -7 * 3600},
      {"20260102 12:00:00 CET", unix_of(2026, 1, 2, 11, 0, 0), 3600},
      {"20260702 12:00:00 CEST", unix_of(2026, 7, 2, 10, 0, 0), 2 * 3600},
      {"20260702 12:00:00 BST", unix_of(2026, 7, 2, 11, 0, 0), 3600},
      {"20260102 12:00:00 GMT", unix_of(2026, 1, 2, 12, 0, 0), 0},
      {"20260102 12:00:00 EET", unix_of(2026, 1, 2, 10, 0, 0), 2 * 3600},
      // IANA names as newer gateways print them
      {"20260702 09:30:00 US/Eastern", unix_of(2026, 7, 2, 13, 30, 0), -4 * 3600},
      {"20260102 09:30:00 Europe/Zurich", unix_of(2026, 1, 2, 8, 30, 0), 3600},
      // extra blanks between the parts
      {"  20260102  09:30:00   America/Chicago ", unix_of(2026, 1, 2, 15, 30, 0), -6 * 3600},
  };
  for (const auto& c : cases) {
    auto t = parse_tws_connection_time(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->utc_seconds, c.utc) << c.text;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
  }
}

TEST_F(TwsTime, RegistryTakesPrecedenceAndUnknownZonesGiveNothing) {
  // Sydney is at +11 hours in January, so the expected offset cannot come from the built-in EST of
  // -5 hours.
  register_tz_alias("EST", "Australia/Sydney");  // a registration wins over the built-in table
  auto t = parse_tws_connection_time("20260115 10:00:00 EST");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->offset_seconds, 11 * 3600);
  // Besides unknown or absent zones, these break the form (a seven-digit date, dashes in the time)
  // or the calendar (month 13, 30 February, hour 25).
  for (const char* bad :
       {"20260115 10:00:00 XYZT", "20260115 10:00:00 IST", "20260115 10:00:00", "2026011 10:00:00 JST",
        "20261315 10:00:00 JST", "20260230 10:00:00 JST", "20260115 25:00:00 JST", "20260115 10-00-00 JST", ""})
    EXPECT_FALSE(parse_tws_connection_time(bad)) << bad;
}

TEST_F(TwsTime, WithoutStartupAliasesTheirAbbreviationsAreUnknown) {
  clear_tz_aliases_for_tests();
  EXPECT_FALSE(parse_tws_connection_time("20190820 15:25:04 JST"));
  EXPECT_TRUE(parse_tws_connection_time("20190820 15:25:04 EDT"));
}

// The middle field is nanoseconds, printed without trailing zeros but with at least one digit:
// 120000000 gives .12 and 0 gives .0. The offset is applied before the date is printed, so
// 03:00:00 less 3:30:07 falls on the previous day, and in the last case in the previous year.
TEST(ConnectionTimeText, TheStatusForm) {
  struct Case {
    TwsConnectionTime t;
    const char* text;
  } cases[] = {
      {{unix_of(2026, 3, 2, 14, 30, 5), 0, -5 * 3600}, "2026-03-02 9:30:05.0 -05:00:00"},
      {{unix_of(2019, 8, 20, 6, 25, 4), 0, 9 * 3600}, "2019-08-20 15:25:04.0 +09:00:00"},
      {{unix_of(2026, 1, 1, 0, 0, 0), 120000000, 0}, "2026-01-01 0:00:00.12 +00:00:00"},
      {{unix_of(2026, 1, 1, 23, 59, 59), 1, 5 * 3600 + 45 * 60}, "2026-01-02 5:44:59.000000001 +05:45:00"},
      {{unix_of(2026, 1, 1, 3, 0, 0), 0, -(3 * 3600 + 30 * 60 + 7)}, "2025-12-31 23:29:53.0 -03:30:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_connection_time(c.t), c.text);
}

}  // namespace
}  // namespace vm
