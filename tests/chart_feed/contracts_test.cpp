/*
 * Table-driven checks of the conversions between typed futures data and the texts that go to and
 * from the gateway and the chart. Contract months and bar times are parsed from text, symbols and
 * months are joined into feed keys, contracts are laid out as wire fields, and history rows become
 * bars with a millisecond time that are then written as JSON. The two row builders fill in the
 * same plain prices, so a test varies just the time or the volume. The tests share no mutable
 * state.
 */
#include "chart_feed/contracts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace vm {
namespace {

// NaN compares unequal to itself, so a field that should hold it is checked with std::isnan, not
// EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ContractMonthParse, Table) {
  struct Case {
    const char* text;
    std::optional<ContractMonth> want;
    const char* error;
  } cases[] = {
      {" 202609 ", ContractMonth{2026, 9}, nullptr},
      {"000001", ContractMonth{0, 1}, nullptr},
      {"999912", ContractMonth{9999, 12}, nullptr},
      {"202600", std::nullopt, "Invalid contract month '202600': month must be 01-12."},
      {"202613", std::nullopt, "Invalid contract month '202613': month must be 01-12."},
      {"2026-9", std::nullopt, "Invalid contract month '2026-9': expected YYYYMM, e.g. 202609."},
      {"20269", std::nullopt, "Invalid contract month '20269': expected YYYYMM, e.g. 202609."},
      {"2026091", std::nullopt, "Invalid contract month '2026091': expected YYYYMM, e.g. 202609."},
      {"ABCDEF", std::nullopt, "Invalid contract month 'ABCDEF': expected YYYYMM, e.g. 202609."},
      {"", std::nullopt, "Invalid contract month '': expected YYYYMM, e.g. 202609."},
      // the message quotes the text as passed in, blanks and all
      {" 2026-09", std::nullopt, "Invalid contract month ' 2026-09': expected YYYYMM, e.g. 202609."},
  };
  // The ok() checks have to be ASSERTs, because the next line reads the value or the error that
  // the check promises. Rows that expect a value leave error null and never reach the comparison
  // with it.
  for (const auto& c : cases) {
    auto got = parse_contract_month(c.text);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(FuturesContract, BuilderAndDatedContract) {
  auto b = ib_futures_contract("ES");
  EXPECT_EQ(b.symbol, "ES");
  EXPECT_EQ(b.exchange, "CME");
  EXPECT_EQ(b.currency, "USD");
  // The builder leaves the multiplier unset, while the dated contract below holds an empty text
  // for it.
  EXPECT_FALSE(b.multiplier);

  TwsContract want;
  want.sec_type = "FUT";
  want.symbol = "ES";
  want.exchange = "CME";
  want.currency = "USD";
  want.last_trade_date_or_contract_month = "202609";
  // Comparing whole structs also covers the fields not set above, which must keep their defaults.
  EXPECT_EQ(ib_futures_contract_for_month("ES", "CME", 2026, 9), want);

  // An empty exchange is kept and not replaced by CME. The month text is zero-padded to four plus
  // two digits, so year 7, month 1 gives 000701.
  auto empty = ib_futures_contract_for_month("MES", "", 7, 1);
  EXPECT_EQ(empty.exchange, "");
  EXPECT_EQ(empty.last_trade_date_or_contract_month, "000701");
  EXPECT_EQ(empty.multiplier, "");
  EXPECT_EQ(empty.con_id, 0);
  EXPECT_EQ(empty.local_symbol, "");
}

TEST(FeedKey, Table) {
  // The symbol is trimmed and upper-cased, the month just trimmed: 2026-12 goes into the key as
  // written, with no check of its form. Two symbols are split into adjacent literals because a hex
  // escape swallows the hex digits that follow it, and the letter e is one.
  struct Case {
    const char* symbol;
    const char* month;
    const char* key;
  } cases[] = {
      {" es ", "202609 ", "ES:202609"},
      {" mes ", " 202612 ", "MES:202612"},
      {"es", "2026-12", "ES:2026-12"},
      {"\t nq\n", "202609", "NQ:202609"},
      {"stra\xc3\x9f"
       "e",
       "202609", "STRASSE:202609"},  // full case mapping
      {"\xe3\x80\x80"
       "es",
       "202609", "ES:202609"},  // ideographic space is white space too
      {"", "", ":"},
  };
  for (const auto& c : cases) EXPECT_EQ(ib_feed_key(c.symbol, c.month), c.key) << c.symbol;
}

// Holds a date without a clock time, the shape that the daily conversion places at noon UTC and
// the intraday conversion refuses.
IbHistoryRow daily(std::int32_t y, std::uint32_t m, std::uint32_t d, double volume = 10) {
  IbHistoryRow r;
  r.time = IbCalendarDate{y, m, d};
  r.open = 1, r.high = 2, r.low = 0.5, r.close = 1.5, r.volume = volume;
  return r;
}

// The clock fields are local time and offset is in seconds east of UTC: 09:30:00 with -18000 is
// 14:30:00 UTC.
IbHistoryRow intraday(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t hh, std::uint32_t mm,
                      std::uint32_t ss, std::int32_t offset, double volume = 10) {
  IbHistoryRow r;
  r.time = IbDateTime{y, m, d, hh, mm, ss, offset};
  r.open = 1, r.high = 2, r.low = 0.5, r.close = 1.5, r.volume = volume;
  return r;
}

TEST(BarConversion, RowTimesTable) {
  struct Case {
    const char* what;
    IbHistoryRow row;
    // nullopt means that the row yields no bar. A bar needs a time above zero: the date 1970-01-01
    // passes because its noon is 43200000, while 1969-12-31 would land at -43200000 and is
    // dropped.
    std::optional<std::int64_t> intraday_ms, daily_ms;
  } cases[] = {
      {"daily row at noon UTC", daily(2024, 1, 2), std::nullopt, 1704196800000},
      {"first daily row", daily(1970, 1, 1), std::nullopt, 43200000},
      {"daily row before the epoch", daily(1969, 12, 31), std::nullopt, std::nullopt},
      {"intraday with -05:00", intraday(2024, 1, 2, 9, 30, 0, -5 * 3600), 1704205800000, 1704205800000},
      {"exactly the epoch", intraday(1970, 1, 1, 0, 0, 0, 0), std::nullopt, std::nullopt},
      {"one second after", intraday(1970, 1, 1, 0, 0, 1, 0), 1000, 1000},
      {"epoch written east of UTC", intraday(1970, 1, 1, 9, 0, 0, 9 * 3600), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both conversions see the same row, which shows where they part: a plain date is placed by
    // the daily one and dropped by the intraday one.
    auto i = ib_intraday_bar_to_bar(c.row);
    auto d = ib_daily_bar_to_bar(c.row);
    EXPECT_EQ(i ? std::optional(i->time) : std::nullopt, c.intraday_ms) << c.what;
    EXPECT_EQ(d ? std::optional(d->time) : std::nullopt, c.daily_ms) << c.what;
  }
}

TEST(BarConversion, VolumesAndPrices) {
  struct Case {
    // Negative and NaN volumes become 0, but infinity passes through here and turns into null in
    // the JSON.
    double in, out;
  } cases[] = {{-5, 0}, {0, 0}, {kNaN, 0}, {12.5, 12.5}, {kInf, kInf}};
  for (const auto& c : cases) {
    auto b = ib_intraday_bar_to_bar(intraday(2024, 1, 2, 9, 30, 0, 0, c.in));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->volume, c.out) << c.in;
  }
  auto row = intraday(2024, 1, 2, 9, 30, 0, 0);
  row.open = kNaN;
  auto b = ib_intraday_bar_to_bar(row);
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::isnan(b->open));  // prices pass unchanged
  EXPECT_EQ(b->high, 2);
}

TEST(BarConversion, ListsKeepRowOrderAndDropWhatCannotBePlaced) {
  std::vector<IbHistoryRow> rows = {intraday(2024, 1, 3, 0, 0, 0, 0), daily(2024, 1, 2),
                                    intraday(1970, 1, 1, 0, 0, 0, 0), intraday(2024, 1, 1, 0, 0, 0, 0)};
  auto intra = ib_intraday_bars_to_bars(rows);
  // The plain date and the row at the epoch drop out, which leaves 3 January ahead of 1 January.
  ASSERT_EQ(intra.size(), 2u);
  EXPECT_GT(intra[0].time, intra[1].time);  // not sorted
  auto days = ib_daily_bars_to_bars(rows);
  // Here just the epoch row is dropped, so the plain date stays at index 1 with its noon time.
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[1].time, 1704196800000);
  EXPECT_TRUE(ib_daily_bars_to_bars({}).empty());
  EXPECT_TRUE(ib_intraday_bars_to_bars({daily(2024, 1, 2)}).empty());
}

TEST(BarTimeText, TheFormsTheGatewaySends) {
  struct Case {
    const char* text;
    // Eight digits are a date, while 1704205800 and 0 are epoch seconds. A zone resolves to its
    // offset on that day, -5 hours for US/Eastern in January. Without a zone the offset is 0, and
    // an unknown zone fails the whole text.
    std::optional<IbRowTime> want;
  } cases[] = {
      {"20240102", IbCalendarDate{2024, 1, 2}},
      {"1704205800", IbDateTime{2024, 1, 2, 14, 30, 0, 0}},
      {"0", IbDateTime{1970, 1, 1, 0, 0, 0, 0}},
      {"20240102 09:30:00 US/Eastern", IbDateTime{2024, 1, 2, 9, 30, 0, -5 * 3600}},
      {"20240702  09:30:00 EDT", IbDateTime{2024, 7, 2, 9, 30, 0, -4 * 3600}},
      {"20240102 09:30:00", IbDateTime{2024, 1, 2, 9, 30, 0, 0}},
      {"20240230", std::nullopt},
      {"2024-01-02", std::nullopt},
      {"20240102 09:30:00 NOWHERE", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tws_bar_time(c.text), c.want) << c.text;
  // Through the conversion: the intraday form lands at its instant, the date at noon UTC.
  IbHistoryRow row;
  row.time = *parse_tws_bar_time("20240102 09:30:00 US/Eastern");
  EXPECT_EQ(ib_intraday_bar_to_bar(row)->time, 1704205800000);
  row.time = *parse_tws_bar_time("20240102");
  EXPECT_EQ(ib_daily_bar_to_bar(row)->time, 1704196800000);
}

TEST(ContractBlock, FieldsInWireOrder) {
  // Two fields are already in place to show that the block is appended behind them. Twelve more
  // follow, and unset values still take up a field, as 0 or as an empty text, so the later
  // positions do not shift.
  std::vector<std::string> f{"20", "7"};
  append_tws_contract(f, ib_futures_contract_for_month("ES", "CME", 2026, 9));
  EXPECT_EQ(f,
            (std::vector<std::string>{"20", "7", "0", "ES", "FUT", "202609", "0", "", "", "CME", "", "USD", "", ""}));
}

TEST(BarJson, KeysAndNonFiniteAsNull) {
  // JSON has no NaN or infinity, so open and volume come out as null. Their keys stay, which keeps
  // the size at six.
  Bar b{1704196800000, kNaN, 2, 0.5, 1.5, kInf};
  auto j = bar_to_json(b);
  EXPECT_TRUE(j["time"].is_number_integer());
  EXPECT_EQ(j["time"], 1704196800000);
  EXPECT_TRUE(j["open"].is_null());
  EXPECT_EQ(j["high"], 2.0);
  EXPECT_TRUE(j["volume"].is_null());
  EXPECT_EQ(j.size(), 6u);
  EXPECT_EQ(bars_to_json({b, b}).size(), 2u);
  EXPECT_TRUE(bars_to_json({}).is_array());
}

}  // namespace
}  // namespace vm
