#include "databento_live/dbn_support.h"

#include <zstd.h>

#include <cstring>
#include <stdexcept>

namespace vm::db::testing {

namespace {

template <class T>
void put(Bytes& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}

Bytes header(std::size_t size, std::uint8_t rtype, std::uint32_t instrument_id, std::uint64_t ts_event) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(size / 4);
  b[1] = rtype;
  put<std::uint16_t>(b, 2, 1);
  put<std::uint32_t>(b, 4, instrument_id);
  put<std::uint64_t>(b, 8, ts_event);
  return b;
}

void put_text(Bytes& b, std::size_t at, std::size_t cap, std::string_view text) {
  std::size_t n = std::min(text.size(), cap);
  std::memcpy(b.data() + at, text.data(), n);
}

}  // namespace

Bytes dbn_metadata(std::uint8_t version, std::uint32_t body_len) {
  Bytes b = {'D', 'B', 'N', version, 0, 0, 0, 0};
  put<std::uint32_t>(b, 4, body_len);
  b.resize(8 + body_len, 0xAB);
  return b;
}

Bytes trade_record(const TradeFields& t) {
  Bytes b = header(48, 0x00, t.instrument_id, t.ts_event);
  put<std::int64_t>(b, 16, t.price);
  put<std::uint32_t>(b, 24, t.size);
  b[28] = 'T';
  b[29] = static_cast<std::uint8_t>(t.side);
  put<std::uint64_t>(b, 32, t.ts_event + 1000);
  return b;
}

Bytes symbol_mapping_record(std::uint8_t version, std::uint32_t instrument_id, std::string_view in_symbol,
                            std::string_view out_symbol) {
  if (version == 1) {
    Bytes b = header(80, 0x16, instrument_id, 0);
    put_text(b, 16, 22, in_symbol);
    put_text(b, 38, 22, out_symbol);
    return b;
  }
  Bytes b = header(176, 0x16, instrument_id, 0);
  put_text(b, 17, 71, in_symbol);
  put_text(b, 89, 71, out_symbol);
  return b;
}

Bytes error_record(std::uint8_t version, std::string_view text, std::uint8_t code) {
  if (version == 1) {
    Bytes b = header(80, 0x15, 0, 0);
    put_text(b, 16, 64, text);
    return b;
  }
  Bytes b = header(320, 0x15, 0, 0);
  put_text(b, 16, 302, text);
  b[318] = code;
  b[319] = 1;
  return b;
}

Bytes system_record(std::uint8_t version, std::string_view text, std::uint8_t code) {
  if (version == 1) {
    Bytes b = header(80, 0x17, 0, 0);
    put_text(b, 16, 64, text);
    return b;
  }
  Bytes b = header(320, 0x17, 0, 0);
  put_text(b, 16, 303, text);
  b[319] = code;
  return b;
}

Bytes raw_record(std::uint8_t rtype, std::uint8_t length_words, std::uint32_t instrument_id) {
  std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(length_words) * 4, 1);
  Bytes b(size, 0);
  b[0] = length_words;
  if (size > 1) b[1] = rtype;
  if (size >= 8) put<std::uint32_t>(b, 4, instrument_id);
  return b;
}

Bytes zstd_compress(const Bytes& plain) {
  Bytes out(ZSTD_compressBound(plain.size()));
  std::size_t n = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vm::db::testing
