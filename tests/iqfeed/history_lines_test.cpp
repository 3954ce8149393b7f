// Reading IQConnect's answer lines, without a socket.

#include "iqfeed/history_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace vm {
namespace {

using Kind = HistoryLine::Kind;
// Milliseconds since the Unix epoch: 1704153600 s for midnight plus 34260 s for 09:31, times 1000.
constexpr std::int64_t k0931 = 1704187860000;  // 2024-01-02 09:31:00 UTC

// The row decides both the kind and, for bars, the contents. A time or price that cannot be read
// loses the whole bar, while an unreadable volume only becomes 0.
TEST(IqfeedLines, ReadsBarsInBothLayoutsAndSkipsWhatItCannotRead) {
  struct Case {
    const char* what;
    std::string line;
    Kind kind;
    // Stays at its default in rows that expect no bar, and the loop does not compare it there.
    IqfeedBar bar = {};
  };
  // The line gives high, low, open, close, a number the bar does not keep, then the volume; the
  // bar holds open, high, low, close. So "10.25,9.00,9.50,10.00,9999,250" must come back as 9.5,
  // 10.25, 9.0, 10.0, 250, and a reader that mixed up the fields would fail here.
  const IqfeedBar bar0931{k0931, 9.5, 10.25, 9.0, 10.0, 250};
  const Case cases[] = {
      {"plain layout", "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,9999,250,x", Kind::bar, bar0931},
      {"protocol 6.2 layout with LH", "TP,LH,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,9999,250,17,", Kind::bar,
       bar0931},
      {"blanks around the line and the time", "  TP, 2024-01-02 09:31:00 ,10.25,9.00,9.50,10.00,1,250,  ", Kind::bar,
       bar0931},
      {"bad volume is 0",
       "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,1,x,",
       Kind::bar,
       {k0931, 9.5, 10.25, 9.0, 10.0, 0}},
      {"volume nan is 0",
       "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,1,NaN,",
       Kind::bar,
       {k0931, 9.5, 10.25, 9.0, 10.0, 0}},
      {"bad close gives no bar", "TP,2024-01-02 09:31:00,10.25,9.00,9.50,x,1,250,", Kind::skip},
      {"fractional seconds give no bar", "TP,2024-01-02 09:31:00.000,10.25,9.00,9.50,10.00,1,250,", Kind::skip},
      {"trailing text after the time", "TP,2024-01-02 09:31:00Z,10.25,9.00,9.50,10.00,1,250,", Kind::skip},
      {"no such day", "TP,2024-02-30 09:31:00,10.25,9.00,9.50,10.00,1,250,", Kind::skip},
      {"a price with a blank", "TP,2024-01-02 09:31:00, 10.25,9.00,9.50,10.00,1,250,", Kind::skip},
      {"a hexadecimal price", "TP,2024-01-02 09:31:00,0x1A,9.00,9.50,10.00,1,250,", Kind::skip},
      {"seven fields", "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,1", Kind::skip},
      {"LH layout one field short", "TP,LH,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,1", Kind::skip},
      {"only blanks", "   \t ", Kind::skip},
      {"empty", "", Kind::skip},
      {"the protocol answer", "S,CURRENT PROTOCOL,6.2,", Kind::skip},
      {"just E", "E", Kind::skip},
      {"end marker with the request id", "TP,!ENDMSG!,", Kind::end},
      {"end marker alone", "!ENDMSG!", Kind::end},
      {"no data with the request id", "TP,E,!NO_DATA!,", Kind::end},
      {"no data as the last field", "TP,E,!NO_DATA!", Kind::end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryLine got = read_history_line(c.line);
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == Kind::bar) {
      EXPECT_EQ(got.bar, c.bar);
    }
  }
}

// Blanks around the line are removed but a trailing comma stays, as does the request id, so the
// text shows what arrived. The UTF-8 row is different: its line does not look like an error, still
// fails, and gets a fixed text instead of its own bytes.
TEST(IqfeedLines, ErrorLinesFailWithTheTrimmedLine) {
  struct Case {
    std::string line, error;
  };
  const Case cases[] = {
      {"E,Invalid symbol.,", "IQFeed error: E,Invalid symbol.,"},
      // Without the request id, no data is an error like any other.
      {"E,!NO_DATA!,", "IQFeed error: E,!NO_DATA!,"},
      {" E,!NO_DATA! ", "IQFeed error: E,!NO_DATA!"},
      {"E,", "IQFeed error: E,"},
      {"  TP,E,Invalid symbol., ", "IQFeed error: TP,E,Invalid symbol.,"},
      {"TP,E,!SYNTAX_ERROR!,", "IQFeed error: TP,E,!SYNTAX_ERROR!,"},
      // "!NO_DATA!" means no data only as the message itself.
      {"E,Invalid symbol !NO_DATA!,", "IQFeed error: E,Invalid symbol !NO_DATA!,"},
      {"TP,E,,!NO_DATA!,", "IQFeed error: TP,E,,!NO_DATA!,"},
      {"TP,E,!NO_DATA!x,", "IQFeed error: TP,E,!NO_DATA!x,"},
      {"ok \xFF", "IQFeed sent a line that is not valid UTF-8."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    HistoryLine got = read_history_line(c.line);
    EXPECT_EQ(got.kind, Kind::fail);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(IqfeedLines, DecimalsAreStrict) {
  const double inf = INFINITY;
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // A number too large for a double becomes infinity and one too small becomes 0; neither counts
  // as unreadable. The whole text must be used up, so a blank, a comma or a second sign gives no
  // value.
  const Case cases[] = {
      {"10.25", 10.25},      {"-3", -3.0},           {"+1.5e2", 150.0},     {"1.", 1.0},
      {".5", 0.5},           {"2E-1", 0.2},          {"inf", inf},          {"-Infinity", -inf},
      {"1e999", inf},        {"1e-999", 0.0},        {"", std::nullopt},    {".", std::nullopt},
      {"1e", std::nullopt},  {" 1", std::nullopt},   {"1 ", std::nullopt},  {"0x10", std::nullopt},
      {"1,5", std::nullopt}, {"infx", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal(c.text), c.value);
  }
  // NaN is not equal to itself, so it cannot be a row in the table above and needs its own check.
  auto nan = parse_decimal("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

// Covers a leap day, and a time one second before the epoch, which must give -1000 and not an
// error.
TEST(IqfeedLines, DateTimesAreUtc) {
  EXPECT_EQ(parse_utc_datetime_ms("2024-01-02 09:31:00"), k0931);
  EXPECT_EQ(parse_utc_datetime_ms("2024-02-29 23:59:59"), 1709251199000);
  EXPECT_EQ(parse_utc_datetime_ms("1969-12-31 23:59:59"), -1000);
  // In order: no leap day in 2023, hour 24, a T instead of the blank, no seconds, a two-digit
  // year, month 13.
  for (const char* bad : {"2023-02-29 00:00:00", "2024-01-02 24:00:00", "2024-01-02T09:31:00", "2024-01-02 09:31",
                          "24-01-02 09:31:00", "2024-13-01 00:00:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_utc_datetime_ms(bad), std::nullopt);
  }
}

// Only a line feed completes a line. "TP,a" and "b\r" yield nothing; the third chunk then
// completes "TP,ab" without its carriage return, "second" and an empty line, and leaves "thi"
// waiting for "rd".
TEST(IqfeedLines, SplitterHandlesSplitArrivalsAndAMissingLastLineFeed) {
  LineSplitter s;
  std::vector<std::string> lines;
  for (std::string_view chunk : {"TP,a", "b\r", "\nsecond\n\r\nthi", "rd"}) {
    s.feed(chunk);
    while (auto line = s.next()) lines.push_back(*line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"TP,ab", "second", ""}));
  // rest() hands over the unfinished text and forgets it, so asking again gives nothing.
  EXPECT_EQ(s.rest(), "third");
  EXPECT_EQ(s.rest(), std::nullopt);
}

// JSON has no NaN or infinity. Comparing the dumped text also pins the key order, which is not
// alphabetical, and the volume being written as a floating-point number.
TEST(IqfeedLines, BarsJsonWritesNonFiniteAsNull) {
  std::vector<IqfeedBar> bars{{k0931, 9.5, 10.25, 9.0, 10.0, 250}, {k0931 + 60000, NAN, INFINITY, -INFINITY, 1.0, 0}};
  auto j = bars_to_json(bars);
  EXPECT_EQ(j.dump(), R"([{"time":1704187860000,"open":9.5,"high":10.25,"low":9.0,"close":10.0,"volume":250.0},)"
                      R"({"time":1704187920000,"open":null,"high":null,"low":null,"close":1.0,"volume":0.0}])");
}

}  // namespace
}  // namespace vm
