// The R|Protocol codec fed with bytes: frames split across arrivals, the
// template id read before anything else, the public key test vectors, reply
// assembly and the paging of cut replays.
#include "rithmic_live/rprotocol_codec.h"

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <sstream>

#include "rithmic_live/gateway_fake.h"
#include "rithmic_live/rprotocol.pb.h"

namespace vm::rp {
namespace {

// "98 B6 4B" -> bytes.
std::string bytes(std::string_view hex) {
  std::string out;
  std::istringstream in{std::string(hex)};
  std::string byte;
  while (in >> byte) out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
  return out;
}

std::string hex(std::string_view b) {
  std::string out;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

Message decoded(std::string_view payload) {
  DecodeResult d = decode(payload);
  EXPECT_TRUE(d.message) << (d.error ? d.error->text() : "");
  return d.message ? *d.message : Message{};
}

TEST(RpWire, PublicKeyVectors) {
  // The documented framed system-info request, byte for byte.
  EXPECT_EQ(hex(encode_system_info("")), "00 00 00 04 98 B6 4B 10");

  const std::string md = encode_market_data("ES", "CME", true, 1, "u");
  EXPECT_TRUE(contains(md, bytes("98 B6 4B 64"))) << hex(md);           // template_id 100
  EXPECT_TRUE(contains(md, bytes("C2 E9 40 01 75"))) << hex(md);        // user_msg "u"
  EXPECT_TRUE(contains(md, bytes("A2 E1 35 02 45 53"))) << hex(md);     // symbol "ES"
  EXPECT_TRUE(contains(md, bytes("AA E1 35 03 43 4D 45"))) << hex(md);  // exchange "CME"

  // A LastTrade written by hand from the vectors: template_id 150, symbol,
  // exchange, trade_price 5000.25 (fixed 64-bit), ssboe 1,700,000,000.
  const std::string trade = bytes(
      "98 B6 4B 96 01  A2 E1 35 02 45 53  AA E1 35 03 43 4D 45  B1 EA 30 00 00 00 00 40 88 B3 40"
      "  A0 A5 49 80 E2 CF AA 06");
  Message m = decoded(trade);
  EXPECT_EQ(m.template_id, kLastTrade);
  ASSERT_NE(m.as<LastTrade>(), nullptr);
  const LastTradeFields& f = m.as<LastTrade>()->fields;
  EXPECT_EQ(f.symbol, "ES");
  EXPECT_EQ(f.exchange, "CME");
  EXPECT_EQ(f.trade_price, 5000.25);
  EXPECT_EQ(f.ssboe, 1700000000);
  EXPECT_FALSE(f.usecs);  // absent stays absent
  EXPECT_FALSE(m.error);

  // A login reply with user_msg and rp_code "0": F2 E9 40 is rp_code.
  Message login = decoded(bytes("98 B6 4B 0B  C2 E9 40 02 76 31  F2 E9 40 01 30"));
  EXPECT_EQ(login.template_id, kResponseLogin);
  EXPECT_EQ(login.user_msg, std::vector<std::string>{"v1"});
  EXPECT_EQ(login.rp_code, std::vector<std::string>{"0"});
  EXPECT_FALSE(login.error);
  ASSERT_NE(login.as<LoginReply>(), nullptr);
  EXPECT_FALSE(login.as<LoginReply>()->unique_user_id);
}

TEST(RpWire, RequestsCarryTheirFields) {
  LoginParams p;
  p.user = "alice";
  p.password = "pw";
  p.system_name = "Rithmic Test";
  p.app_name = "Vellamont";
  p.app_version = "0.2.9";
  p.infra = InfraType::history;
  const std::string f = encode_login(p, "id7");
  pb::RequestLogin m;
  ASSERT_TRUE(m.ParseFromString(f.substr(4)));
  EXPECT_EQ(m.template_id(), 10);
  EXPECT_EQ(m.template_version(), "3.9");
  EXPECT_EQ(m.user(), "alice");
  EXPECT_EQ(m.password(), "pw");
  EXPECT_EQ(m.system_name(), "Rithmic Test");
  EXPECT_EQ(m.app_name(), "Vellamont");
  EXPECT_EQ(m.app_version(), "0.2.9");
  EXPECT_EQ(m.infra_type(), pb::HISTORY_PLANT);
  EXPECT_EQ(m.user_msg(0), "id7");

  pb::RequestTickBarReplay t;
  ASSERT_TRUE(t.ParseFromString(encode_tick_replay({"ESZ4", "CME", 100, 200}, "x").substr(4)));
  EXPECT_EQ(t.template_id(), 206);
  EXPECT_EQ(t.bar_type(), 1);
  EXPECT_EQ(t.bar_sub_type(), 1);
  EXPECT_EQ(t.bar_type_specifier(), "1");
  EXPECT_EQ(t.start_index(), 100);
  EXPECT_EQ(t.finish_index(), 200);
  EXPECT_EQ(t.direction(), pb::FIRST);
  EXPECT_EQ(t.time_order(), pb::FORWARDS);

  pb::RequestTimeBarReplay b;
  ASSERT_TRUE(b.ParseFromString(encode_time_bar_replay({"ESZ4", "CME", BarType::minute, 1, 100, 200}, "x").substr(4)));
  EXPECT_EQ(b.template_id(), 202);
  EXPECT_EQ(b.bar_type(), 2);
  EXPECT_EQ(b.bar_type_period(), 1);
  EXPECT_EQ(b.start_index(), 100);
  EXPECT_EQ(b.finish_index(), 200);
}

TEST(RpWire, TemplateIdIsFoundWhereverItIs) {
  struct Case {
    const char* what;
    std::string payload;
    std::optional<std::int32_t> id;
  } cases[] = {
      {"alone", bytes("98 B6 4B 10"), 16},
      {"after a string, a fixed64 and a fixed32",
       bytes("A2 E1 35 02 45 53  B1 EA 30 00 00 00 00 40 88 B3 40  0D 01 02 03 04  98 B6 4B 96 01"), 150},
      {"the last occurrence wins", bytes("98 B6 4B 10 98 B6 4B 11"), 17},
      {"negative", bytes("98 B6 4B FF FF FF FF FF FF FF FF FF 01"), -1},
      {"missing", bytes("A2 E1 35 02 45 53"), std::nullopt},
      {"empty", "", std::nullopt},
      {"key cut short", bytes("98 B6"), std::nullopt},
      {"number cut short", bytes("98 B6 4B 96"), std::nullopt},
      {"string longer than the message", bytes("98 B6 4B 10 A2 E1 35 09 45"), std::nullopt},
      {"fixed64 cut short", bytes("98 B6 4B 10 B1 EA 30 00 00"), std::nullopt},
      {"group wire type", bytes("98 B6 4B 10 0B"), std::nullopt},
      {"field number 0", bytes("00 01 98 B6 4B 10"), std::nullopt},
  };
  for (const auto& c : cases) {
    TemplateIdResult r = peek_template_id(c.payload);
    EXPECT_EQ(r.id, c.id) << c.what;
    if (!c.id) {
      ASSERT_TRUE(r.error) << c.what;
      EXPECT_EQ(r.error->kind, RthErrorKind::protocol_error) << c.what;
      EXPECT_TRUE(decode(c.payload).error) << c.what;
    }
  }
}

TEST(RpWire, RepeatedScalarsPackedOrUnpacked) {
  // data_bar_ssboe (119202) as two unpacked varints, then as one packed run.
  const std::string unpacked = bytes("98 B6 4B CF 01  90 9A 3A 01  90 9A 3A 02");
  const std::string packed = bytes("98 B6 4B CF 01  92 9A 3A 02 01 02");
  for (const auto& p : {unpacked, packed}) {
    Message m = decoded(p);
    ASSERT_NE(m.as<TickBar>(), nullptr);
    EXPECT_EQ(m.as<TickBar>()->data_bar_ssboe, (std::vector<std::int32_t>{1, 2})) << hex(p);
  }
}

TEST(RpWire, CodesMarkFailuresAndNoData) {
  struct Case {
    const char* what;
    std::vector<std::string> rp, rq;
    bool error;
    std::string text;
  } cases[] = {
      {"success", {"0"}, {}, false, ""},
      {"nothing", {}, {}, false, ""},
      {"code and text", {"3", "bad symbol"}, {}, true, "request rejected: [3] bad symbol"},
      {"code alone", {"3"}, {}, true, "request rejected: [3]"},
      {"no data is marked; replays clear it", {"7", "no data"}, {}, true, "request rejected: [7] no data"},
      {"a row in a multi-message reply", {}, {"0"}, false, ""},
      {"a failing row", {}, {"5", "row failed"}, true, "request rejected: [5] row failed"},
      {"rp_code decides over rq_handler", {"0"}, {"5"}, false, ""},
  };
  for (const auto& c : cases) {
    auto e = reply_error(c.rp, c.rq);
    EXPECT_EQ(e.has_value(), c.error) << c.what;
    if (e) {
      EXPECT_EQ(e->text(), c.text) << c.what;
    }
  }

  pb::ForcedLogout fl;
  fl.set_template_id(77);
  fl.add_rp_code("0");
  fl.add_rp_code("logged in elsewhere");
  Message m = decoded(fl.SerializeAsString());
  ASSERT_TRUE(m.error);
  EXPECT_EQ(m.error->kind, RthErrorKind::forced_logout);
  EXPECT_EQ(m.error->text(), "forced logout: logged in elsewhere");
  EXPECT_TRUE(m.error->is_reconnect_kind());

  // A type we do not read decodes with its common fields and no body.
  Message other = decoded(bytes("98 B6 4B B0 2F  C2 E9 40 01 61"));
  EXPECT_EQ(other.template_id, 6064);
  EXPECT_EQ(other.user_msg, std::vector<std::string>{"a"});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(other.body));
}

TEST(RpFrames, SplitAcrossArrivalsAndSeveralPerMessage) {
  const std::vector<std::string> payloads = {bytes("98 B6 4B 10"), std::string(300, 'x'), bytes("98 B6 4B 11"),
                                             std::string(), bytes("98 B6 4B 12")};
  std::string stream;
  for (const auto& p : payloads) stream += frame(p);
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{64}, stream.size()}) {
    // In two steps (push, pop) and in one (read, frames handed out in place).
    FrameReader two(1024), one(1024);
    std::vector<std::string> got_two, got_one;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      // A fresh copy per arrival that dies afterwards: nothing may point into it later.
      const std::string arrival = stream.substr(i, chunk);
      two.push(arrival);
      while (auto f = two.pop()) got_two.emplace_back(*f);
      one.read(arrival, [&](std::string_view f) { got_one.emplace_back(f); });
    }
    EXPECT_EQ(got_two, payloads) << "chunk " << chunk;
    EXPECT_EQ(got_one, payloads) << "chunk " << chunk;
    EXPECT_EQ(two.buffered(), 0u);
    EXPECT_EQ(one.buffered(), 0u);
    EXPECT_FALSE(two.error());
    EXPECT_FALSE(one.error());
  }

  // A frame announcing more than the limit stops the reader, also after
  // whole frames in the same arrival, and also when its length is split.
  FrameReader r(16);
  r.push(frame(std::string(17, 'y')) + frame("ok"));
  EXPECT_FALSE(r.pop());
  ASSERT_TRUE(r.error());
  EXPECT_EQ(r.error()->text(), "protocol error: a frame of 17 bytes is over the limit of 16");
  r.push(frame("more"));
  EXPECT_FALSE(r.pop());
  const std::string over = frame("ok") + frame(std::string(17, 'y')) + frame("late");
  for (std::size_t cut : {over.size(), std::size_t{7}}) {
    FrameReader o(16);
    std::vector<std::string> got;
    o.read(std::string_view(over).substr(0, cut), [&](std::string_view f) { got.emplace_back(f); });
    o.read(std::string_view(over).substr(cut), [&](std::string_view f) { got.emplace_back(f); });
    EXPECT_EQ(got, std::vector<std::string>{"ok"}) << cut;
    ASSERT_TRUE(o.error()) << cut;
    EXPECT_EQ(o.error()->text(), "protocol error: a frame of 17 bytes is over the limit of 16");
  }

  // An empty frame is a frame (its payload fails to decode, not the reader).
  FrameReader e(16);
  e.push(frame(""));
  auto f = e.pop();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->empty());
}

// Protobuf wire bytes written by hand, so that a test can say exactly what
// a gateway put on the wire: any field order, repeats, padded varints,
// wrong wire types, fields we do not declare.
struct WireWriter {
  std::string out;
  void varint(std::uint64_t v, int pad = 0) {
    while (v >= 0x80 || pad > 0) {
      out.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
      if (v == 0 && pad > 0) {
        // Padding: zero groups with the continuation bit, then a last zero byte.
        while (--pad > 0) out.push_back(static_cast<char>(0x80));
        break;
      }
    }
    out.push_back(static_cast<char>(v));
  }
  void key(std::uint64_t field, unsigned wire, int pad = 0) { varint((field << 3) | wire, pad); }
  void fixed64(std::uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
  void fixed32(std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
  void text(std::string_view t) {
    varint(t.size());
    out.append(t);
  }
};

// Everything a decode result says, as text, so that two results compare as a whole.
std::string describe(const DecodeResult& d) {
  std::ostringstream o;
  auto opt = [&](const char* name, const auto& v) {
    o << name << "=";
    if (v)
      o << *v;
    else
      o << "-";
    o << " ";
  };
  auto list = [&](const char* name, const std::vector<std::string>& v) {
    o << name << "=[";
    for (const auto& s : v) o << hex(s) << ";";
    o << "] ";
  };
  if (d.error) o << "error: " << static_cast<int>(d.error->kind) << " " << d.error->text() << " ";
  if (!d.message) return o.str();
  const Message& m = *d.message;
  o << "id=" << m.template_id << " body=" << m.body.index() << " ";
  list("user_msg", m.user_msg);
  list("rp_code", m.rp_code);
  list("rq", m.rq_handler_rp_code);
  if (m.error) o << "mark=" << static_cast<int>(m.error->kind) << ":" << m.error->text() << " ";
  if (const LastTrade* t = m.as<LastTrade>()) {
    const LastTradeFields& f = t->fields;
    o << "symbol=" << (f.symbol ? hex(*f.symbol) : "-") << " exchange=" << (f.exchange ? hex(*f.exchange) : "-") << " ";
    o << "price=" << (f.trade_price ? std::to_string(std::bit_cast<std::uint64_t>(*f.trade_price)) : "-") << " ";
    opt("size", f.trade_size);
    opt("aggressor", f.aggressor);
    opt("ssboe", f.ssboe);
    opt("usecs", f.usecs);
    opt("source_ssboe", f.source_ssboe);
    opt("source_usecs", f.source_usecs);
    opt("source_nsecs", f.source_nsecs);
    opt("snapshot", t->is_snapshot);
    opt("volume", t->volume);
    opt("presence", t->presence_bits);
  }
  return o.str();
}

TEST(RpWire, OnePassLastTradeEqualsTheGeneratedParser) {
  // Random LastTrade payloads, and payloads that look like one: decode()
  // reads them in one pass, decode_with_protobuf() with the generated
  // parser; both must say exactly the same about every one of them.
  struct Field {
    std::uint64_t number;
    unsigned wire;  // the declared wire type
  };
  const Field declared[] = {
      {110100, 2}, {110101, 2}, {149138, 0}, {110121, 0}, {100006, 1}, {100178, 0},
      {112003, 0}, {100032, 0}, {150100, 0}, {150101, 0}, {150400, 0}, {150401, 0},
      {150404, 0}, {132760, 2}, {132764, 2}, {132766, 2},  // user_msg, rq_handler_rp_code, rp_code
  };
  google::protobuf::LogSilencer quiet;  // protobuf logs texts that are not UTF-8
  std::mt19937_64 rng(20240612);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  auto number_value = [&]() -> std::uint64_t {
    switch (pick(6)) {
      case 0:
        return pick(128);
      case 1:
        return pick(1u << 20);
      case 2:
        return 1700000000 + pick(100000);
      case 3:
        return static_cast<std::uint64_t>(-static_cast<std::int64_t>(1 + pick(1000)));  // a negative int32 on the wire
      case 4:
        return rng();  // beyond 32 bits
      default:
        return 0;
    }
  };
  auto text_value = [&]() -> std::string {
    static const char* texts[] = {"ESZ4", "CME", "", "NYMEX", "a symbol longer than fifteen bytes", "\xff\xfe", "0"};
    return texts[pick(7)];
  };
  int last_trades = 0, failures = 0;
  for (int round = 0; round < 20000; ++round) {
    WireWriter w;
    const int fields = static_cast<int>(pick(20));
    const bool with_id = pick(10) != 0;
    const int id_at = with_id ? static_cast<int>(pick(static_cast<std::uint64_t>(fields) + 1)) : -1;
    for (int k = 0; k <= fields; ++k) {
      if (k == id_at) {
        // Mostly 150; sometimes another id first or after it (the last one wins).
        if (pick(8) == 0) {
          w.key(kTemplateIdField, 0);
          w.varint(pick(2) ? 151 : 75);
        }
        w.key(kTemplateIdField, 0, pick(6) == 0 ? 1 : 0);
        w.varint(pick(12) == 0 ? 101 : 150);
      }
      if (k == fields) break;
      Field f = pick(6) == 0 ? Field{1 + pick(200000), static_cast<unsigned>(std::array{0, 1, 2, 5}[pick(4)])}
                             : declared[pick(std::size(declared))];
      unsigned wire = pick(12) == 0 ? static_cast<unsigned>(std::array{0, 1, 2, 5}[pick(4)]) : f.wire;
      const int pad = pick(10) == 0 ? static_cast<int>(1 + pick(3)) : 0;  // up to a six-byte key
      w.key(f.number, wire, pad);
      switch (wire) {
        case 0:
          w.varint(number_value(), pick(10) == 0 ? 1 : 0);
          break;
        case 1: {
          const double prices[] = {4512.25, 0.0, -1.0, std::nan(""), INFINITY, 1e300};
          w.fixed64(pick(4) ? std::bit_cast<std::uint64_t>(prices[pick(6)]) : rng());
          break;
        }
        case 2:
          w.text(text_value());
          break;
        default:
          w.fixed32(static_cast<std::uint32_t>(rng()));
          break;
      }
    }
    std::string payload = w.out;
    switch (pick(20)) {
      case 0:  // cut short
        payload.resize(pick(payload.size() + 1));
        break;
      case 1:  // a byte changed
        if (!payload.empty()) payload[pick(payload.size())] = static_cast<char>(rng());
        break;
      case 2:  // a group or an unknown wire type
        payload.push_back(static_cast<char>(0x08 | std::array{3, 4, 6, 7}[pick(4)]));
        break;
    }
    const DecodeResult fast = decode(payload);
    const DecodeResult plain = decode_with_protobuf(payload);
    ASSERT_EQ(describe(fast), describe(plain)) << "round " << round << ": " << hex(payload);
    last_trades += fast.message && fast.message->as<LastTrade>() ? 1 : 0;
    failures += fast.error ? 1 : 0;
  }
  // The rounds reach both outcomes in numbers.
  EXPECT_GT(last_trades, 5000);
  EXPECT_GT(failures, 1000);
}

TEST(RpWire, OnePassLastTradeEqualsTheGeneratedParserAtEveryCut) {
  // The fields as a ticker plant writes them (shortest keys, which the one
  // pass matches on their bytes), values of every length up to the longest
  // varint, and each payload cut at every byte: wherever a field ends early
  // the one pass must give the generated parser's answer.
  google::protobuf::LogSilencer quiet;
  std::mt19937_64 rng(99);
  const std::uint64_t numbers[] = {
      0, 1, 127, 128, 16383, 16384, 1u << 21, 1u << 28, 0xffffffffu, 1ull << 35, ~std::uint64_t{0}};
  int cuts = 0;
  for (int round = 0; round < 60; ++round) {
    WireWriter w;
    w.key(110100, 2);
    w.text(round % 3 == 0 ? "a symbol longer than fifteen bytes" : "ESZ4");
    w.key(110101, 2);
    w.text(round % 2 ? "CME" : "");
    w.key(149138, 0);
    w.varint(numbers[rng() % std::size(numbers)]);
    w.key(100006, 1);
    w.fixed64(std::bit_cast<std::uint64_t>(4512.25));
    for (std::uint64_t field : {100178, 112003, 100032, 150100, 150101, 150400, 150401, 150404, 110121}) {
      w.key(field, 0);
      w.varint(numbers[rng() % std::size(numbers)]);
    }
    if (round % 4 == 0) {
      w.key(132766, 2);
      w.text("0");
    }
    w.key(100011, 1);  // an undeclared double
    w.fixed64(rng());
    w.key(kTemplateIdField, 0);
    w.varint(150);
    for (std::size_t cut = 0; cut <= w.out.size(); ++cut, ++cuts) {
      const std::string_view payload = std::string_view(w.out).substr(0, cut);
      ASSERT_EQ(describe(decode(payload)), describe(decode_with_protobuf(payload)))
          << "round " << round << " cut " << cut << ": " << hex(payload);
    }
  }
  EXPECT_GT(cuts, 5000);
}

TEST(RpWire, DamagedBytesAreRefusedNotTrusted) {
  // Real replies, then every one of them cut short and with bytes flipped:
  // decoding either succeeds or reports a protocol error, and never reads
  // outside the bytes it was given (run under the sanitizers).
  std::vector<std::string> seeds = {
      vm::testing::fake_msg::tick_row("u1", {1700000000, 1700000001}, {0, 250000}, 4500.25, 3, 1, 2),
      vm::testing::fake_msg::bar_row("u2", 1700000060, 1, 2, 0.5, 1.5, 10, 4, 6),
      vm::testing::fake_msg::last_trade("ESZ4", "CME", 4500.5, 2, 1700000000, 5),
      vm::testing::fake_msg::forced_logout(),
      vm::testing::fake_msg::replay_end(true, "u3", {"7", "no data"}),
  };
  google::protobuf::LogSilencer quiet;  // protobuf logs every damaged UTF-8 text it meets
  std::mt19937 rng(20240611);
  int decoded_ok = 0;
  for (const auto& seed : seeds) {
    ASSERT_TRUE(decode(seed).message);
    for (std::size_t cut = 0; cut < seed.size(); ++cut) (void)decode(std::string_view(seed).substr(0, cut));
    for (int round = 0; round < 2000; ++round) {
      std::string damaged = seed;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] = static_cast<char>(rng() & 0xff);
      DecodeResult d = decode(damaged);
      EXPECT_NE(d.message.has_value(), d.error.has_value());
      decoded_ok += d.message ? 1 : 0;
      FrameReader r(64);
      r.push(damaged);
      while (r.pop()) {
      }
      r.read(damaged, [](std::string_view) {});
    }
  }
  EXPECT_GT(decoded_ok, 0);
}

Message reply(std::int32_t id, std::string user_msg, std::vector<std::string> rp = {},
              std::vector<std::string> rq = {}) {
  Message m;
  m.template_id = id;
  if (!user_msg.empty()) m.user_msg = {std::move(user_msg)};
  m.rp_code = std::move(rp);
  m.rq_handler_rp_code = std::move(rq);
  m.error = reply_error(m.rp_code, m.rq_handler_rp_code);
  return m;
}

TEST(RpReplies, MatchedByUserMsgEndedByRpCode) {
  ReplyAssembler a;
  a.expect(1, "u1", kResponseTickBarReplay, true);
  a.expect(2, "u2", kResponseTickBarReplay, true);
  a.expect(3, "u3", kResponseLogin, false);

  auto m = reply(kResponseTickBarReplay, "u2", {}, {"0"});
  auto o = a.offer(m);
  EXPECT_TRUE(o.matched);
  EXPECT_FALSE(o.done);
  m = reply(kResponseTickBarReplay, "u1", {}, {"0"});
  EXPECT_FALSE(a.offer(m).done);
  m = reply(kResponseTickBarReplay, "u2", {}, {"0"});
  EXPECT_FALSE(a.offer(m).done);
  m = reply(kResponseTickBarReplay, "u2", {"0"});
  o = a.offer(m);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(o.done->id, 2u);
  EXPECT_EQ(o.done->replies.size(), 3u);
  EXPECT_TRUE(o.done->replies.back().ends_reply());

  // A single reply completes at once, codes or not.
  m = reply(kResponseLogin, "u3");
  o = a.offer(m);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(o.done->id, 3u);

  // A message for nobody stays with the caller, untouched.
  m = reply(kResponseTickBarReplay, "someone-else", {}, {"0"});
  o = a.offer(m);
  EXPECT_FALSE(o.matched);
  EXPECT_EQ(m.user_msg, std::vector<std::string>{"someone-else"});

  m = reply(kResponseTickBarReplay, "u1", {"7", "no data"});
  o = a.offer(m);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(o.done->id, 1u);
  EXPECT_EQ(o.done->replies.size(), 2u);
  EXPECT_TRUE(a.empty());
}

TEST(RpReplies, WithoutUserMsgTheOldestOfItsTemplate) {
  ReplyAssembler a;
  a.expect(1, "u1", kResponseMarketData, false);
  a.expect(2, "u2", kResponseFrontMonth, false);
  a.expect(3, "u3", kResponseMarketData, false);
  auto m = reply(kResponseMarketData, "");
  auto o = a.offer(m);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(o.done->id, 1u);
  m = reply(kResponseMarketData, "");
  o = a.offer(m);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(o.done->id, 3u);
  // A LastTrade matches no request.
  m = reply(kLastTrade, "");
  EXPECT_FALSE(a.offer(m).matched);
  a.forget(2);
  EXPECT_TRUE(a.empty());
}

TEST(RpReplies, RejectEndsTheRequestItEchoes) {
  ReplyAssembler a;
  a.expect(1, "u1", kResponseTimeBarReplay, true);
  a.expect(2, "u2", kResponseLogin, false);
  auto m = reply(kReject, "u1");  // no codes at all: still a refusal
  auto o = a.offer(m);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(o.done->id, 1u);
  ASSERT_TRUE(o.done->replies.back().error);
  EXPECT_EQ(o.done->replies.back().error->text(), "request rejected");
  // A Reject echoing nobody goes to the stream.
  m = reply(kReject, "", {"1", "bad template"});
  EXPECT_FALSE(a.offer(m).matched);
  EXPECT_EQ(a.take_all(), std::vector<std::uint64_t>{2});
}

// Replies of one replay page: tick rows at the given seconds, then the end.
std::vector<Message> tick_page(const std::vector<std::int32_t>& seconds, std::vector<std::string> end = {"0"}) {
  std::vector<Message> page;
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    Message m = reply(kResponseTickBarReplay, "u", {}, {"0"});
    TickBar t;
    t.data_bar_ssboe = {seconds[i], seconds[i]};
    t.data_bar_usecs = {0, static_cast<std::int32_t>(i)};
    t.close_price = 1.0 + static_cast<double>(i);
    m.body = t;
    page.push_back(m);
  }
  page.push_back(reply(kResponseTickBarReplay, "u", std::move(end)));
  return page;
}

std::vector<Message> bar_page(const std::vector<std::int32_t>& markers, std::vector<std::string> end = {"0"}) {
  std::vector<Message> page;
  for (auto mk : markers) {
    Message m = reply(kResponseTimeBarReplay, "u", {}, {"0"});
    TimeBar b;
    b.marker = mk;
    m.body = b;
    page.push_back(m);
  }
  page.push_back(reply(kResponseTimeBarReplay, "u", std::move(end)));
  return page;
}

std::vector<std::int32_t> rows(const std::vector<Message>& out) {
  std::vector<std::int32_t> t;
  for (const auto& m : out) {
    if (const auto* tb = m.as<TickBar>()) t.push_back(*tick_row_second(*tb));
    if (const auto* bb = m.as<TimeBar>()) t.push_back(*bb->marker);
  }
  return t;
}

TEST(ReplayPager, ACutPageIsPagedOnFromItsLastTime) {
  // Cut at 4 rows: the second page starts at the last second (12) and must
  // not repeat the two rows of second 12 the first page already gave.
  ReplayPager p(ReplayPager::Kind::ticks, 10, 20, 4);
  std::vector<Message> out;
  EXPECT_TRUE(p.take_page(tick_page({10, 11, 12, 12}), out));
  EXPECT_EQ(p.next_start(), 12);
  EXPECT_TRUE(p.take_page(tick_page({12, 12, 12, 13}), out));
  EXPECT_EQ(p.next_start(), 13);
  EXPECT_FALSE(p.take_page(tick_page({13, 15}), out));
  EXPECT_EQ(rows(out), (std::vector<std::int32_t>{10, 11, 12, 12, 12, 13, 15}));
  EXPECT_EQ(p.pages(), 3);

  // Bars: the next page starts at the last marker and drops what it repeats.
  ReplayPager b(ReplayPager::Kind::bars, 0, 1000, 3);
  std::vector<Message> bars;
  EXPECT_TRUE(b.take_page(bar_page({60, 120, 180}), bars));
  EXPECT_EQ(b.next_start(), 180);
  EXPECT_FALSE(b.take_page(bar_page({180, 240}), bars));
  EXPECT_EQ(rows(bars), (std::vector<std::int32_t>{60, 120, 180, 240}));
}

TEST(ReplayPager, WhenToStop) {
  struct Case {
    const char* what;
    std::vector<Message> page;
    bool again;
  } cases[] = {
      {"a page under the cut", tick_page({10, 11}), false},
      {"a full page reaching the window's end", tick_page({10, 11, 19, 20}), false},
      {"a full page ending in an error", tick_page({10, 11, 12, 13}, {"3", "failed"}), false},
      {"a full page short of the end", tick_page({10, 11, 12, 13}), true},
  };
  for (auto& c : cases) {
    ReplayPager p(ReplayPager::Kind::ticks, 10, 20, 4);
    std::vector<Message> out;
    EXPECT_EQ(p.take_page(c.page, out), c.again) << c.what;
    // Every message of the page is kept, the end included.
    EXPECT_EQ(out.size(), c.page.size()) << c.what;
  }

  // "No data" ends a page cleanly: its mark is cleared.
  ReplayPager p(ReplayPager::Kind::bars, 0, 100, 10);
  std::vector<Message> out;
  EXPECT_FALSE(p.take_page(bar_page({}, {"7", "no data"}), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].error);
}

TEST(ReplayPager, AnInstantLongerThanAPageMovesOnToTheNextSecond) {
  ReplayPager p(ReplayPager::Kind::ticks, 10, 20, 3);
  std::vector<Message> out;
  EXPECT_TRUE(p.take_page(tick_page({12, 12, 12}), out));
  EXPECT_EQ(p.next_start(), 12);
  // The gateway gives the same three rows again: nothing new; go on at 13.
  EXPECT_TRUE(p.take_page(tick_page({12, 12, 12}), out));
  EXPECT_EQ(p.next_start(), 13);
  EXPECT_FALSE(p.take_page(tick_page({14}), out));
  EXPECT_EQ(rows(out), (std::vector<std::int32_t>{12, 12, 12, 14}));
}

}  // namespace
}  // namespace vm::rp
