/*
 * Checks the contract details exchange with TWS: the request's fields, the decoding of the answer,
 * and the message that ends it. The layout depends on the server version, so the same decoder is
 * run with messages built for versions on both sides of a change. Two messages are written out by
 * hand, and the rest come from the fake's builder, whole, cut short or with a field replaced.
 * Positions count from the message id, which is field 0.
 */
#include <gtest/gtest.h>

#include "chart_feed/tws_contract_details.h"
#include "chart_feed/tws_fake.h"

namespace vm {
namespace {

using test::FakeContractDetails;
using test::FakeFields;

TEST(TwsContractDetailsRequest, FieldsAtBothSidesOfTheIssuerIdVersion) {
  TwsContract c;
  c.symbol = "ES";
  c.sec_type = "FUT";
  c.last_trade_date_or_contract_month = "202612";
  c.exchange = "CME";
  c.currency = "USD";
  // The request id 41 is the third field. Contract values that were not set still take their
  // place, as "" or "0", because the receiver reads by position.
  const TwsFields base{"9", "8", "41", "0", "ES", "FUT", "202612", "0", "", "", "CME", "", "USD", "", "", "0", "", ""};
  TwsFields with_issuer = base;
  // From 176 on the request ends with one more field, the issuer id, empty here. The check at 187
  // shows that the layout then stays the same.
  with_issuer.push_back("");
  EXPECT_EQ(encode_req_contract_details(41, c, 175), base);
  EXPECT_EQ(encode_req_contract_details(41, c, 176), with_issuer);
  EXPECT_EQ(encode_req_contract_details(41, c, 187), with_issuer);
}

// Two messages written out field by field, so the layout is pinned by more
// than the fake's own builder.
TEST(TwsContractData, LiteralMessagesOfANewAndAnOldServer) {
  // clang-format off
  const TwsFields at187{
      "10",
      "7",                          // reqId (no version field from 164 on)
      "ES", "FUT",                  // symbol, secType
      "20261218 08:30 US/Central",  // lastTradeDateOrContractMonth
      "20261218",                   // lastTradeDate
      "0", "",                      // strike, right
      "CME", "USD", "ESZ6",         // exchange, currency, localSymbol
      "ES", "ES",                   // marketName, tradingClass
      "649180695", "0.25",          // conId, minTick
      "50", "LMT,MKT", "CME,QBALGO",     // multiplier, orderTypes, validExchanges
      "1", "11004968",                   // priceMagnifier, underConId
      "E-mini S&P 500", "",              // longName, primaryExchange
      "202612", "Indices", "Broad", "",  // contractMonth, industry, category, subcategory
      "US/Central", "hours", "liquid",   // timeZoneId, tradingHours, liquidHours
      "", "",                            // evRule, evMultiplier
      "1", "ISIN", "XX0000000000",       // secIdList: count, then tag and value
      "1",                               // aggGroup
      "ES", "IND",                       // underSymbol, underSecType
      "67", "20261218", "",              // marketRuleIds, realExpirationDate, stockType
      "1", "1", "1",                     // minSize, sizeIncrement, suggestedSizeIncrement
      "1", "R1", "Not allowed",          // ineligibility reasons: count, then id and text
  };
  // clang-format on
  auto d = decode_contract_data(at187, 187);
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->request_id, 7);
  EXPECT_EQ(d->contract.symbol, "ES");
  // One field of the message, "20261218 08:30 US/Central", is split at its spaces into the date,
  // the time and the zone checked here.
  EXPECT_EQ(d->contract.last_trade_date_or_contract_month, "20261218");
  EXPECT_EQ(d->last_trade_time, "08:30");
  EXPECT_EQ(d->last_trade_zone, "US/Central");
  // This comes from the separate field that follows, not from the split above; the old message
  // below has no such field.
  EXPECT_EQ(d->last_trade_date, "20261218");
  EXPECT_EQ(d->contract.local_symbol, "ESZ6");
  EXPECT_EQ(d->contract.con_id, 649180695);
  EXPECT_EQ(d->min_tick, 0.25);
  EXPECT_EQ(d->contract.multiplier, "50");
  EXPECT_EQ(d->under_con_id, 11004968);
  EXPECT_EQ(d->long_name, "E-mini S&P 500");
  EXPECT_EQ(d->contract_month, "202612");
  EXPECT_EQ(d->time_zone_id, "US/Central");
  ASSERT_EQ(d->sec_ids.size(), 1u);
  EXPECT_EQ(d->sec_ids[0].first, "ISIN");
  EXPECT_EQ(d->under_sec_type, "IND");
  EXPECT_EQ(d->real_expiration_date, "20261218");
  ASSERT_EQ(d->ineligibility.size(), 1u);
  EXPECT_EQ(d->ineligibility[0].second, "Not allowed");

  // clang-format off
  const TwsFields at163{
      "10",
      "8", "9",                            // version, reqId
      "NQ", "FUT", "20260918",             // symbol, secType, lastTradeDateOrContractMonth
      "0", "",                             // strike, right
      "CME", "USD", "NQU6", "NQ", "NQ",    // exchange, currency, localSymbol, marketName, tradingClass
      "123", "0.25", "2",                  // conId, minTick, mdSizeMultiplier
      "20", "LMT", "CME",                  // multiplier, orderTypes, validExchanges
      "1", "0",                            // priceMagnifier, underConId
      "E-mini Nasdaq", "",                 // longName, primaryExchange
      "202609", "", "", "",                // contractMonth, industry, category, subcategory
      "US/Central", "", "",                // timeZoneId, tradingHours, liquidHours
      "", "",                              // evRule, evMultiplier
      "0",                                 // no sec ids
      "1", "NQ", "IND", "", "20260918", "",  // aggGroup .. stockType
      "1",                                 // sizeMinTick
  };
  // clang-format on
  auto old = decode_contract_data(at163, 163);
  ASSERT_TRUE(old.ok()) << old.error();
  // At 163 a version field, "8", stands before the request id. Reading this message by the newer
  // layout would take 8 as the id.
  EXPECT_EQ(old->request_id, 9);
  EXPECT_EQ(old->contract.local_symbol, "NQU6");
  EXPECT_EQ(old->md_size_multiplier, 2);
  EXPECT_EQ(old->contract.multiplier, "20");
  EXPECT_EQ(old->contract_month, "202609");
  // The old layout closes with this single size field, where the new one has a minimum size and
  // two increments.
  EXPECT_EQ(old->size_min_tick, 1.0);
  EXPECT_EQ(old->last_trade_date, "") << "no separate last trade date before 182";
}

// Pairs of neighbouring versions, such as 163 and 164 or 181 and 182, stand on both sides of a
// change in the layout. A field read or skipped at the wrong version shifts what follows, so
// values from the start, middle and end of the message are compared.
TEST(TwsContractData, EveryServerVersionStepReadsBack) {
  FakeContractDetails fut;
  fut.sec_ids = {{"ISIN", "XX0000000000"}, {"CUSIP", "000000000"}};
  fut.ineligibility = {{"R1", "one"}, {"R2", "two"}};
  // Copied after the lists were filled, so the fund carries the same sec ids and reasons and
  // differs just in the fields set below.
  FakeContractDetails fund = fut;
  fund.sec_type = "FUND";
  fund.local_symbol = "VFIAX";
  fund.contract_month = "";
  struct Case {
    int version;
    const FakeContractDetails* d;
  } cases[] = {{100, &fut}, {110, &fut}, {121, &fut}, {122, &fut}, {126, &fut},  {134, &fut},
               {152, &fut}, {163, &fut}, {164, &fut}, {176, &fut}, {178, &fund}, {179, &fund},
               {181, &fut}, {182, &fut}, {185, &fut}, {186, &fut}, {187, &fut},  {187, &fund}};
  for (const auto& c : cases) {
    const FakeFields f = test::fake_contract_data(c.version, "12", *c.d);
    auto d = decode_contract_data(f, c.version);
    ASSERT_TRUE(d.ok()) << c.version << " " << c.d->sec_type << ": " << d.error();
    EXPECT_EQ(d->request_id, 12) << c.version;
    EXPECT_EQ(d->contract.sec_type, c.d->sec_type) << c.version;
    EXPECT_EQ(d->contract.local_symbol, c.d->local_symbol) << c.version;
    EXPECT_EQ(d->contract_month, c.d->contract_month) << c.version;
    EXPECT_EQ(d->contract.con_id, 649180695) << c.version;
    EXPECT_EQ(d->contract.multiplier, "50") << c.version;
    EXPECT_EQ(d->time_zone_id, "US/Central") << c.version;
    EXPECT_EQ(d->sec_ids.size(), 2u) << c.version;
    EXPECT_EQ(d->ineligibility.size(), c.version >= 186 ? 2u : 0u) << c.version;
    // The fund block needs both conditions: the fund has 17 fields at 187 and none at 178, and the
    // future has none even at 187.
    EXPECT_EQ(d->fund_fields.size(), c.version >= 179 && c.d->sec_type == "FUND" ? 17u : 0u) << c.version;
    EXPECT_EQ(d->last_trade_date, c.version >= 182 ? "20261218" : "") << c.version;
    // Before 164 the message has no minimum size and the field keeps its zero, which therefore
    // also means "not given".
    EXPECT_EQ(d->min_size, c.version >= 164 ? 1.0 : 0.0) << c.version;
    // The routing reads the same request id from the same place.
    EXPECT_EQ(tws_request_id_of(f, c.version), std::optional<std::int64_t>(12)) << c.version;
  }
}

TEST(TwsContractData, MalformedMessagesAreRefusedByName) {
  const FakeContractDetails d;
  // This helper and the two after it build a new message on every call, so a row's damage does not
  // reach the others.
  auto at = [&](int version) { return test::fake_contract_data(version, "5", d); };
  auto with = [&](int version, std::size_t index, std::string value) {
    FakeFields f = at(version);
    f.at(index) = std::move(value);
    return f;
  };
  auto cut = [&](int version, std::size_t drop) {
    FakeFields f = at(version);
    f.resize(f.size() - drop);
    return f;
  };
  FakeFields longer = at(187);
  longer.push_back("extra");
  // Index of secIdListCount at 187: 31 fields come before it (see the literal above).
  const std::size_t sec_count = 31;
  // Guards the index: if the layout moves, this fails first, before the cases damage the wrong
  // field. The count is "0" because this fake has no sec ids.
  ASSERT_EQ(at(187).at(sec_count), "0");
  // The errors name the first field that cannot be read. Keeping 11 fields ends the message at
  // index 10, the local symbol, so marketName is missing. The 176 message lacks the separate last
  // trade date, so its later fields sit one place earlier, and the decoder finds the minTick where
  // it expects the conId.
  struct Case {
    const char* what;
    int version;
    FakeFields fields;
    std::string error;
  } cases[] = {
      {"a missing last field", 187, cut(187, 1), "TWS message 10 has a bad ineligibilityReasonCount field: missing."},
      {"ends before the size rules", 176, cut(176, 3), "TWS message 10 has a bad minSize field: missing."},
      {"ends right after the local symbol", 187, cut(187, at(187).size() - 11),
       "TWS message 10 has a bad marketName field: missing."},
      {"a conId that is no number", 187, with(187, 13, "ES"),
       "TWS message 10 has a bad conId field: not a whole number."},
      {"a minTick that is no number", 187, with(187, 14, "tick"),
       "TWS message 10 has a bad minTick field: not a number."},
      {"more sec ids announced than carried", 187, with(187, sec_count, "99"),
       "TWS message 10 has a bad secIdListCount field: 99 entries do not fit the message."},
      {"a negative count", 187, with(187, sec_count, "-1"),
       "TWS message 10 has a bad secIdListCount field: -1 entries do not fit the message."},
      {"an old layout read as a new one", 187, at(176), "TWS message 10 has a bad conId field: not a whole number."},
  };
  for (const auto& c : cases) {
    auto got = decode_contract_data(c.fields, c.version);
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_EQ(got.error(), c.error) << c.what;
  }
  // A field appended after the known end moves nothing that is read.
  auto appended = decode_contract_data(longer, 187);
  ASSERT_TRUE(appended.ok()) << appended.error();
  // Additional fields at the end are counted instead of refused, so a server that appends
  // something can still be read.
  EXPECT_EQ(appended->extra_fields, 1u);
  EXPECT_EQ(appended->contract_month, "202612");
  EXPECT_EQ(decode_contract_data(at(187), 187)->extra_fields, 0u);
}

// Outside input: every cut and every field swapped for something foreign
// must give an entry or a sentence, never a crash or a read past the end.
TEST(TwsContractData, CutsAndForeignFieldsNeverReadPastTheEnd) {
  // One sec id and one reason, so that the cuts and swaps also hit the counted lists and not just
  // the fixed fields.
  FakeContractDetails d;
  d.sec_ids = {{"ISIN", "XX0000000000"}};
  d.ineligibility = {{"R1", "one"}};
  // Empty, negative, too big for 64 bits, no number, one past the 32-bit maximum, too big for a
  // double, and a text that number parsers may accept as not-a-number.
  const char* foreign[] = {"", "-1", "999999999999999999999", "x", "2147483648", "1e400", "nan"};
  for (int version : {100, 163, 164, 179, 186, 187}) {
    const FakeFields whole = test::fake_contract_data(version, "3", d);
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      // A vector of its own with just n fields, so a read too far leaves the vector instead of
      // finding the rest of the message.
      FakeFields cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      auto got = decode_contract_data(cut, version);
      // The loop includes the full length, so the whole message must be accepted and every shorter
      // one refused.
      EXPECT_EQ(got.ok(), n == whole.size()) << version << " cut at " << n;
    }
    // Starts at 1 to leave the message id as it is.
    for (std::size_t i = 1; i < whole.size(); ++i)
      for (const char* f : foreign) {
        FakeFields changed = whole;
        changed[i] = f;
        auto got = decode_contract_data(changed, version);
        // Success is allowed, since "x" is a fine value for a text field; what is required is that
        // a refusal carries a sentence.
        if (!got.ok()) {
          EXPECT_FALSE(got.error().empty());
        }
      }
  }
}

TEST(TwsContractData, TheLongNameIsUnescapedFromTheVersionThatEscapes) {
  FakeContractDetails d;
  // The doubled backslashes put the escapes into the message as plain characters. The last two
  // form a surrogate pair: d83d and de00 combine to U+1F600, which is the four bytes F0 9F 98 80
  // in UTF-8. Decoding the halves one by one would give invalid text.
  d.long_name = "Euro Stoxx 50 \\u20ac \\ud83d\\ude00";
  for (int version : {kTwsEscapedTextVersion, 176, 187}) {
    auto got = decode_contract_data(test::fake_contract_data(version, "3", d), version);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->long_name, "Euro Stoxx 50 \xE2\x82\xAC \xF0\x9F\x98\x80") << version;
  }
  // 152 is below the version that starts escaping, so a backslash there is ordinary text and must
  // come through unchanged.
  auto old = decode_contract_data(test::fake_contract_data(152, "3", d), 152);
  ASSERT_TRUE(old.ok()) << old.error();
  EXPECT_EQ(old->long_name, d.long_name);
}

TEST(TwsContractDataEnd, GivesTheRequestId) {
  auto id = decode_contract_data_end(test::fake_contract_data_end("33"));
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(*id, 33);
  EXPECT_EQ(tws_request_id_of(test::fake_contract_data_end("33"), 176), std::optional<std::int64_t>(33));
  // The message stops before its request id, so it is refused rather than credited to some
  // request.
  EXPECT_FALSE(decode_contract_data_end({"52", "1"}).ok());
}

}  // namespace
}  // namespace vm
