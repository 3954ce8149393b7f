/*
 * Checks the field lists that the TWS encoders produce and how the decoders read incoming ones,
 * with no connection involved. A message is a list of texts that starts with its message id, so
 * the order and number of fields carry the meaning. Expected requests are joined from a head, a
 * shared contract block and a tail. On the reading side, a message with too few fields gives an
 * error, while a bar with an unreadable date is dropped and the decode still succeeds.
 */
#include "chart_feed/tws_requests.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chart_feed/history.h"

namespace vm {
namespace {

using F = TwsFields;

const TwsContract kEs = ib_futures_contract_for_month("ES", "CME", 2026, 9);
const F kEsBlock{"0", "ES", "FUT", "202609", "0", "", "", "CME", "", "USD", "", ""};

F join(F a, const F& b, const F& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

TEST(TwsRequestEncoders, FieldsInWireOrder) {
  TwsHistoryParams p;
  p.contract = kEs;
  p.duration = "5 D";
  p.bar_size = "1 min";
  p.keep_up_to_date = true;
  EXPECT_EQ(encode_req_historical_data(7, p),
            join({"20", "7"}, kEsBlock, {"0", "", "1 min", "5 D", "0", "TRADES", "2", "1", ""}));
  // The same p is changed and encoded again, so the contract and whatever is not set here carry
  // over from the first request.
  p.end = "20260102-15:00:00";
  p.duration = "2 Y";
  p.bar_size = "1 day";
  p.format_date = kTwsDateText;
  p.keep_up_to_date = false;
  p.use_rth = true;
  EXPECT_EQ(encode_req_historical_data(8, p),
            join({"20", "8"}, kEsBlock, {"0", "20260102-15:00:00", "1 day", "2 Y", "1", "TRADES", "1", "0", ""}));
  EXPECT_EQ(encode_cancel_historical_data(7), (F{"25", "1", "7"}));

  auto cont = ib_continuous_contract("ES", "CME");
  EXPECT_EQ(
      encode_req_head_timestamp(9, cont, "TRADES", false, 2),
      join({"87", "9"}, {"0", "ES", "CONTFUT", "", "0", "", "", "CME", "", "USD", "", ""}, {"0", "0", "TRADES", "2"}));
  // The request id follows the message id directly here, while the other two cancels have one more
  // field between them. Incoming bar updates below also start with 90, so an id has a meaning only
  // together with its direction.
  EXPECT_EQ(encode_cancel_head_timestamp(9), (F{"90", "9"}));

  EXPECT_EQ(encode_req_mkt_data(11, kEs), join({"1", "11", "11"}, kEsBlock, {"0", "", "0", "0", ""}));
  EXPECT_EQ(encode_cancel_mkt_data(11), (F{"2", "2", "11"}));
}

// Negative seconds must round the day down: -1 is day -1 with 86399 seconds left, which is
// 23:59:59 on the day before the epoch. The last case is the final second with a four-digit year.
TEST(TwsUtcEndText, SecondsAsUtcDateTime) {
  struct Case {
    std::int64_t s;
    const char* text;
  } cases[] = {{0, "19700101-00:00:00"},
               {1, "19700101-00:00:01"},
               {-1, "19691231-23:59:59"},
               {1767366000, "20260102-15:00:00"},
               {253402300799, "99991231-23:59:59"}};
  for (const auto& c : cases) EXPECT_EQ(tws_utc_end_text(c.s), c.text) << c.s;
}

TEST(TwsHistoryDecoders, RowsAndUpdates) {
  // Five head fields, the last of them the row count 3, come before eight fields per row: date,
  // open, high, low, close, volume, wap and bar count. That makes 5 + 3 * 8 = 29 entries.
  F answer{"17",
           "7",
           "20240101 00:00:00",
           "20240110 00:00:00",
           "3",
           "1704205800",
           "10",
           "12",
           "9",
           "11",
           "100",
           "10.5",
           "4",
           "garbled",
           "1",
           "1",
           "1",
           "1",
           "1",
           "1",
           "1",
           "20240102",
           "20",
           "22",
           "19",
           "21",
           "-1",
           "",
           "1"};
  auto rows = decode_historical_data(answer);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 2u) << "a row with an unreadable date is left out";
  const auto& a = (*rows)[0];
  EXPECT_EQ(a.time, IbRowTime(IbDateTime{2024, 1, 2, 14, 30, 0, 0}));
  EXPECT_EQ(a.open, 10);
  EXPECT_EQ(a.high, 12);
  EXPECT_EQ(a.low, 9);
  EXPECT_EQ(a.close, 11);
  EXPECT_EQ(a.volume, 100);
  EXPECT_EQ(a.wap, 10.5);
  EXPECT_EQ(a.bar_count, 4);
  // Eight digits are read as a calendar date, whereas the ten digits of the first row are Unix
  // seconds.
  EXPECT_EQ((*rows)[1].time, IbRowTime(IbCalendarDate{2024, 1, 2}));
  EXPECT_EQ((*rows)[1].volume, -1) << "the conversions decide about volumes";
  EXPECT_TRUE(std::isnan((*rows)[1].wap));

  // After the 5 head fields, 8 of the 13 are left: one row where 2 are announced. The whole answer
  // then fails instead of giving a partial list.
  F short_answer{"17", "7", "a", "b", "2", "1704205800", "10", "12", "9", "11", "100", "10.5", "4"};
  auto bad = decode_historical_data(short_answer);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "TWS message 17 announces 2 bars but carries 1.");
  EXPECT_TRUE(decode_historical_data({"17", "7", "a", "b", "0"}).ok());

  // The update's own order: open, close, high, low, wap, volume.
  auto up = decode_historical_data_update({"90", "7", "12", "1704205860", "10", "11", "12", "9", "10.4", "37"});
  ASSERT_TRUE(up.ok()) << up.error();
  ASSERT_TRUE(*up);
  EXPECT_EQ((*up)->time, IbRowTime(IbDateTime{2024, 1, 2, 14, 31, 0, 0}));
  EXPECT_EQ((*up)->open, 10);
  EXPECT_EQ((*up)->close, 11);
  EXPECT_EQ((*up)->high, 12);
  EXPECT_EQ((*up)->low, 9);
  EXPECT_EQ((*up)->wap, 10.4);
  EXPECT_EQ((*up)->volume, 37);
  EXPECT_EQ((*up)->bar_count, 12);
  // The result has two levels: an unreadable date is a success holding no bar, and only a message
  // that is too short is an error.
  auto no_date = decode_historical_data_update({"90", "7", "1", "??", "1", "1", "1", "1", "1", "1"});
  ASSERT_TRUE(no_date.ok());
  EXPECT_FALSE(*no_date);
  EXPECT_FALSE(decode_historical_data_update({"90", "7", "1", "1704205860", "1", "1"}).ok());
}

// A time with a zone keeps its local clock and stores the offset beside it, so 09:30:00 EST stays
// 9:30 with -5 * 3600. Without a zone the offset is 0.
TEST(TwsHeadTimestamp, TheFormsOfTheInstant) {
  struct Case {
    const char* text;
    std::optional<IbDateTime> want;
  } cases[] = {
      {"1513296000", IbDateTime{2017, 12, 15, 0, 0, 0, 0}},
      {"20171215-00:00:00", IbDateTime{2017, 12, 15, 0, 0, 0, 0}},
      {"20171215 09:30:00 EST", IbDateTime{2017, 12, 15, 9, 30, 0, -5 * 3600}},
      {"20171215  09:30:00", IbDateTime{2017, 12, 15, 9, 30, 0, 0}},
      {"20171215", IbDateTime{2017, 12, 15, 0, 0, 0, 0}},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tws_head_time(c.text), c.want) << c.text;
  auto head = decode_head_timestamp({"88", "4", "1513296000"});
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(*head, (IbDateTime{2017, 12, 15, 0, 0, 0, 0}));
  auto bad = decode_head_timestamp({"88", "4", "soon"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "IB sent a head timestamp this client cannot read: 'soon'.");
}

TEST(TwsTickDecoders, PriceSizeAndPriceWithSize) {
  auto with_size = decode_tick_price({"1", "6", "3", "4", "5000.25", "3", "0"});
  ASSERT_TRUE(with_size.ok());
  EXPECT_EQ(with_size->kind, IbTickEvent::Kind::price_with_size);
  EXPECT_EQ(with_size->tick_type, 4);
  EXPECT_EQ(with_size->price, 5000.25);
  // The message names only the price type; the size type is derived from it, here 5 for price type
  // 4.
  EXPECT_EQ(with_size->size_tick_type, 5);
  EXPECT_EQ(with_size->size, 3);

  auto delayed = decode_tick_price({"1", "6", "3", "68", "5000.25", "0.5", "0"});
  ASSERT_TRUE(delayed.ok());
  EXPECT_EQ(delayed->size_tick_type, 71);
  EXPECT_EQ(delayed->size, 0.5) << "sizes are decimals";

  // An empty size text is no error; the event becomes a price alone.
  auto alone = decode_tick_price({"1", "6", "3", "4", "5000.25", "", "0"});
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ(alone->kind, IbTickEvent::Kind::price);

  auto size = decode_tick_size({"2", "6", "3", "71", "12"});
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->kind, IbTickEvent::Kind::size);
  EXPECT_EQ(size->tick_type, 71);
  EXPECT_EQ(size->size, 12);

  EXPECT_FALSE(decode_tick_price({"1", "6", "3", "4"}).ok());
  EXPECT_FALSE(decode_tick_size({"2", "6", "3", "5", "many"}).ok());

  struct Pair {
    int price, size;
  } pairs[] = {{1, 0}, {2, 3}, {4, 5}, {66, 69}, {67, 70}, {68, 71}, {9, -1}};
  // -1 stands for a price type without a size partner, because 0 is itself the partner of type 1.
  for (const auto& p : pairs) EXPECT_EQ(tws_size_tick_type_of(p.price), p.size) << p.price;
}

}  // namespace
}  // namespace vm
