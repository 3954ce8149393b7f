// R|Protocol from a gateway: any bytes, cut into WebSocket messages anywhere,
// must give frames or the size error; any frame payload must decode into a
// message or a protocol error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rithmic_live/rprotocol_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The whole input as one payload.
  (void)vm::rp::peek_template_id(bytes);
  (void)vm::rp::decode(bytes);
  // And as a stream of frames, split in two pieces.
  vm::rp::FrameReader reader(1 << 16);
  std::size_t cut = size ? data[0] % (size + 1) : 0;
  reader.push(bytes.substr(0, cut));
  for (int round = 0; round < 2; ++round) {
    while (auto payload = reader.pop()) (void)vm::rp::decode(*payload);
    if (reader.error()) break;
    if (round == 0) reader.push(bytes.substr(cut));
  }
  return 0;
}
