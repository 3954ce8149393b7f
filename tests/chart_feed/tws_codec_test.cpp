/*
 * Checks the TWS message codec in memory, with no socket: frames are encoded, cut apart and
 * decoded, and fields are then read as server versions, numbers, error texts and request ids.
 * Where the byte layout itself is under test the expected bytes are written out by hand, while the
 * stream-splitting test feeds the encoder's output to the decoder. The tests share no state, and
 * the random ones use constant seeds, so a failure repeats.
 */
#include "chart_feed/tws_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vm {
namespace {

// Shifts put the high byte first on any host: be32(8) is 00 00 00 08.
std::string be32(std::uint32_t n) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(n >> 24);
  s[1] = static_cast<char>(n >> 16);
  s[2] = static_cast<char>(n >> 8);
  s[3] = static_cast<char>(n);
  return s;
}

TEST(TwsEncode, FrameIsLengthPrefixedNulTerminatedFields) {
  auto frame = encode_tws_frame({"71", "2", "7", ""});
  ASSERT_TRUE(frame.ok());
  // The payload is 3 + 2 + 2 + 1 = 8 bytes, the last being the terminator of the empty field. The
  // explicit length keeps std::string from stopping at the first NUL, and the literal is split
  // because \0 followed by a digit would be read as one octal escape.
  EXPECT_EQ(*frame, be32(8) + std::string("71\0"
                                          "2\0"
                                          "7\0"
                                          "\0",
                                          8));
}

TEST(TwsEncode, RefusesAFieldHoldingNul) {
  auto frame = encode_tws_frame({"20", "1", std::string("ES\0X", 4), "FUT"});
  ASSERT_FALSE(frame.ok());
  // Fields are counted from zero, so the bad symbol after 20 and 1 is field 2.
  EXPECT_NE(frame.error().find("field 2"), std::string::npos) << frame.error();
}

TEST(TwsEncode, HelloAdvertisesThePinnedRange) {
  EXPECT_EQ(encode_tws_hello(), std::string("API\0", 4) + be32(9) + "v124..187");
  EXPECT_EQ(tws_start_api(-3), (TwsFields{"71", "2", "-3", ""}));
}

TEST(TwsDecode, FramesSurviveEverySplitOfTheStream) {
  std::string stream = *encode_tws_frame({"187", "20190820 15:25:04 JST"}) + *encode_tws_frame({"15", "1", "DU1"}) +
                       *encode_tws_frame({"9", "1", "1"});
  const std::vector<TwsFields> want = {{"187", "20190820 15:25:04 JST"}, {"15", "1", "DU1"}, {"9", "1", "1"}};
  // Every single cut point, then random pieces, including one byte at a time.
  std::vector<std::vector<std::size_t>> splits;
  // Cut 0 and cut stream.size() are included, so an empty first piece and an empty last piece are
  // fed too.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) splits.push_back({cut});
  std::mt19937 rng(7);
  for (int k = 0; k < 50; ++k) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < stream.size(); at += 1 + rng() % 5) cuts.push_back(at);
    splits.push_back(cuts);
  }
  for (const auto& cuts : splits) {
    TwsFrameDecoder d;
    std::vector<TwsFields> got;
    std::size_t from = 0;
    // An empty result means more bytes are needed, which ends the loop. ASSERT_TRUE needs a
    // function returning void, and a failure leaves only the lambda, not the test.
    auto drain = [&] {
      for (;;) {
        auto f = d.next();
        ASSERT_TRUE(f.ok());
        if (!*f) break;
        got.push_back(**f);
      }
    };
    for (std::size_t cut : cuts) {
      d.feed(std::string_view(stream).substr(from, cut - from));
      from = cut;
      drain();
    }
    d.feed(std::string_view(stream).substr(from));
    drain();
    EXPECT_EQ(got, want);
    EXPECT_EQ(d.buffered(), 0u);
  }
}

TEST(TwsDecode, EmptyFieldsAndUnterminatedLastField) {
  TwsFrameDecoder d;
  // Six payload bytes: 4, three NULs, a and b. The first NUL ends the 4, the next two each end an
  // empty field, and ab counts as a field although nothing terminates it.
  d.feed(be32(6) + std::string("4\0\0\0ab", 6));
  auto f = d.next();
  ASSERT_TRUE(f.ok() && *f);
  EXPECT_EQ(**f, (TwsFields{"4", "", "", "ab"}));
}

TEST(TwsDecode, RefusesLengthsTheProtocolDoesNotAllow) {
  for (std::uint32_t len : {0u, 0x1000000u, 0xFFFFFFFFu}) {
    TwsFrameDecoder d;
    d.feed(be32(len) + "xx");
    EXPECT_FALSE(d.next().ok()) << len;
  }
  TwsFrameDecoder d;
  d.feed(be32(0xFFFFFF));
  auto f = d.next();
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(*f);  // allowed, just incomplete
}

TEST(TwsDecode, GarbageNeverCrashesTheDecoder) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    TwsFrameDecoder d;
    std::string junk(1 + rng() % 64, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    // A random prefix is over the length limit in about 255 of 256 rounds, so odd rounds get a
    // length from 0 to 39 to reach the payload code. On junk shorter than four bytes, replace
    // lengthens the string.
    if (round % 2) junk.replace(0, 4, be32(rng() % 40));
    d.feed(junk);
    // A frame needs at least five bytes, so 64 bytes hold at most twelve; the bound of 20 ends the
    // loop even if next() stopped consuming input.
    for (int i = 0; i < 20; ++i) {
      auto f = d.next();
      if (!f.ok() || !*f) break;
    }
  }
}

TEST(TwsHello, ServerVersionAndTime) {
  auto h = parse_tws_server_hello({"176", "20240102 09:30:00 EST"});
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h->server_version, 176);
  EXPECT_EQ(h->connection_time, "20240102 09:30:00 EST");
  struct Case {
    TwsFields fields;
    const char* error;
  } bad[] = {
      {{}, "IB Gateway answered the API handshake with an empty message."},
      {{"abc", "x"}, "IB Gateway answered the API handshake with an unreadable server version."},
      {{"123", "x"},
       "IB Gateway answered with API version 123, older than version 124, the oldest this program can use. Update "
       "IB Gateway or TWS, then connect again."},
      {{"188", "x"}, "IB Gateway chose API version 188, newer than version 187, the newest this program can use."},
  };
  for (const auto& c : bad) {
    auto got = parse_tws_server_hello(c.fields);
    ASSERT_FALSE(got.ok()) << c.error;
    EXPECT_EQ(got.error(), c.error);
  }
  // Both ends of the range are taken.
  for (const char* v : {"124", "187"}) EXPECT_TRUE(parse_tws_server_hello({v, "x"}).ok()) << v;
}

TEST(TwsFields, NumbersBooleansAndUnsetDoubles) {
  TwsFields f{"17", "5", "", "1.5", "1.7976931348623157E308", "x", "1"};
  // Reading starts at field 1, after the message id, and each call moves on one field, so the
  // calls below must keep the order of the list.
  TwsFieldReader r(f, 1);
  EXPECT_EQ(*r.integer("reqId"), 5);
  // An empty field and the largest double both come back as NaN, which equals nothing, itself
  // included, hence isnan.
  EXPECT_TRUE(std::isnan(*r.decimal("unset")));
  EXPECT_EQ(*r.decimal("price"), 1.5);
  EXPECT_TRUE(std::isnan(*r.decimal("max")));
  // The x is consumed even though it fails to parse: the flag read next gets the 1 after it.
  auto bad = r.integer("count");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "TWS message 17 has a bad count field: not a whole number.");
  EXPECT_TRUE(*r.boolean("flag"));
  EXPECT_FALSE(r.text("past the end").ok());
}

TEST(TwsErrors, DecodedWithAndWithoutTheRejectJson) {
  auto e = decode_tws_error({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""}, 187);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->id, -1);
  EXPECT_EQ(e->code, 2104);
  EXPECT_TRUE(tws_code_is_notice(e->code));
  // Version 160 sends five fields where 187 sends six, so the missing last one must not be taken
  // for a short message.
  auto old = decode_tws_error({"4", "2", "12", "162", "Historical Market Data Service error message:no data"}, 160);
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(old->id, 12);
  EXPECT_FALSE(tws_code_is_notice(old->code));
  EXPECT_EQ(tws_error_text(old->code, old->message),
            "IB error 162: Historical Market Data Service error message:no data");
  EXPECT_FALSE(decode_tws_error({"4", "2", "x"}, 187).ok());
}

TEST(TwsEscapes, UnicodeEscapesBecomeUtf8) {
  // A code point above FFFF is sent as two halves: d83d and de00 give 10000 + (3d << 10) + 200 =
  // 1f600 in hexadecimal. A half without its partner has no UTF-8 form and stays as text. The 5
  // after the euro sign is written \x35 because the hex escape before it would swallow a plain 5.
  struct Case {
    const char* sent;
    const char* text;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"caf\\u00e9", "caf\xC3\xA9"},
      {"caf\\u00E9 au lait", "caf\xC3\xA9 au lait"},   // upper-case digits
      {"\\u0041\\u007a", "Az"},                        // ASCII
      {"\\u4e2d\\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},  // three bytes each
      {"\\u20ac5", "\xE2\x82\xAC\x35"},                // a digit after the escape stays ("5")
      {"\\ud83d\\ude00!", "\xF0\x9F\x98\x80!"},        // a surrogate pair
      {"\\uD83D\\uDE00\\ud83d\\ude01", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},
      {"x\\ud83d", "x\\ud83d"},                                       // a high half at the end
      {"\\ud83dx", "\\ud83dx"},                                       // a high half alone
      {"\\ude00", "\\ude00"},                                         // a low half alone
      {"\\ud83d\\u0041", "\\ud83dA"},                                 // a high half, then no low one
      {"\\ud83d\\ud83d\\ude00", "\\ud83d\xF0\x9F\x98\x80"},           // the second high half pairs
      {"\\u00e", "\\u00e"},                                           // too short
      {"\\u00g9", "\\u00g9"},                                         // not hexadecimal
      {"\\U00e9", "\\U00e9"},                                         // not a \u escape
      {"a\\nb \\\\ c\\", "a\\nb \\\\ c\\"},                           // other backslashes stay
      {"\\\\u00e9", "\\\xC3\xA9"},                                    // the backslash before is only text
      {"d\xC3\xA9j\xC3\xA0 \\u00e0", "d\xC3\xA9j\xC3\xA0 \xC3\xA0"},  // UTF-8 already there stays
  };
  for (const auto& c : cases) EXPECT_EQ(decode_tws_escapes(c.sent), c.text) << c.sent;
}

TEST(TwsEscapes, ErrorTextsAreUnescapedFromTheVersionThatEscapes) {
  const TwsFields sent{"4", "2", "7", "200", "Pas de r\\u00e9ponse du serveur", ""};
  auto now = decode_tws_error(sent, 187);
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(tws_error_text(now->code, now->message), "IB error 200: Pas de r\xC3\xA9ponse du serveur");
  EXPECT_EQ(decode_tws_error(sent, kTwsEscapedTextVersion)->message, "Pas de r\xC3\xA9ponse du serveur");
  // Before it, a backslash is the server's own text.
  EXPECT_EQ(decode_tws_error(sent, kTwsEscapedTextVersion - 1)->message, "Pas de r\\u00e9ponse du serveur");
}

TEST(TwsErrors, NoticesAreTheFarmStatusAndDelayedDataCodes) {
  for (int code : {2104, 2106, 2158, 2103, 2108, 10167}) EXPECT_TRUE(tws_code_is_notice(code)) << code;
  // 10168 sits next to the notice 10167, so a check by range that took in both would fail here.
  for (int code : {162, 200, 326, 354, 502, 504, 1100, 10168}) EXPECT_FALSE(tws_code_is_notice(code)) << code;
}

TEST(TwsRouting, RequestIdOfEachRequestMessage) {
  struct Case {
    TwsFields fields;
    std::optional<std::int64_t> id;
  } cases[] = {
      {{"1", "6", "3", "4", "5000.25", "1", "0"}, 3},  // tickPrice: version, reqId
      {{"4", "2", "8", "162", "x", ""}, 8},            // error
      {{"4", "2", "-1", "2104", "x", ""}, -1},         // connection-wide error
      {{"17", "9", "20240101", "20240102"}, 9},        // historicalData: reqId first
      {{"88", "4", "20090302"}, 4},                    // headTimestamp
      {{"90", "5", "-1", "1700000000"}, 5},            // historicalDataUpdate
      {{"52", "1", "11"}, 11},                         // contractDataEnd
      {{"10", "12", "ES"}, 12},                        // contractData, no version at 187
      {{"9", "1", "1"}, std::nullopt},                 // nextValidId: connection-wide
      {{"15", "1", "DU1"}, std::nullopt},
      {{"1"}, std::nullopt},
      {{"x", "1", "2"}, std::nullopt},
  };
  // An id of -1 is a found value and differs from nullopt, which stands for no id at all. The
  // failure text reads fields[0], so each case needs at least one field.
  for (const auto& c : cases) EXPECT_EQ(tws_request_id_of(c.fields, 187), c.id) << c.fields[0];
}

}  // namespace
}  // namespace vm
