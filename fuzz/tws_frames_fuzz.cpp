// TWS frames: any byte stream, fed in two pieces, must decode or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart_feed/tws_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vm::TwsFrameDecoder decoder;
  std::size_t cut = size ? data[0] % (size + 1) : 0;
  decoder.feed(bytes.substr(0, cut));
  for (int round = 0; round < 2; ++round) {
    while (true) {
      auto frame = decoder.next();
      if (!frame || !*frame) break;
    }
    if (round == 0) decoder.feed(bytes.substr(cut));
  }
  return 0;
}
