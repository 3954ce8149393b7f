#include "databento_live/dbn_decoder.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace vm::db {

namespace {

// Magic numbers of a zstd frame and of zstd's skippable frames, little-endian.
constexpr std::uint32_t kZstdMagic = 0xFD2FB528u;
constexpr std::uint32_t kZstdSkippableMask = 0xFFFFFFF0u;
constexpr std::uint32_t kZstdSkippableMagic = 0x184D2A50u;
constexpr std::size_t kMetadataPrefix = 8;  // "DBN", version, u32 length

// Text fields of a record, by version: offset and capacity of each.
struct TextField {
  std::size_t offset, capacity;
};
struct Layout {
  RecordSizes sizes;
  TextField mapping_in, mapping_out, error_text, system_text;
  std::optional<std::size_t> error_code, error_is_last, system_code;
};

std::optional<Layout> layout_for(std::uint8_t version) {
  switch (version) {
    case 1:
      // Version 1 records are 80 bytes with 22-byte symbols and 64-byte texts
      // and carry no codes. Only the mapping size is confirmed; keep every
      // version-1 offset in this one place.
      return Layout{{kTradeSize, 80, 80, 80}, {16, 22}, {38, 22}, {16, 64}, {16, 64}, {}, {}, {}};
    case 2:
    case 3:
      return Layout{{kTradeSize, 176, 320, 320}, {17, 71}, {89, 71}, {16, 302}, {16, 303}, 318, 319, 319};
    default:
      return std::nullopt;
  }
}

template <class T>
T load_le(const std::uint8_t* p) {
  T v{};
  // The build targets little-endian machines only, like the DBN format itself.
  std::memcpy(&v, p, sizeof(T));
  return v;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A fixed-size character field: the bytes before the first NUL, when there is
// one inside the field and they form UTF-8.
std::optional<std::string> c_text(const std::uint8_t* rec, TextField f) {
  const char* begin = reinterpret_cast<const char*>(rec + f.offset);
  const void* nul = std::memchr(begin, 0, f.capacity);
  if (!nul) return std::nullopt;
  std::string_view text(begin, static_cast<const char*>(nul) - begin);
  if (!valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

RecordHeader read_header(const std::uint8_t* p) {
  RecordHeader h;
  h.length_words = p[0];
  h.rtype = p[1];
  h.publisher_id = load_le<std::uint16_t>(p + 2);
  h.instrument_id = load_le<std::uint32_t>(p + 4);
  h.ts_event = load_le<std::uint64_t>(p + 8);
  return h;
}

DbnRecord decode_record(const std::uint8_t* p, std::size_t len, const Layout& lay) {
  RecordHeader h = read_header(p);
  auto undersized = [&](std::size_t fixed) -> std::optional<DbnRecord> {
    if (len < fixed) return DbnRecord{UndersizedRecord{h, fixed}};
    return std::nullopt;
  };
  switch (h.rtype) {
    case kRtypeTrade: {
      if (auto u = undersized(lay.sizes.trade)) return *u;
      TradeRecord t;
      t.hd = h;
      t.price = load_le<std::int64_t>(p + 16);
      t.size = load_le<std::uint32_t>(p + 24);
      t.action = static_cast<char>(p[28]);
      t.side = static_cast<char>(p[29]);
      t.flags = p[30];
      t.depth = p[31];
      t.ts_recv = load_le<std::uint64_t>(p + 32);
      t.ts_in_delta = load_le<std::int32_t>(p + 40);
      t.sequence = load_le<std::uint32_t>(p + 44);
      return t;
    }
    case kRtypeSymbolMapping: {
      if (auto u = undersized(lay.sizes.symbol_mapping)) return *u;
      return SymbolMappingRecord{h, c_text(p, lay.mapping_in), c_text(p, lay.mapping_out)};
    }
    case kRtypeError: {
      if (auto u = undersized(lay.sizes.error)) return *u;
      ErrorRecord e;
      e.hd = h;
      e.err = c_text(p, lay.error_text);
      if (lay.error_code) e.code = p[*lay.error_code];
      if (lay.error_is_last) e.is_last = p[*lay.error_is_last] != 0;
      return e;
    }
    case kRtypeSystem: {
      if (auto u = undersized(lay.sizes.system)) return *u;
      SystemRecord s;
      s.hd = h;
      s.msg = c_text(p, lay.system_text);
      if (lay.system_code) s.code = p[*lay.system_code];
      return s;
    }
    default:
      return OtherRecord{h};
  }
}

// A byte queue with a read position; compacted as it is consumed.
struct ByteQueue {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;

  std::size_t size() const { return bytes.size() - pos; }
  const std::uint8_t* data() const { return bytes.data() + pos; }
  void append(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
  void consume(std::size_t n) {
    pos += n;
    if (pos == bytes.size()) {
      bytes.clear();
      pos = 0;
    } else if (pos > 65536 && pos * 2 > bytes.size()) {
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
      pos = 0;
    }
  }
};

}  // namespace

const RecordHeader& header_of(const DbnRecord& r) {
  return std::visit([](const auto& rec) -> const RecordHeader& { return rec.hd; }, r);
}

std::optional<RecordSizes> record_sizes(std::uint8_t version) {
  auto lay = layout_for(version);
  if (!lay) return std::nullopt;
  return lay->sizes;
}

struct DbnDecoder::Impl {
  enum class Mode { detect, plain, zstd } mode = Mode::detect;
  enum class Stage { prefix, skip_metadata, records, failed } stage = Stage::prefix;

  ByteQueue in;     // as received (zstd mode only, after detection)
  ByteQueue plain;  // DBN bytes
  ZSTD_DStream* zstd = nullptr;
  bool zstd_frame_open = false;
  std::uint8_t version = 0;
  std::uint64_t skip_left = 0;
  std::optional<Layout> layout;
  std::string error;

  ~Impl() {
    if (zstd) ZSTD_freeDStream(zstd);
  }

  Item fail(std::string why) {
    stage = Stage::failed;
    error = std::move(why);
    return failed();
  }
  Item failed() const {
    Item it;
    it.kind = Item::Kind::error;
    it.error = error;
    return it;
  }

  // Decompresses one chunk into `plain`; false when the input gave nothing more.
  bool inflate(Item* err) {
    if (in.size() == 0) return false;
    std::size_t chunk = ZSTD_DStreamOutSize();
    std::size_t old = plain.bytes.size();
    plain.bytes.resize(old + chunk);
    ZSTD_inBuffer src{in.data(), in.size(), 0};
    ZSTD_outBuffer dst{plain.bytes.data() + old, chunk, 0};
    std::size_t rc = ZSTD_decompressStream(zstd, &dst, &src);
    plain.bytes.resize(old + dst.pos);
    in.consume(src.pos);
    if (ZSTD_isError(rc)) {
      *err = fail(std::string("zstd: ") + ZSTD_getErrorName(rc));
      return false;
    }
    zstd_frame_open = rc != 0;
    return src.pos > 0 || dst.pos > 0;
  }

  Item next() {
    if (stage == Stage::failed) return failed();
    if (mode == Mode::detect) {
      if (in.size() < 4) return {};
      std::uint32_t magic = load_le<std::uint32_t>(in.data());
      if (magic == kZstdMagic || (magic & kZstdSkippableMask) == kZstdSkippableMagic) {
        mode = Mode::zstd;
        zstd = ZSTD_createDStream();
        if (!zstd) return fail("zstd: cannot create a decompression context");
        ZSTD_initDStream(zstd);
      } else {
        mode = Mode::plain;
        plain.append(in.data(), in.size());
        in.consume(in.size());
      }
    }
    for (;;) {
      Item out;
      if (parse(&out)) return out;
      if (mode != Mode::zstd) return {};
      Item err;
      if (!inflate(&err)) return stage == Stage::failed ? err : Item{};
    }
  }

  // True when `out` holds an item taken from `plain`.
  bool parse(Item* out) {
    for (;;) {
      switch (stage) {
        case Stage::prefix: {
          if (plain.size() < kMetadataPrefix) return false;
          const std::uint8_t* p = plain.data();
          if (std::memcmp(p, "DBN", 3) != 0) {
            *out = fail("the stream does not begin with DBN metadata");
            return true;
          }
          version = p[3];
          layout = layout_for(version);
          if (!layout) {
            *out = fail("DBN version " + std::to_string(version) + " is not supported");
            return true;
          }
          skip_left = load_le<std::uint32_t>(p + 4);
          plain.consume(kMetadataPrefix);
          stage = Stage::skip_metadata;
          break;
        }
        case Stage::skip_metadata: {
          // The metadata's body (schema, symbols, mappings) is not needed live:
          // skip it as it arrives rather than holding it whole.
          std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_left, plain.size()));
          plain.consume(n);
          skip_left -= n;
          if (skip_left > 0) return false;
          stage = Stage::records;
          out->kind = Item::Kind::metadata;
          out->metadata.version = version;
          return true;
        }
        case Stage::records: {
          if (plain.size() < 1) return false;
          std::size_t len = static_cast<std::size_t>(plain.data()[0]) * 4;
          if (len < kRecordHeaderSize) {
            // A length this short cannot even hold the header; reading on
            // would never advance past it.
            *out = fail("record length of " + std::to_string(len) + " bytes is below the " +
                        std::to_string(kRecordHeaderSize) + "-byte header");
            return true;
          }
          if (plain.size() < len) return false;
          out->kind = Item::Kind::record;
          out->record = decode_record(plain.data(), len, *layout);
          plain.consume(len);
          return true;
        }
        case Stage::failed:
          *out = failed();
          return true;
      }
    }
  }
};

DbnDecoder::DbnDecoder() : impl_(std::make_unique<Impl>()) {}
DbnDecoder::~DbnDecoder() = default;
DbnDecoder::DbnDecoder(DbnDecoder&&) noexcept = default;
DbnDecoder& DbnDecoder::operator=(DbnDecoder&&) noexcept = default;

void DbnDecoder::feed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || impl_->stage == Impl::Stage::failed) return;
  if (impl_->mode == Impl::Mode::plain)
    impl_->plain.append(bytes.data(), bytes.size());
  else
    impl_->in.append(bytes.data(), bytes.size());
}

DbnDecoder::Item DbnDecoder::next() { return impl_->next(); }

bool DbnDecoder::compressed() const { return impl_->mode == Impl::Mode::zstd; }

std::optional<std::uint8_t> DbnDecoder::version() const {
  if (!impl_->layout) return std::nullopt;
  return impl_->version;
}

}  // namespace vm::db
