// DBN streams (plain or zstd): any bytes must give records, need-more or a
// final error, never a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <span>

#include "databento_live/dbn_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vm::db::DbnDecoder decoder;
  std::size_t cut = size ? data[0] % (size + 1) : 0;
  decoder.feed(std::span<const std::uint8_t>(data, cut));
  for (int round = 0; round < 2; ++round) {
    for (int items = 0; items < 100000; ++items) {
      auto item = decoder.next();
      if (item.kind == vm::db::DbnDecoder::Item::Kind::need_more || item.kind == vm::db::DbnDecoder::Item::Kind::error)
        break;
    }
    if (round == 0) decoder.feed(std::span<const std::uint8_t>(data + cut, size - cut));
  }
  return 0;
}
