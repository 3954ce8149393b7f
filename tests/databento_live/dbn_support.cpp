/*
 * Builds DBN streams byte by byte for the decoder tests and reads them back with a second,
 * deliberately plain reader. The builders start from a zeroed block with a filled header, then
 * write fields at fixed offsets that depend on the version. The reader, reference_items, takes a
 * complete stream, unpacks it first if it is compressed, and walks it by record length, giving one
 * line of text per item. Those lines must match the format the decoder tests produce for their own
 * items, so a change to either side needs the same change in the other.
 */
#include "databento_live/dbn_support.h"

#include <unicode/ustring.h>
#include <zstd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace vm::db::testing {

namespace {

// Writes v in the host's byte order without checking bounds. Callers name T because its size
// decides how many bytes are written: a plain 1 would be an int and cover four bytes where the
// publisher field has two.
template <class T>
void put(Bytes& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}

Bytes header(std::size_t size, std::uint8_t rtype, std::uint32_t instrument_id, std::uint64_t ts_event) {
  Bytes b(size, 0);
  // The length counts 4-byte words in a single byte, so the size must be a multiple of 4 and at
  // most 1020; 320 bytes give 80.
  b[0] = static_cast<std::uint8_t>(size / 4);
  b[1] = rtype;
  put<std::uint16_t>(b, 2, 1);
  put<std::uint32_t>(b, 4, instrument_id);
  put<std::uint64_t>(b, 8, ts_event);
  return b;
}

void put_text(Bytes& b, std::size_t at, std::size_t cap, std::string_view text) {
  // Adds no terminator: the zeros of the block serve as one. A text of cap bytes or more therefore
  // leaves the field unterminated, which the tests use on purpose.
  std::size_t n = std::min(text.size(), cap);
  std::memcpy(b.data() + at, text.data(), n);
}

}  // namespace

Bytes dbn_metadata(std::uint8_t version, std::uint32_t body_len) {
  Bytes b = {'D', 'B', 'N', version, 0, 0, 0, 0};
  put<std::uint32_t>(b, 4, body_len);
  // The filler is not zero, so a reader that failed to skip the body would take 0xAB as a length
  // of 171 words, or 684 bytes.
  b.resize(8 + body_len, 0xAB);
  return b;
}

Bytes trade_record(const TradeFields& t) {
  Bytes b = header(48, 0x00, t.instrument_id, t.ts_event);
  put<std::int64_t>(b, 16, t.price);
  put<std::uint32_t>(b, 24, t.size);
  b[28] = 'T';
  b[29] = static_cast<std::uint8_t>(t.side);
  // Kept apart from the event time so that swapped fields are noticed.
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
  // Each symbol has 71 bytes here, against 22 in version 1. They start at 17 and 89, and the bytes
  // at 16 and 88 stay zero.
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
  // The text ends at byte 318, where the code follows, and then the last-message flag. Version 1
  // has neither, so its text runs to the end of the record and the code argument is ignored.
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
  // One byte more than in an error record, since only the code follows the text.
  put_text(b, 16, 303, text);
  b[319] = code;
  return b;
}

Bytes raw_record(std::uint8_t rtype, std::uint8_t length_words, std::uint32_t instrument_id) {
  // The block has at least one byte, so that a stated length of 0 can still be written. Header
  // fields go in only as far as the size allows.
  std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(length_words) * 4, 1);
  Bytes b(size, 0);
  b[0] = length_words;
  if (size > 1) b[1] = rtype;
  if (size >= 8) put<std::uint32_t>(b, 4, instrument_id);
  return b;
}

Bytes zstd_compress(const Bytes& plain) {
  // The bound is large enough for the worst case, so the call cannot fail for lack of room. Each
  // call gives a complete frame, which is why results can be joined.
  Bytes out(ZSTD_compressBound(plain.size()));
  std::size_t n = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

Bytes zstd_decompress(const Bytes& compressed) {
  ZSTD_DStream* d = ZSTD_createDStream();
  ZSTD_initDStream(d);
  Bytes out;
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  std::vector<std::uint8_t> chunk(ZSTD_DStreamOutSize());
  for (;;) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    std::size_t rc = ZSTD_decompressStream(d, &o, &in);
    if (ZSTD_isError(rc)) {
      ZSTD_freeDStream(d);
      throw std::runtime_error(ZSTD_getErrorName(rc));
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(o.pos));
    // A full chunk may mean that more output is waiting inside the decompressor, so used-up input
    // alone does not end the loop. Input left after a frame starts the next one.
    if (o.pos < o.size && in.pos == in.size) break;
  }
  ZSTD_freeDStream(d);
  return out;
}

namespace {

template <class T>
T get(const Bytes& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

// The text of a fixed-size field up to its first NUL, when there is one and
// the bytes are well-formed UTF-8 (as ICU judges it); "-" otherwise.
std::string field_text(const Bytes& b, std::size_t at, std::size_t cap) {
  const auto* begin = reinterpret_cast<const char*>(b.data() + at);
  const void* nul = std::memchr(begin, 0, cap);
  if (!nul) return "-";
  const auto n = static_cast<std::int32_t>(static_cast<const char*>(nul) - begin);
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t len = 0;
  // With no target buffer ICU only measures and validates, and U_SENTINEL makes ill-formed input
  // an error instead of replacing it. A valid text thus ends in an overflow, as \"ESZ4\" does, or
  // in the not-terminated warning when it is empty.
  u_strFromUTF8WithSub(nullptr, 0, &len, begin, n, U_SENTINEL, nullptr, &err);
  if (err != U_ZERO_ERROR && err != U_BUFFER_OVERFLOW_ERROR && err != U_STRING_NOT_TERMINATED_WARNING) return "-";
  return "'" + std::string(begin, static_cast<std::size_t>(n)) + "'";
}

}  // namespace

std::vector<std::string> reference_items(const Bytes& input) {
  std::vector<std::string> items;
  Bytes s = input;
  if (s.size() >= 4) {
    const auto magic = get<std::uint32_t>(s, 0);
    // Accepts the zstd frame magic and the sixteen skippable-frame values from 0x184D2A50 to
    // 0x184D2A5F.
    if (magic == 0xFD2FB528u || (magic & 0xFFFFFFF0u) == 0x184D2A50u) s = zstd_decompress(s);
  }
  // Too short for the metadata prefix: like any incomplete tail, this gives no item and no error.
  if (s.size() < 8) return items;
  if (std::memcmp(s.data(), "DBN", 3) != 0) {
    items.push_back("error the stream does not begin with DBN metadata");
    return items;
  }
  const std::uint8_t version = s[3];
  if (version < 1 || version > 3) {
    items.push_back("error DBN version " + std::to_string(version) + " is not supported");
    return items;
  }
  const std::size_t body = get<std::uint32_t>(s, 4);
  // Subtracting is fine because at least 8 bytes are known to be there.
  if (s.size() - 8 < body) return items;
  items.push_back("metadata v" + std::to_string(version));
  const bool v1 = version == 1;
  for (std::size_t at = 8 + body; at < s.size();) {
    const std::size_t len = std::size_t{s[at]} * 4;
    if (len < 16) {
      items.push_back("error record length of " + std::to_string(len) + " bytes is below the 16-byte header");
      return items;
    }
    if (s.size() - at < len) return items;
    const Bytes r(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
    std::string line = "record " + std::to_string(r[0]) + "/" + std::to_string(r[1]) + "/" +
                       std::to_string(get<std::uint16_t>(r, 2)) + "/" + std::to_string(get<std::uint32_t>(r, 4)) + "/" +
                       std::to_string(get<std::uint64_t>(r, 8)) + " ";
    const std::uint8_t rtype = r[1];
    // The value means nothing for unknown types, so known has to be tested before it is compared.
    const std::size_t fixed = rtype == 0x00 ? 48 : v1 ? 80 : rtype == 0x16 ? 176 : 320;
    const bool known = rtype == 0x00 || rtype == 0x15 || rtype == 0x16 || rtype == 0x17;
    if (!known) {
      line += "other";
    } else if (len < fixed) {
      line += "undersized " + std::to_string(fixed);
    } else if (rtype == 0x00) {
      line += "trade " + std::to_string(get<std::int64_t>(r, 16)) + " " + std::to_string(get<std::uint32_t>(r, 24)) +
              " " + std::to_string(r[28]) + " " + std::to_string(r[29]) + " " + std::to_string(r[30]) + " " +
              std::to_string(r[31]) + " " + std::to_string(get<std::uint64_t>(r, 32)) + " " +
              std::to_string(get<std::int32_t>(r, 40)) + " " + std::to_string(get<std::uint32_t>(r, 44));
    } else if (rtype == 0x16) {
      line += "mapping " + (v1 ? field_text(r, 16, 22) : field_text(r, 17, 71)) + " " +
              (v1 ? field_text(r, 38, 22) : field_text(r, 89, 71));
    } else if (rtype == 0x15) {
      // Version 1 has no code and no flag, so it prints as '-' and 'last'.
      line += "error-record " + (v1 ? field_text(r, 16, 64) : field_text(r, 16, 302)) + " " +
              (v1 ? std::string("-") : std::to_string(r[318])) + " " + (v1 || r[319] != 0 ? "last" : "more");
    } else {
      line += "system " + (v1 ? field_text(r, 16, 64) : field_text(r, 16, 303)) + " " +
              (v1 ? std::string("-") : std::to_string(r[319]));
    }
    items.push_back(line);
  }
  return items;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vm::db::testing
