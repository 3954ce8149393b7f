#pragma once
// Sans-I/O decoder of the DBN stream that follows the start of a live session:
// the metadata block, then length-prefixed little-endian records. A stream that
// starts with a zstd frame is decompressed on the way in. Fed bytes as they
// arrive; hands out one item at a time. Record layouts follow the metadata's
// version; unknown versions are refused.
//
// The bytes are copied once: into the decoder's buffer (a socket can read
// straight into it through prepare/commit). Records are decoded in place from
// there, and only a record cut at the end of an arrival stays behind for the
// next one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vm::db {

inline constexpr std::uint8_t kRtypeTrade = 0x00;
inline constexpr std::uint8_t kRtypeError = 0x15;
inline constexpr std::uint8_t kRtypeSymbolMapping = 0x16;
inline constexpr std::uint8_t kRtypeSystem = 0x17;

inline constexpr std::size_t kRecordHeaderSize = 16;
inline constexpr std::size_t kTradeSize = 48;
inline constexpr std::int64_t kUndefinedPrice = INT64_MAX;

// System codes (DBN v2 and later).
inline constexpr std::uint8_t kSystemHeartbeat = 0;
inline constexpr std::uint8_t kSystemReplayCompleted = 3;

struct RecordHeader {
  std::uint8_t length_words = 0;  // whole record length in 4-byte units
  std::uint8_t rtype = 0;
  std::uint16_t publisher_id = 0;
  std::uint32_t instrument_id = 0;
  std::uint64_t ts_event = 0;  // nanoseconds since the Unix epoch
};

struct TradeRecord {
  RecordHeader hd;
  std::int64_t price = 0;  // units of 1e-9; kUndefinedPrice means none
  std::uint32_t size = 0;
  char action = 0;
  char side = 0;  // 'A' seller aggressor, 'B' buyer, 'N' none
  std::uint8_t flags = 0;
  std::uint8_t depth = 0;
  std::uint64_t ts_recv = 0;
  std::int32_t ts_in_delta = 0;
  std::uint32_t sequence = 0;
};

// Texts are none when the bytes are not a NUL-terminated UTF-8 text.
struct SymbolMappingRecord {
  RecordHeader hd;
  std::optional<std::string> stype_in_symbol;
  std::optional<std::string> stype_out_symbol;
};

struct ErrorRecord {
  RecordHeader hd;
  std::optional<std::string> err;
  std::optional<std::uint8_t> code;  // none before version 2
  bool is_last = true;
};

struct SystemRecord {
  RecordHeader hd;
  std::optional<std::string> msg;
  std::optional<std::uint8_t> code;  // none before version 2
};

// A known record type whose length is below that type's fixed size.
struct UndersizedRecord {
  RecordHeader hd;
  std::size_t fixed_size = 0;
};

// Any other record type; only its header is read.
struct OtherRecord {
  RecordHeader hd;
};

using DbnRecord =
    std::variant<TradeRecord, SymbolMappingRecord, ErrorRecord, SystemRecord, UndersizedRecord, OtherRecord>;

const RecordHeader& header_of(const DbnRecord& r);

struct DbnMetadata {
  std::uint8_t version = 0;
};

// Fixed sizes of the records read, by DBN version; none for an unknown version.
struct RecordSizes {
  std::size_t trade, symbol_mapping, error, system;
};
std::optional<RecordSizes> record_sizes(std::uint8_t version);

class DbnDecoder {
 public:
  struct Item {
    enum class Kind { need_more, metadata, record, error } kind = Kind::need_more;
    DbnMetadata metadata;
    DbnRecord record;
    std::string error;  // for error: the detail (the stream cannot go on)
  };

  DbnDecoder();
  ~DbnDecoder();
  DbnDecoder(DbnDecoder&&) noexcept;
  DbnDecoder& operator=(DbnDecoder&&) noexcept;

  // Room for `n` more bytes at the end of the input; write up to `n` bytes
  // there and commit how many were written. Valid until the next call.
  std::span<std::uint8_t> prepare(std::size_t n);
  void commit(std::size_t n);
  // prepare, copy, commit.
  void feed(std::span<const std::uint8_t> bytes);
  // The next metadata block, record or error; need_more when the bytes fed so
  // far hold no complete item. An error is final: it is given again on every
  // call. The item is the decoder's own and valid until the next call.
  const Item& next() {
    // Inline, the common case: a whole trade waiting in the DBN bytes, read
    // into the trade already held (the record is laid out as the wire's bytes).
    if (static_cast<std::size_t>(ready_end_ - ready_) >= kTradeSize) {
      const std::size_t len = std::size_t{ready_[0]} * 4;
      auto* held = std::get_if<TradeRecord>(&item_.record);
      if (held && ready_[1] == kRtypeTrade && len >= kTradeSize && len <= static_cast<std::size_t>(ready_end_ - ready_))
          [[likely]] {
        std::memcpy(static_cast<void*>(held), ready_, kTradeSize);
        item_.kind = Item::Kind::record;
        ready_ += len;
        return item_;
      }
    }
    return next_rest();
  }

  bool compressed() const;
  std::optional<std::uint8_t> version() const;

 private:
  struct Impl;
  const Item& next_rest();
  // Hands the records read inline back to the buffer, and opens the window
  // again on what is left there (records only).
  void close_window();
  void open_window();

  std::unique_ptr<Impl> impl_;
  Item item_;  // handed out by next(), reused
  // Whole DBN bytes not yet read, inside the decoder's buffer: the window
  // that next() reads trades from inline. Empty before the records begin.
  const std::uint8_t* ready_ = nullptr;
  const std::uint8_t* ready_end_ = nullptr;
};

}  // namespace vm::db
