/*
 * Turns a map of named secrets into one flat run of bytes and back. Decoding walks the bytes with
 * a single offset, checks each length against what is left before reading, and gives up at the
 * first mismatch. The two directions must change together, since nothing in the bytes marks a
 * format version.
 */
#include "facilities/secret_list.h"

namespace vm {

namespace {

void put_u32(SecretBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool get_u32(const SecretBytes& in, std::size_t& at, std::uint32_t& v) {
  // `at` must not exceed the size, or this unsigned subtraction would wrap; the decoder keeps to
  // that by checking each length before it advances.
  if (in.size() - at < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  at += 4;
  return true;
}

}  // namespace

// One secret named "ab" with a 3-byte value takes 4 + 4 + 2 + 4 + 3 = 17 bytes.
SecretBytes encode_secret_list(const SecretList& map) {
  SecretBytes out;
  put_u32(out, static_cast<std::uint32_t>(map.size()));
  for (const auto& [name, value] : map) {
    put_u32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put_u32(out, static_cast<std::uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

std::optional<SecretList> decode_secret_list(const SecretBytes& in) {
  std::size_t at = 0;
  std::uint32_t count = 0;
  if (!get_u32(in, at, count)) return std::nullopt;
  SecretList map;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    if (!get_u32(in, at, len) || in.size() - at < len) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(in.data() + at), len);
    at += len;
    if (!get_u32(in, at, len) || in.size() - at < len) return std::nullopt;
    SecretBytes value(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
    // A repeated name keeps its first value, as emplace leaves an existing entry alone.
    map.emplace(std::move(name), std::move(value));
  }
  if (at != in.size()) return std::nullopt;
  return map;
}

}  // namespace vm
