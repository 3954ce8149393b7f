#include "core/utf8.h"

namespace vm {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(int c) { return c >= 0 && (c & 0xC0) == 0x80; }

// Length of the valid sequence at `i`, or 0 with `bad` set to how many bytes
// form the maximal subpart that one U+FFFD replaces.
std::size_t valid_length(std::string_view s, std::size_t i, std::size_t& bad) {
  auto at = [&](std::size_t k) -> int { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1; };
  unsigned char c = static_cast<unsigned char>(s[i]);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  // The allowed range of the second byte narrows for E0, ED, F0 and F4 (no
  // overlong forms, no surrogates, nothing above U+10FFFF).
  int lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  int second = at(1);
  if (second < lo || second > hi) return 0;
  for (std::size_t k = 2; k < need; ++k) {
    if (!is_continuation(at(k))) {
      bad = k;
      return 0;
    }
  }
  return need;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  std::size_t bad = 0;
  return valid_length(text, at, bad);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    std::size_t n = valid_length(bytes, i, bad);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

}  // namespace vm
