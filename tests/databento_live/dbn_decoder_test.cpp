/*
 * Tests the incremental DBN decoder: bytes go in through feed, or through prepare and commit, and
 * next() is called until it reports need_more or an error. The first tests build small streams by
 * hand and check single fields, sizes and error texts. The later ones damage streams, cut them at
 * random places, grow the buffer or move the decoder. Where there are too many items to spell out,
 * describe_item turns each one into a line of text that is compared with what reference_items
 * finds in the same bytes read as a whole.
 */
#include "databento_live/dbn_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "databento_live/dbn_support.h"

namespace vm::db {
namespace {

using namespace testing;
using Kind = DbnDecoder::Item::Kind;

// Feeds `bytes` in pieces of `piece` bytes and collects every item up to the
// first need_more after the last piece (or the first error).
std::vector<DbnDecoder::Item> decode_all(const Bytes& bytes, std::size_t piece = 0) {
  DbnDecoder dec;
  std::vector<DbnDecoder::Item> items;
  // A piece of 0 means everything in one arrival. The fallback to 1 keeps the loop's step above
  // zero when the input is empty.
  if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece is whatever remains: 10 bytes in pieces of 3 arrive as 3, 3, 3 and 1.
    dec.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    for (;;) {
      auto it = dec.next();
      // need_more is not collected, so the tests can count items without knowing how the input was
      // cut.
      if (it.kind == Kind::need_more) break;
      items.push_back(it);
      if (it.kind == Kind::error) return items;
    }
  }
  return items;
}

// The result refers into the item, which must outlive it. A wrong kind is only noted by the
// EXPECT; a wrong record type makes std::get throw, which ends the test.
template <class T>
const T& rec(const DbnDecoder::Item& it) {
  EXPECT_EQ(it.kind, Kind::record);
  return std::get<T>(it.record);
}

TEST(DbnDecoder, TradeFieldsInEveryVersion) {
  for (std::uint8_t v : {1, 2, 3}) {
    TradeFields t{
        .instrument_id = 42, .ts_event = 1700000000123456789ull, .price = 4512250000000, .size = 7, .side = 'B'};
    auto items = decode_all(concat({dbn_metadata(v), trade_record(t)}));
    ASSERT_EQ(items.size(), 2u) << int(v);
    EXPECT_EQ(items[0].kind, Kind::metadata);
    EXPECT_EQ(items[0].metadata.version, v);
    const auto& tr = rec<TradeRecord>(items[1]);
    EXPECT_EQ(tr.hd.instrument_id, 42u);
    EXPECT_EQ(tr.hd.ts_event, 1700000000123456789ull);
    EXPECT_EQ(tr.hd.rtype, kRtypeTrade);
    EXPECT_EQ(tr.price, 4512250000000);
    EXPECT_EQ(tr.size, 7u);
    EXPECT_EQ(tr.side, 'B');
    EXPECT_EQ(tr.action, 'T');
    // trade_record sets the receive time 1000 ns after the event time, so a decoder that mixed up
    // the two fields would show here.
    EXPECT_EQ(tr.ts_recv, 1700000000123456789ull + 1000);
  }
}

TEST(DbnDecoder, TextRecordsByVersion) {
  struct Case {
    const char* note;
    std::uint8_t version;
    Bytes record;
    // Gets the decoded record and picks the alternative it expects; std::get throws if the decoder
    // chose another one.
    std::function<void(const DbnRecord&)> check;
  } cases[] = {
      {"v2 mapping", 2, symbol_mapping_record(2, 7, "ESZ4", "118"),
       [](const DbnRecord& r) {
         auto& m = std::get<SymbolMappingRecord>(r);
         EXPECT_EQ(m.hd.instrument_id, 7u);
         EXPECT_EQ(m.stype_in_symbol, "ESZ4");
         EXPECT_EQ(m.stype_out_symbol, "118");
       }},
      {"v3 mapping with a 70-character symbol", 3, symbol_mapping_record(3, 8, std::string(70, 'X')),
       [](const DbnRecord& r) { EXPECT_EQ(std::get<SymbolMappingRecord>(r).stype_in_symbol, std::string(70, 'X')); }},
      {"v3 mapping filling all 71 bytes has no terminator", 3, symbol_mapping_record(3, 8, std::string(71, 'X')),
       [](const DbnRecord& r) { EXPECT_FALSE(std::get<SymbolMappingRecord>(r).stype_in_symbol); }},
      {"v1 mapping (80 bytes)", 1, symbol_mapping_record(1, 9, "NQH5"),
       [](const DbnRecord& r) { EXPECT_EQ(std::get<SymbolMappingRecord>(r).stype_in_symbol, "NQH5"); }},
      {"v2 error", 2, error_record(2, "Unknown symbol ESX9", 2),
       [](const DbnRecord& r) {
         auto& e = std::get<ErrorRecord>(r);
         EXPECT_EQ(e.err, "Unknown symbol ESX9");
         EXPECT_EQ(e.code, 2);
         EXPECT_TRUE(e.is_last);
       }},
      {"v3 error with bytes that are not UTF-8", 3, error_record(3, "bad \xff\xfe text"),
       [](const DbnRecord& r) { EXPECT_FALSE(std::get<ErrorRecord>(r).err); }},
      {"v1 error has no code", 1, error_record(1, "nope"),
       [](const DbnRecord& r) {
         auto& e = std::get<ErrorRecord>(r);
         EXPECT_EQ(e.err, "nope");
         EXPECT_FALSE(e.code);
       }},
      {"v2 system replay completed", 2, system_record(2, "Finished replay", kSystemReplayCompleted),
       [](const DbnRecord& r) {
         auto& s = std::get<SystemRecord>(r);
         EXPECT_EQ(s.code, kSystemReplayCompleted);
         EXPECT_EQ(s.msg, "Finished replay");
       }},
      {"v3 heartbeat", 3, system_record(3, "Heartbeat", kSystemHeartbeat),
       [](const DbnRecord& r) { EXPECT_EQ(std::get<SystemRecord>(r).code, kSystemHeartbeat); }},
      {"v1 system has no code", 1, system_record(1, "Heartbeat", 3),
       [](const DbnRecord& r) { EXPECT_FALSE(std::get<SystemRecord>(r).code); }},
      {"unknown record type is passed on by its header", 2, raw_record(0xA0, 14, 5),
       [](const DbnRecord& r) {
         auto& o = std::get<OtherRecord>(r);
         EXPECT_EQ(o.hd.rtype, 0xA0);
         EXPECT_EQ(o.hd.instrument_id, 5u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // The metadata has to come first, since its version decides which layout the record after it
    // is read with.
    auto items = decode_all(concat({dbn_metadata(c.version), c.record}));
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[1].kind, Kind::record);
    c.check(items[1].record);
  }
}

TEST(DbnDecoder, ShortRecordsAreDroppedAndTheStreamGoesOn) {
  // Lengths below the fixed size of a known type, but at least the header.
  struct Case {
    // The length in 4-byte words as the record states it: 10 words are 40 bytes, short of the 48 a
    // trade needs, and 4 words are the bare 16-byte header.
    std::uint8_t version, rtype, words;
    std::size_t fixed;
  } cases[] = {
      {2, kRtypeTrade, 10, 48},  {2, kRtypeSymbolMapping, 43, 176}, {3, kRtypeError, 79, 320},
      {3, kRtypeSystem, 4, 320}, {1, kRtypeSymbolMapping, 19, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.rtype));
    auto items = decode_all(
        concat({dbn_metadata(c.version), raw_record(c.rtype, c.words), trade_record({.ts_event = 5, .price = 1})}));
    ASSERT_EQ(items.size(), 3u);
    // The short record is reported with the size it should have had, and is skipped by its own
    // stated length. That is why the trade after it still starts at the right byte.
    const auto& u = rec<UndersizedRecord>(items[1]);
    EXPECT_EQ(u.hd.rtype, c.rtype);
    EXPECT_EQ(u.fixed_size, c.fixed);
    EXPECT_EQ(rec<TradeRecord>(items[2]).hd.ts_event, 5u);
  }
}

TEST(DbnDecoder, LengthBelowTheHeaderIsAStreamError) {
  // A length of 0 would never move the reader forward, and 3 words are 12 bytes, still short of
  // the header. With no usable length there is no way to find the next record, so this ends the
  // stream instead of dropping one record.
  for (std::uint8_t words : {0, 1, 3}) {
    SCOPED_TRACE(int(words));
    DbnDecoder dec;
    auto bytes = concat({dbn_metadata(2), raw_record(0, words), trade_record({})});
    dec.feed(bytes);
    EXPECT_EQ(dec.next().kind, Kind::metadata);
    auto err = dec.next();
    ASSERT_EQ(err.kind, Kind::error);
    EXPECT_NE(err.error.find("below the 16-byte header"), std::string::npos) << err.error;
    // The error is final: no record is ever read past it, however often asked.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dec.next().kind, Kind::error);
  }
}

TEST(DbnDecoder, MetadataRefusals) {
  struct Case {
    const char* note;
    Bytes bytes;
    const char* text;
  } cases[] = {
      {"version 0", dbn_metadata(0), "DBN version 0 is not supported"},
      {"version 4", dbn_metadata(4), "DBN version 4 is not supported"},
      {"not DBN", Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '1'}, "the stream does not begin with DBN metadata"},
  };
  for (const auto& c : cases) {
    auto items = decode_all(c.bytes);
    // The refusal is the only item: no metadata is handed out before it.
    ASSERT_EQ(items.size(), 1u) << c.note;
    EXPECT_EQ(items[0].kind, Kind::error);
    EXPECT_EQ(items[0].error, c.text);
  }
}

TEST(DbnDecoder, InputSplitAcrossArrivals) {
  // The 300-byte metadata body is longer than the largest piece below, so the metadata itself has
  // to be gathered over several arrivals.
  Bytes stream = concat({dbn_metadata(2, 300), symbol_mapping_record(2, 3, "ESZ4"),
                         trade_record({.instrument_id = 3, .ts_event = 11, .price = 2}),
                         system_record(2, "Heartbeat", 0), trade_record({.ts_event = 12, .price = 3})});
  // Pieces of 1, 3 and 7 bytes cut through lengths and numbers at changing places; 64 bytes can
  // hold a whole 48-byte trade but not a 176-byte mapping.
  for (std::size_t piece : {1, 3, 7, 64}) {
    auto items = decode_all(stream, piece);
    ASSERT_EQ(items.size(), 5u) << piece;
    EXPECT_EQ(items[0].kind, Kind::metadata);
    EXPECT_EQ(rec<SymbolMappingRecord>(items[1]).stype_in_symbol, "ESZ4");
    EXPECT_EQ(rec<TradeRecord>(items[2]).hd.ts_event, 11u);
    EXPECT_EQ(rec<SystemRecord>(items[3]).code, 0);
    EXPECT_EQ(rec<TradeRecord>(items[4]).hd.ts_event, 12u);
  }
}

TEST(DbnDecoder, ZstdStreamRecognisedByItsMagic) {
  Bytes plain = concat({dbn_metadata(3), symbol_mapping_record(3, 3, "ESZ4")});
  for (int i = 0; i < 500; ++i) plain = concat({plain, trade_record({.ts_event = std::uint64_t(i), .price = 1})});
  // Two frames back to back, as a stream compressed in pieces arrives.
  Bytes tail = system_record(3, "Finished replay", kSystemReplayCompleted);
  // The second frame carries no metadata of its own: it continues the record stream of the first.
  // The system record counted below proves that the decoder went on past the end of a frame.
  Bytes compressed = concat({zstd_compress(plain), zstd_compress(tail)});
  // With one byte at a time the four magic bytes arrive separately, so the choice between plain
  // and compressed has to wait for them. The 0 stands for the whole input at once.
  for (std::size_t piece : {1, 1000, 0}) {
    DbnDecoder dec;
    std::size_t trades = 0, meta = 0, systems = 0;
    for (std::size_t at = 0; at < compressed.size();) {
      std::size_t n = piece ? std::min(piece, compressed.size() - at) : compressed.size();
      dec.feed(std::span(compressed).subspan(at, n));
      at += n;
      for (auto it = dec.next(); it.kind != Kind::need_more; it = dec.next()) {
        // Without this stop an error, which is repeated on each further call, would keep the loop
        // running.
        ASSERT_NE(it.kind, Kind::error) << it.error;
        if (it.kind == Kind::metadata) ++meta;
        if (it.kind == Kind::record && std::holds_alternative<TradeRecord>(it.record)) ++trades;
        if (it.kind == Kind::record && std::holds_alternative<SystemRecord>(it.record)) ++systems;
      }
    }
    EXPECT_TRUE(dec.compressed());
    EXPECT_EQ(meta, 1u);
    EXPECT_EQ(trades, 500u);
    EXPECT_EQ(systems, 1u);
  }
}

TEST(DbnDecoder, ZstdOutputOfManyChunksComesOutWithoutMoreInput) {
  // A few hundred compressed bytes that stand for far more than one chunk of
  // output: every record comes out after the one arrival, without waiting for
  // more bytes that may never come.
  Bytes plain = dbn_metadata(2);
  const Bytes trade = trade_record({.ts_event = 9, .price = 1});
  for (int i = 0; i < 8000; ++i) plain.insert(plain.end(), trade.begin(), trade.end());
  const Bytes compressed = zstd_compress(plain);
  // Guards the premise of the test: 8000 trades are 384000 bytes, and they must shrink to a small
  // input for the output to be what fills the chunks.
  ASSERT_LT(compressed.size(), 4096u);
  auto items = decode_all(compressed);
  // One metadata item and 8000 trades.
  ASSERT_EQ(items.size(), 8001u);
  EXPECT_EQ(rec<TradeRecord>(items.back()).hd.ts_event, 9u);
}

TEST(DbnDecoder, CorruptZstdIsAStreamError) {
  Bytes compressed = zstd_compress(concat({dbn_metadata(2), trade_record({})}));
  // The first six bytes stay as they are, so the magic still marks the stream as zstd and the
  // damage is met by the decompressor, not by the check for DBN metadata.
  for (std::size_t i = 6; i < compressed.size(); ++i) compressed[i] ^= 0x5A;
  auto items = decode_all(compressed);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().kind, Kind::error);
  // Only the prefix is pinned, because the words after it may differ between zstd releases. Items
  // decoded before the damage are allowed, hence the look at the last one.
  EXPECT_EQ(items.back().error.rfind("zstd: ", 0), 0u) << items.back().error;
}

TEST(DbnDecoder, RecordSizesByVersion) {
  EXPECT_EQ(record_sizes(2)->symbol_mapping, 176u);
  EXPECT_EQ(record_sizes(3)->error, 320u);
  EXPECT_EQ(record_sizes(3)->system, 320u);
  EXPECT_EQ(record_sizes(1)->symbol_mapping, 80u);
  EXPECT_EQ(record_sizes(2)->trade, 48u);
  EXPECT_FALSE(record_sizes(9));
}

}  // namespace
}  // namespace vm::db

namespace vm::db {
namespace {

// Damaged streams, cut at random places: the decoder must always make progress
// to need_more or a final error, never spin.
TEST(DbnDecoder, DamagedStreamsAlwaysTerminate) {
  using namespace testing;
  // The fixed seed makes a failing round repeat exactly, so the round number in the message is
  // enough to find it again.
  std::mt19937 rng(20240611);
  Bytes base =
      concat({dbn_metadata(2, 40), symbol_mapping_record(2, 3, "ESZ4"), trade_record({.price = 1}),
              error_record(2, "x"), system_record(2, "Heartbeat", 0), raw_record(0xA0, 6), trade_record({.price = 2})});
  for (int round = 0; round < 400; ++round) {
    // Rounds 3, 7, 11 and so on damage the compressed form, so that the decompressor meets broken
    // frames too.
    Bytes bytes = round % 4 == 3 ? zstd_compress(base) : base;
    int flips = 1 + static_cast<int>(rng() % 6);
    // One to six bytes are overwritten, possibly the same one twice. Hits on a length byte shift
    // all later record borders.
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    DbnDecoder dec;
    std::size_t at = 0, calls = 0;
    bool ended = false;
    while (at < bytes.size() && !ended) {
      std::size_t n = std::min<std::size_t>(1 + rng() % 64, bytes.size() - at);
      dec.feed(std::span(bytes).subspan(at, n));
      at += n;
      for (;;) {
        // The count runs over the whole round. The plain stream has 984 bytes, so even one-byte
        // arrivals and the shortest records stay near a thousand calls; reaching the limit means
        // next() stopped consuming input.
        ASSERT_LT(++calls, 100000u) << "round " << round;
        auto it = dec.next();
        if (it.kind == DbnDecoder::Item::Kind::need_more) break;
        if (it.kind == DbnDecoder::Item::Kind::error) {
          ended = true;
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vm::db

namespace vm::db {
namespace {

// The decoder's item in the form reference_items() gives.
std::string describe_item(const DbnDecoder::Item& it) {
  using K = DbnDecoder::Item::Kind;
  if (it.kind == K::error) return "error " + it.error;
  if (it.kind == K::metadata) return "metadata v" + std::to_string(it.metadata.version);
  // All five header fields are printed for every kind of record, so undersized and unknown ones
  // are compared by header as well.
  const RecordHeader& h = header_of(it.record);
  std::string line = "record " + std::to_string(h.length_words) + "/" + std::to_string(h.rtype) + "/" +
                     std::to_string(h.publisher_id) + "/" + std::to_string(h.instrument_id) + "/" +
                     std::to_string(h.ts_event) + " ";
  // Quotes keep an empty text ('') apart from a missing one (-).
  auto text = [](const std::optional<std::string>& t) { return t ? "'" + *t + "'" : std::string("-"); };
  auto code = [](const std::optional<std::uint8_t>& c) { return c ? std::to_string(*c) : std::string("-"); };
  if (auto* t = std::get_if<TradeRecord>(&it.record)) {
    line += "trade " + std::to_string(t->price) + " " + std::to_string(t->size) + " " +
            std::to_string(static_cast<std::uint8_t>(t->action)) + " " +
            std::to_string(static_cast<std::uint8_t>(t->side)) + " " + std::to_string(t->flags) + " " +
            std::to_string(t->depth) + " " + std::to_string(t->ts_recv) + " " + std::to_string(t->ts_in_delta) + " " +
            std::to_string(t->sequence);
  } else if (auto* m = std::get_if<SymbolMappingRecord>(&it.record)) {
    line += "mapping " + text(m->stype_in_symbol) + " " + text(m->stype_out_symbol);
  } else if (auto* e = std::get_if<ErrorRecord>(&it.record)) {
    line += "error-record " + text(e->err) + " " + code(e->code) + " " + (e->is_last ? "last" : "more");
  } else if (auto* y = std::get_if<SystemRecord>(&it.record)) {
    line += "system " + text(y->msg) + " " + code(y->code);
  } else if (auto* u = std::get_if<UndersizedRecord>(&it.record)) {
    line += "undersized " + std::to_string(u->fixed_size);
  } else {
    line += "other";
  }
  return line;
}

// A random stream: metadata (now and then a refused one) and records of
// every kind, texts that are fine, unterminated or not UTF-8, records cut
// below their size or longer than it, unknown types, now and then a length
// below the header or plain noise.
testing::Bytes random_stream(std::mt19937_64& rng) {
  using namespace testing;
  // Gives a value from 0 to n - 1; n must not be zero.
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  // About one stream in thirty draws its version from 0 to 5, where 0, 4 and 5 are refused; the
  // others use 1 to 3.
  const std::uint8_t version =
      pick(30) == 0 ? static_cast<std::uint8_t>(pick(6)) : static_cast<std::uint8_t>(1 + pick(3));
  Bytes out = dbn_metadata(version, static_cast<std::uint32_t>(pick(300)));
  if (pick(40) == 0) out[0] = 'X';
  // The last two look like UTF-8 but are not well formed: one encodes the surrogate U+D800, the
  // other U+110000, just past the last code point. The accented word before them is valid and must
  // be kept.
  const char* texts[] = {
      "ESZ4", "", "Finished replay", "bad \xff\xfe text", "caf\xc3\xa9", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  // Now and then a long one, so that the decoder's buffer fills and makes room.
  const bool is_long = pick(25) == 0;
  const int records = static_cast<int>(is_long ? 1500 + pick(1500) : pick(60));
  for (int k = 0; k < records; ++k) {
    Bytes r;
    // 400 characters overfill every text field, so the field ends up without a terminator and must
    // decode as missing.
    const std::string text = pick(20) == 0 ? std::string(400, 'Y') : texts[pick(std::size(texts))];
    switch (pick(is_long ? 8 : 9)) {  // long streams without noise, so that they run on
      // Three of the cases give trades, which makes runs of consecutive trades common.
      case 0:
      case 1:
      case 2:
        r = trade_record({.instrument_id = static_cast<std::uint32_t>(rng()),
                          .ts_event = rng(),
                          .price = static_cast<std::int64_t>(rng()),
                          .size = static_cast<std::uint32_t>(rng()),
                          .side = "ABN?"[pick(4)]});
        // Bytes 30 to 47 hold the flags, depth, receive time, delta and sequence, which
        // trade_record leaves at zero or derives; random values make each of them count in the
        // comparison.
        for (std::size_t b = 30; b < 48; ++b) r[b] = static_cast<std::uint8_t>(rng());
        break;
      case 3:
        r = symbol_mapping_record(version, static_cast<std::uint32_t>(rng()), text, texts[pick(std::size(texts))]);
        break;
      case 4:
        r = error_record(version, text, static_cast<std::uint8_t>(rng()));
        // Only the 320-byte layout has the last-message flag, in its final byte. The builder sets
        // it to 1, so this brings in the other value as well.
        if (r.size() == 320) r[319] = static_cast<std::uint8_t>(pick(2));
        break;
      case 5:
        r = system_record(version, text, static_cast<std::uint8_t>(rng()));
        break;
      case 6:
        // Four known types and two unknown ones, 4 to 103 words long: the same type turns up below
        // its fixed size as well as above it.
        r = raw_record(static_cast<std::uint8_t>(std::array{0x00, 0x15, 0x16, 0x17, 0x20, 0xA0}[pick(6)]),
                       static_cast<std::uint8_t>(4 + pick(100)), static_cast<std::uint32_t>(rng()));
        break;
      case 7:
        r = trade_record({.ts_event = rng(), .price = 1});
        // Longer than its type: the extra bytes belong to the record.
        r.resize(r.size() + 4 * (1 + pick(10)), 0xEE);
        // The length byte must follow the resize, or the added bytes would be read as the next
        // record. With two extra words the record has 56 bytes and states 14.
        r[0] = static_cast<std::uint8_t>(r.size() / 4);
        break;
      default:
        if (pick(10) == 0) {
          r = raw_record(0, static_cast<std::uint8_t>(pick(4)));  // below the header: the end
        } else {
          // Noise has no valid length of its own: its first byte is taken as one, and from there
          // on both readers must go astray in the same way.
          r.resize(pick(40));
          for (auto& b : r) b = static_cast<std::uint8_t>(rng());
        }
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(DbnDecoder, StreamingEqualsTheWholeStreamReference) {
  // Random streams, plain or compressed, fed in random pieces (through feed
  // or written straight into prepare), drained after each: the items are the
  // ones the plain whole-stream reader finds, in the same order.
  std::mt19937_64 rng(20240613);
  for (int round = 0; round < 500; ++round) {
    testing::Bytes plain = random_stream(rng);
    const bool compress = rng() % 4 == 0;
    const testing::Bytes stream = compress ? testing::zstd_compress(plain) : plain;
    // The reference gets the same bytes, compressed or not, so it also makes its own choice
    // between the two forms.
    const std::vector<std::string> expected = testing::reference_items(stream);

    DbnDecoder dec;
    std::vector<std::string> got;
    bool ended = false;
    for (std::size_t at = 0; at < stream.size() && !ended;) {
      // A third of the pieces are 1 to 8 bytes, which split headers; the rest go up to 2000 and
      // may carry many records.
      const std::size_t n =
          std::min<std::size_t>(rng() % 3 == 0 ? 1 + rng() % 8 : 1 + rng() % 2000, stream.size() - at);
      if (rng() % 2 == 0) {
        dec.feed(std::span(stream).subspan(at, n));
      } else {
        // Only the n bytes named in commit count as input; the surplus room must not be read as
        // data.
        auto room = dec.prepare(n + rng() % 64);  // more room than is used
        std::memcpy(room.data(), stream.data() + at, n);
        dec.commit(n);
      }
      at += n;
      for (;;) {
        const auto& it = dec.next();
        if (it.kind == DbnDecoder::Item::Kind::need_more) break;
        // The item becomes text before next() is called again, so nothing here depends on how long
        // the item stays valid.
        got.push_back(describe_item(it));
        if (it.kind == DbnDecoder::Item::Kind::error) {
          ended = true;
          break;
        }
      }
    }
    // Both lists end at the first error, and an incomplete record at the end adds nothing to
    // either, so they can be compared whole.
    ASSERT_EQ(got, expected) << "round " << round << (compress ? " (zstd)" : "");
  }
}

TEST(DbnDecoder, StreamsOfManyMegabytesFedInLargePiecesKeepEveryByte) {
  // Large pieces grow the buffer into blocks of several megabytes (mapped from
  // the kernel): the bytes must survive each growth, including a growth while
  // half of the block is still unread.
  using namespace testing;
  Bytes stream = dbn_metadata(2);
  for (std::uint32_t i = 0; i < 120000; ++i) {
    // Time and price grow with each record, so a lost, repeated or misplaced block changes the
    // text of the items.
    const Bytes r = trade_record({.instrument_id = i % 7 + 1,
                                  .ts_event = 1700000000000000000ull + i,
                                  .price = 4500000000000 + static_cast<std::int64_t>(i) * 250000000,
                                  .size = i % 50 + 1});
    stream.insert(stream.end(), r.begin(), r.end());
  }
  const std::vector<std::string> expected = reference_items(stream);

  DbnDecoder dec;
  std::vector<std::string> got;
  // Here most is the total number of items to reach, not how many to add. The limit also ends the
  // loop after an error, which next() would go on repeating.
  auto drain = [&](std::size_t most) {
    while (got.size() < most) {
      const auto& it = dec.next();
      if (it.kind == DbnDecoder::Item::Kind::need_more) break;
      got.push_back(describe_item(it));
    }
  };
  // These are end positions, not lengths: the pieces are 2 MiB, 2.5 MiB and the remaining megabyte
  // or so.
  const std::size_t cuts[] = {2u << 20, 9u << 19, stream.size()};
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    dec.feed(std::span(stream).subspan(at, cut - at));
    at = cut;
    // The first piece holds about 43,600 trades, so more than half of them are still unread when
    // the second arrives.
    drain(got.size() + 20000);  // leaves half the block unread for the next growth
  }
  drain(expected.size());
  // A wrong count stops the test here, before the long lists are compared item by item.
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
}

TEST(DbnDecoder, AMovedDecoderGoesOnWhereItWas) {
  // Trades are read inline from a window on the decoder's buffer: a move
  // must take the window along and leave none behind.
  using namespace testing;
  Bytes stream = dbn_metadata(2);
  for (std::uint32_t i = 0; i < 9; ++i) {
    // The mapping between the trades makes the decoder leave the inline path and come back to it.
    const Bytes r = i == 4 ? symbol_mapping_record(2, 7, "ESZ4", "ESZ4")
                           : trade_record({.instrument_id = 7, .ts_event = 1000 + i, .price = 4500 + i});
    stream.insert(stream.end(), r.begin(), r.end());
  }
  const std::vector<std::string> expected = reference_items(stream);
  std::vector<std::string> got;
  auto take = [&](DbnDecoder& d, int most) {
    for (int k = 0; k < most; ++k) {
      const auto& it = d.next();
      if (it.kind == DbnDecoder::Item::Kind::need_more) break;
      got.push_back(describe_item(it));
    }
  };
  DbnDecoder first;
  // The last trade has 28 of its 48 bytes, so the decoder also carries an unfinished record
  // through the moves.
  first.feed(std::span(stream).first(stream.size() - 20));  // the last trade cut
  // Takes the metadata and two trades. The second decoder then takes two trades, the mapping and
  // one trade; the third takes the two whole trades left, and the last one once its 20 bytes
  // arrive.
  take(first, 3);
  DbnDecoder second(std::move(first));
  take(second, 4);
  DbnDecoder third;
  // Move assignment onto an existing decoder is a separate path from the move construction above,
  // and has to hand over the same state.
  third = std::move(second);
  take(third, 100);
  third.feed(std::span(stream).last(20));
  take(third, 100);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace vm::db
