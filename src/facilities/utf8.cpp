/*
 * Tells well-formed UTF-8 from ill-formed with one scanner that measures the sequence at an index.
 * The check and the repair both walk a text with it, stepping on by its answer and taking 0 as
 * ill-formed.
 */
#include "facilities/utf8.h"

namespace vm {

std::size_t utf8_sequence_length(std::string_view in, std::size_t i) {
  const std::size_t n = in.size();
  auto byte = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(in[k]) : 0u; };
  auto cont = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  unsigned c = byte(i);
  if (i >= n) return 0;
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned c1 = byte(i + 1);
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
    // surrogate.
    bool ok = cont(i + 1) && cont(i + 2) && !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 > 0x9F);
    return ok ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned c1 = byte(i + 1);
    bool ok = cont(i + 1) && cont(i + 2) && cont(i + 3) && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 > 0x8F);
    return ok ? 4 : 0;
  }
  return 0;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Steps a single byte, so E2 82 41 gives two replacement characters and then "A".
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace vm
