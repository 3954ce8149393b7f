#include "databento_live/dbn_decoder.h"

#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// TradeRecord mirrors the little-endian wire layout field for field, so a
// trade is read with one copy of its bytes.
static_assert(sizeof(RecordHeader) == kRecordHeaderSize && offsetof(RecordHeader, rtype) == 1 &&
              offsetof(RecordHeader, publisher_id) == 2 && offsetof(RecordHeader, instrument_id) == 4 &&
              offsetof(RecordHeader, ts_event) == 8);
static_assert(sizeof(TradeRecord) == kTradeSize && offsetof(TradeRecord, price) == 16 &&
              offsetof(TradeRecord, size) == 24 && offsetof(TradeRecord, action) == 28 &&
              offsetof(TradeRecord, side) == 29 && offsetof(TradeRecord, flags) == 30 &&
              offsetof(TradeRecord, depth) == 31 && offsetof(TradeRecord, ts_recv) == 32 &&
              offsetof(TradeRecord, ts_in_delta) == 40 && offsetof(TradeRecord, sequence) == 44);
static_assert(std::is_trivially_copyable_v<TradeRecord>);

// Decodes one whole record of `len` bytes into `out`.
void decode_record(const std::uint8_t* p, std::size_t len, const Layout& lay, DbnRecord& out) {
  const RecordHeader h = read_header(p);
  switch (h.rtype) {
    case kRtypeTrade: {
      if (len < lay.sizes.trade) break;
      auto* held = std::get_if<TradeRecord>(&out);
      TradeRecord& t = held ? *held : out.emplace<TradeRecord>();
      // The record is laid out as the wire's 48 bytes (checked above).
      std::memcpy(&t, p, sizeof t);
      return;
    }
    case kRtypeSymbolMapping:
      if (len < lay.sizes.symbol_mapping) break;
      out.emplace<SymbolMappingRecord>(SymbolMappingRecord{h, c_text(p, lay.mapping_in), c_text(p, lay.mapping_out)});
      return;
    case kRtypeError: {
      if (len < lay.sizes.error) break;
      ErrorRecord& e = out.emplace<ErrorRecord>();
      e.hd = h;
      e.err = c_text(p, lay.error_text);
      if (lay.error_code) e.code = p[*lay.error_code];
      if (lay.error_is_last) e.is_last = p[*lay.error_is_last] != 0;
      return;
    }
    case kRtypeSystem: {
      if (len < lay.sizes.system) break;
      SystemRecord& s = out.emplace<SystemRecord>();
      s.hd = h;
      s.msg = c_text(p, lay.system_text);
      if (lay.system_code) s.code = p[*lay.system_code];
      return;
    }
    default:
      out.emplace<OtherRecord>(OtherRecord{h});
      return;
  }
  // A known type shorter than its fixed size.
  std::size_t fixed = h.rtype == kRtypeTrade           ? lay.sizes.trade
                      : h.rtype == kRtypeSymbolMapping ? lay.sizes.symbol_mapping
                      : h.rtype == kRtypeError         ? lay.sizes.error
                                                       : lay.sizes.system;
  out.emplace<UndersizedRecord>(UndersizedRecord{h, fixed});
}

// Blocks of a few megabytes and more (a long stream fed in one piece) are mapped
// from the kernel and advised for huge pages: touching fresh memory one small
// page at a time costs about as much as decoding what is written into it.
constexpr std::size_t kHugeBlock = std::size_t{4} << 20;

struct BlockFree {
  std::size_t mapped = 0;  // bytes mapped, 0 for a block from new[]
  void operator()(std::uint8_t* p) const noexcept {
#if defined(__linux__)
    if (mapped != 0) {
      ::munmap(p, mapped);
      return;
    }
#endif
    delete[] p;
  }
};
using Block = std::unique_ptr<std::uint8_t[], BlockFree>;

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23  // Linux 5.14 and later; older kernels refuse it
#endif

// A block of `bytes` of which the first `used` are about to be written.
Block new_block(std::size_t bytes, std::size_t used) {
#if defined(__linux__)
  if (bytes >= kHugeBlock) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      // Hints: refused, the block still works. The part about to be written
      // is faulted in at once, in one call, rather than a page at a time
      // while the bytes are copied in.
      (void)::madvise(p, bytes, MADV_HUGEPAGE);
      (void)::madvise(p, std::min(used, bytes), MADV_POPULATE_WRITE);
      return Block(static_cast<std::uint8_t*>(p), BlockFree{bytes});
    }
  }
#endif
  (void)used;
  return Block(new std::uint8_t[bytes]);
}

// Bytes [begin, end) of a block that grows without being zero-filled. Room at
// the end is made by moving the unread rest to the front when it is at most
// half the block (a cut record, as a rule), otherwise by growing; so each byte
// is moved a bounded number of times whatever the arrival sizes.
class ByteBuffer {
 public:
  std::size_t size() const { return end_ - begin_; }
  const std::uint8_t* data() const { return buf_.get() + begin_; }

  std::uint8_t* room(std::size_t n) {
    if (begin_ == end_) begin_ = end_ = 0;
    if (cap_ - end_ >= n) return buf_.get() + end_;
    const std::size_t live = size();
    if (live + n <= cap_ && live <= cap_ / 2) {
      std::memmove(buf_.get(), buf_.get() + begin_, live);
    } else {
      const std::size_t cap = std::max({cap_ * 2, live + n, std::size_t{65536}});
      Block grown = new_block(cap, live + n);
      if (live) std::memcpy(grown.get(), buf_.get() + begin_, live);
      buf_ = std::move(grown);
      cap_ = cap;
    }
    begin_ = 0;
    end_ = live;
    return buf_.get() + end_;
  }
  void commit(std::size_t n) { end_ += std::min(n, cap_ - end_); }
  void consume(std::size_t n) {
    begin_ += std::min(n, size());
    if (begin_ == end_) begin_ = end_ = 0;
  }
  void clear() { begin_ = end_ = 0; }

 private:
  Block buf_;
  std::size_t cap_ = 0, begin_ = 0, end_ = 0;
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

  ByteBuffer in;     // as received, until the mode is known, and the compressed bytes
  ByteBuffer plain;  // DBN bytes
  ZSTD_DStream* zstd = nullptr;
  // The last call filled its whole output: zstd may hold more for the next,
  // even when no input is left.
  bool zstd_output_full = false;
  std::uint8_t version = 0;
  std::uint64_t skip_left = 0;
  std::optional<Layout> layout;
  std::string error;

  ~Impl() {
    if (zstd) ZSTD_freeDStream(zstd);
  }

  ByteBuffer& arrivals() { return mode == Mode::plain ? plain : in; }

  [[gnu::cold, gnu::noinline]] void fail(Item* out, std::string why) {
    stage = Stage::failed;
    error = std::move(why);
    in.clear();
    plain.clear();
    failed(out);
  }
  [[gnu::cold, gnu::noinline]] void fail_short_record(Item* out, std::size_t len) {
    fail(out, "record length of " + std::to_string(len) + " bytes is below the " + std::to_string(kRecordHeaderSize) +
                  "-byte header");
  }
  void failed(Item* out) const {
    out->kind = Item::Kind::error;
    out->error = error;
  }

  // Decompresses one chunk into `plain`; false when that gave nothing more.
  bool inflate(Item* out) {
    if (in.size() == 0 && !zstd_output_full) return false;
    const std::size_t chunk = ZSTD_DStreamOutSize();
    ZSTD_inBuffer src{in.data(), in.size(), 0};
    ZSTD_outBuffer dst{plain.room(chunk), chunk, 0};
    const std::size_t rc = ZSTD_decompressStream(zstd, &dst, &src);
    if (ZSTD_isError(rc)) {
      fail(out, std::string("zstd: ") + ZSTD_getErrorName(rc));
      return false;
    }
    plain.commit(dst.pos);
    in.consume(src.pos);
    zstd_output_full = dst.pos == dst.size;
    return src.pos > 0 || dst.pos > 0;
  }

  void next(Item* out) {
    if (stage == Stage::failed) return failed(out);
    if (mode == Mode::detect) {
      if (in.size() < 4) return;
      const std::uint32_t magic = load_le<std::uint32_t>(in.data());
      if (magic == kZstdMagic || (magic & kZstdSkippableMask) == kZstdSkippableMagic) {
        mode = Mode::zstd;
        zstd = ZSTD_createDStream();
        if (!zstd) return fail(out, "zstd: cannot create a decompression context");
        ZSTD_initDStream(zstd);
      } else {
        // Plain DBN: the bytes received so far become the stream as they are.
        mode = Mode::plain;
        std::swap(in, plain);
      }
    }
    for (;;) {
      if (parse(out)) return;
      if (mode != Mode::zstd || !inflate(out)) return;
    }
  }

  // True when `out` holds an item taken from `plain`.
  bool parse(Item* out) {
    for (;;) {
      switch (stage) {
        case Stage::records: {
          const std::size_t have = plain.size();
          if (have == 0) return false;
          const std::uint8_t* p = plain.data();
          const std::size_t len = static_cast<std::size_t>(p[0]) * 4;
          if (len < kRecordHeaderSize) {
            // A length this short cannot even hold the header; reading on
            // would never advance past it.
            fail_short_record(out, len);
            return true;
          }
          if (have < len) return false;
          out->kind = Item::Kind::record;
          decode_record(p, len, *layout, out->record);
          plain.consume(len);
          return true;
        }
        case Stage::prefix: {
          if (plain.size() < kMetadataPrefix) return false;
          const std::uint8_t* p = plain.data();
          if (std::memcmp(p, "DBN", 3) != 0) {
            fail(out, "the stream does not begin with DBN metadata");
            return true;
          }
          version = p[3];
          layout = layout_for(version);
          if (!layout) {
            fail(out, "DBN version " + std::to_string(version) + " is not supported");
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
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_left, plain.size()));
          plain.consume(n);
          skip_left -= n;
          if (skip_left > 0) return false;
          stage = Stage::records;
          out->kind = Item::Kind::metadata;
          out->metadata.version = version;
          return true;
        }
        case Stage::failed:
          failed(out);
          return true;
      }
    }
  }
};

DbnDecoder::DbnDecoder() : impl_(std::make_unique<Impl>()) {}
DbnDecoder::~DbnDecoder() = default;

// The window points into the buffer that moves along with impl_.
DbnDecoder::DbnDecoder(DbnDecoder&& o) noexcept
    : impl_(std::move(o.impl_)), item_(std::move(o.item_)), ready_(o.ready_), ready_end_(o.ready_end_) {
  o.ready_ = o.ready_end_ = nullptr;
}

DbnDecoder& DbnDecoder::operator=(DbnDecoder&& o) noexcept {
  if (this != &o) {
    impl_ = std::move(o.impl_);
    item_ = std::move(o.item_);
    ready_ = o.ready_;
    ready_end_ = o.ready_end_;
    o.ready_ = o.ready_end_ = nullptr;
  }
  return *this;
}

void DbnDecoder::close_window() {
  if (ready_) impl_->plain.consume(static_cast<std::size_t>(ready_ - impl_->plain.data()));
  ready_ = ready_end_ = nullptr;
}

void DbnDecoder::open_window() {
  if (impl_->stage != Impl::Stage::records || impl_->plain.size() == 0) return;
  ready_ = impl_->plain.data();
  ready_end_ = ready_ + impl_->plain.size();
}

std::span<std::uint8_t> DbnDecoder::prepare(std::size_t n) {
  // Making room may move or replace the buffer.
  close_window();
  const std::span<std::uint8_t> room{impl_->arrivals().room(n), n};
  open_window();
  return room;
}

void DbnDecoder::commit(std::size_t n) {
  close_window();
  // Bytes after a final error are never read.
  if (impl_->stage != Impl::Stage::failed) impl_->arrivals().commit(n);
  open_window();
}

void DbnDecoder::feed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || impl_->stage == Impl::Stage::failed) return;
  std::memcpy(prepare(bytes.size()).data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

const DbnDecoder::Item& DbnDecoder::next_rest() {
  close_window();
  item_.kind = Item::Kind::need_more;
  impl_->next(&item_);
  open_window();
  return item_;
}

bool DbnDecoder::compressed() const { return impl_->mode == Impl::Mode::zstd; }

std::optional<std::uint8_t> DbnDecoder::version() const {
  if (!impl_->layout) return std::nullopt;
  return impl_->version;
}

}  // namespace vm::db
