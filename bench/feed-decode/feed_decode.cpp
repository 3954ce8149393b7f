// Feed decoding benchmark: DBN trade records (Databento live) and R|Protocol
// LastTrade frames (Rithmic ticker plant) decoded the way the live clients do
// it, each beside a memcpy of the same bytes in the same run.
//
//   bench_feed_decode [trades] [dbn|rp]     (default 1,000,000 of each, both feeds)
//
// Figures are reported, never asserted.

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <random>

#include "bench/lib/native_bench.h"
#include "databento_live/dbn_decoder.h"
#include "rithmic_live/rprotocol.pb.h"
#include "rithmic_live/rprotocol_codec.h"

namespace {

using namespace vm::bench;
using Bytes = std::vector<std::uint8_t>;

template <class T>
void put(Bytes& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// A DBN v2 stream: metadata, then `n` trade records of a random walk.
Bytes dbn_stream(std::size_t n) {
  Bytes out = {'D', 'B', 'N', 2, 24, 0, 0, 0};
  out.resize(out.size() + 24);
  std::mt19937_64 rng(7);
  std::int64_t price = 4512250000000;
  std::uint64_t ts = 1700000000000000000ull;
  const std::size_t base = out.size();
  out.resize(base + n * 48);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = base + i * 48;
    out[at] = 12;  // 48 bytes
    out[at + 1] = 0x00;
    put<std::uint16_t>(out, at + 2, 1);
    put<std::uint32_t>(out, at + 4, 1 + static_cast<std::uint32_t>(rng() % 3));
    ts += 1000 + rng() % 100000;
    put<std::uint64_t>(out, at + 8, ts);
    price += (static_cast<std::int64_t>(rng() % 3) - 1) * 250000000;
    put<std::int64_t>(out, at + 16, price);
    put<std::uint32_t>(out, at + 24, 1 + static_cast<std::uint32_t>(rng() % 20));
    out[at + 28] = 'T';
    out[at + 29] = "ABN"[rng() % 3];
    put<std::uint64_t>(out, at + 32, ts + 500);
    put<std::int32_t>(out, at + 40, 100);
    put<std::uint32_t>(out, at + 44, static_cast<std::uint32_t>(i));
  }
  return out;
}

struct Sum {
  std::size_t records = 0;
  double price = 0;
};

Sum decode_dbn(const Bytes& stream, std::size_t piece) {
  vm::db::DbnDecoder dec;
  Sum s;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    dec.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
    // The sums of one drain in locals, the price in its own integer type: a
    // floating-point sum stays in memory across the decoder's calls, and its
    // chain of adds through memory cost more per record than the decoding.
    std::size_t records = 0;
    std::int64_t price = 0;
    for (;;) {
      const auto& it = dec.next();
      if (it.kind != vm::db::DbnDecoder::Item::Kind::record) {
        if (it.kind == vm::db::DbnDecoder::Item::Kind::metadata) continue;
        break;
      }
      if (auto* t = std::get_if<vm::db::TradeRecord>(&it.record)) {
        ++records;
        price += t->price;
      }
    }
    s.records += records;
    s.price += static_cast<double>(price);
  }
  return s;
}

// LastTrade frames as a ticker plant sends them: our fields plus a few that
// the client does not declare (skipped as unknown), one frame per WebSocket
// message, the messages back to back in one block.
struct RpMessages {
  std::string block;
  std::vector<std::string_view> messages;
};

RpMessages rp_messages(std::size_t n) {
  RpMessages out;
  std::vector<std::size_t> ends;
  std::mt19937_64 rng(11);
  double price = 4512.25;
  std::int32_t ssboe = 1700000000, usecs = 0;
  const char* symbols[] = {"ESZ4", "NQZ4", "CLF5"};
  for (std::size_t i = 0; i < n; ++i) {
    vm::rp::pb::LastTrade m;
    m.set_template_id(150);
    m.set_symbol(symbols[rng() % 3]);
    m.set_exchange(i % 3 == 2 ? "NYMEX" : "CME");
    m.set_presence_bits(7);
    price += (static_cast<int>(rng() % 3) - 1) * 0.25;
    m.set_trade_price(price);
    m.set_trade_size(1 + static_cast<std::int32_t>(rng() % 20));
    m.set_aggressor(1 + static_cast<std::int32_t>(rng() % 2));
    m.set_volume(100000 + i);
    usecs += 1000 + static_cast<std::int32_t>(rng() % 50000);
    if (usecs >= 1000000) {
      usecs -= 1000000;
      ++ssboe;
    }
    m.set_ssboe(ssboe);
    m.set_usecs(usecs);
    m.set_source_ssboe(ssboe);
    m.set_source_usecs(usecs);
    m.set_source_nsecs(usecs * 1000 + 17);
    std::string payload = m.SerializeAsString();
    // Undeclared fields: two doubles (net change, vwap) and a text.
    auto unknown_double = [&](std::uint32_t field, double v) {
      std::uint64_t key = (std::uint64_t{field} << 3) | 1;
      while (key >= 0x80) {
        payload.push_back(static_cast<char>((key & 0x7f) | 0x80));
        key >>= 7;
      }
      payload.push_back(static_cast<char>(key));
      payload.append(reinterpret_cast<const char*>(&v), 8);
    };
    unknown_double(100011, -3.5);
    unknown_double(101379, price - 1.0);
    out.block += vm::rp::frame(payload);
    ends.push_back(out.block.size());
  }
  std::size_t at = 0;
  for (std::size_t end : ends) {
    out.messages.push_back(std::string_view(out.block).substr(at, end - at));
    at = end;
  }
  return out;
}

Sum decode_rp(const std::vector<std::string_view>& messages) {
  vm::rp::FrameReader frames(16u << 20);
  Sum s;
  for (const auto& msg : messages) {
    frames.read(msg, [&](std::string_view payload) {
      auto d = vm::rp::decode(payload);
      if (!d.message) return;
      if (auto* t = d.message->as<vm::rp::LastTrade>()) {
        ++s.records;
        s.price += t->fields.trade_price.value_or(0);
      }
    });
  }
  return s;
}

// One memcpy of the same bytes into memory faulted in before timing.
double copy_seconds(const void* src, std::size_t n) {
  std::vector<char> dst(n, 1);
  return best_seconds([&] {
    std::memcpy(dst.data(), src, n);
    keep(dst[n / 2]);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atoll(argv[1])) : 1000000;
  print_heading("feed decoding, " + std::to_string(n) + " trades per case");
  Table table(
      {"case", "bytes MB", "records", "decode ms", "decode GB/s", "memcpy ms", "memcpy GB/s", "ratio", "target"});

  const std::string only = argc > 2 ? argv[2] : "";
  double one_buffer = 0, dbn_copy = 0;
  if (only != "rp") {
    const Bytes dbn = dbn_stream(n);
    const double mb = static_cast<double>(dbn.size()) / 1e6;
    dbn_copy = copy_seconds(dbn.data(), dbn.size());
    for (std::size_t piece : {dbn.size(), std::size_t{16384}}) {
      Sum got;
      double t = best_seconds([&] { got = decode_dbn(dbn, piece); });
      keep(got);
      if (piece == dbn.size()) one_buffer = t;
      table.add({piece == dbn.size() ? "DBN trades, one buffer" : "DBN trades, 16 KiB arrivals", fixed(mb, 1),
                 std::to_string(got.records), fixed(t * 1e3, 1), fixed(mb / 1e3 / t, 2), fixed(dbn_copy * 1e3, 1),
                 fixed(mb / 1e3 / dbn_copy, 2), fixed(dbn_copy / t, 3), ">= 0.25"});
    }
  }
  if (only != "dbn") {
    const RpMessages rp = rp_messages(n);
    const double rp_mb = static_cast<double>(rp.block.size()) / 1e6;
    const double rp_copy = copy_seconds(rp.block.data(), rp.block.size());
    Sum got;
    double t = best_seconds([&] { got = decode_rp(rp.messages); });
    keep(got);
    table.add({"R|Protocol LastTrade, frame per message", fixed(rp_mb, 1), std::to_string(got.records),
               fixed(t * 1e3, 1), fixed(rp_mb / 1e3 / t, 2), fixed(rp_copy * 1e3, 1), fixed(rp_mb / 1e3 / rp_copy, 2),
               fixed(rp_copy / t, 3), ">= 0.1"});
  }
  table.print();
  if (only != "rp") {
    // What the one-buffer case pays besides decoding: its bytes land in memory
    // the decoder has just allocated, and first touching fresh pages is slow on
    // some machines. The same memcpy into fresh memory, for comparison.
    const std::size_t bytes = n * 48 + 32;
    std::vector<char> src(bytes, 1);
    const double fresh = best_seconds([&] {
      std::unique_ptr<char[]> dst(new char[bytes]);
      std::memcpy(dst.get(), src.data(), bytes);
      keep(dst[bytes / 2]);
    });
    std::printf("memcpy of the DBN bytes into newly allocated memory: %.1f ms (one buffer: ratio %.3f to that)\n",
                fresh * 1e3, fresh / one_buffer);
    // The floor of the one-buffer case: the one copy into a block the kernel
    // has just handed out, mapped as the decoder maps a large block (huge
    // pages advised, faulted in with one call), with nothing decoded.
    const double floor = best_seconds([&] {
      void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return;
      (void)::madvise(p, bytes, MADV_HUGEPAGE);
      (void)::madvise(p, bytes, 23);  // MADV_POPULATE_WRITE
      std::memcpy(p, src.data(), bytes);
      keep(static_cast<char*>(p)[bytes / 2]);
      ::munmap(p, bytes);
    });
    std::printf(
        "memcpy of the DBN bytes into a fresh block mapped as the decoder maps it: %.1f ms "
        "(the most the one-buffer ratio can reach here: %.3f; one buffer: %.3f of that)\n",
        floor * 1e3, dbn_copy / floor, floor / one_buffer);
  }
  return 0;
}
