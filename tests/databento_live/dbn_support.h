#pragma once
// Builders of DBN bytes for the tests and the fake gateway: metadata blocks and
// records laid out as the gateway sends them, and zstd compression.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm::db::testing {

using Bytes = std::vector<std::uint8_t>;

// "DBN", version, u32 length, then `body_len` filler bytes.
Bytes dbn_metadata(std::uint8_t version, std::uint32_t body_len = 24);

struct TradeFields {
  std::uint32_t instrument_id = 1;
  std::uint64_t ts_event = 0;
  std::int64_t price = 0;
  std::uint32_t size = 1;
  char side = 'N';
};
Bytes trade_record(const TradeFields& t);
// Version-dependent sizes (176 bytes for v2/v3, 80 for v1).
Bytes symbol_mapping_record(std::uint8_t version, std::uint32_t instrument_id, std::string_view in_symbol,
                            std::string_view out_symbol = "");
Bytes error_record(std::uint8_t version, std::string_view text, std::uint8_t code = 0);
Bytes system_record(std::uint8_t version, std::string_view text, std::uint8_t code);
// A record with any rtype and length (the length byte is `length_words`,
// the body zero-filled to length_words * 4 bytes, at least the byte itself).
Bytes raw_record(std::uint8_t rtype, std::uint8_t length_words, std::uint32_t instrument_id = 1);

Bytes zstd_compress(const Bytes& plain);
Bytes zstd_decompress(const Bytes& compressed);
Bytes concat(std::initializer_list<Bytes> parts);

// A plain DBN decoder for whole streams, the model the streaming decoder is
// checked against: each metadata block, record or final error it finds, as
// one line of text (the form the tests also make of the decoder's items with
// describe_item). Stops where the bytes end inside an item.
std::vector<std::string> reference_items(const Bytes& stream);

}  // namespace vm::db::testing
