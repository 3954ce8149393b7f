#include "databento_live/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vm::db {

namespace {

bool space_at(std::string_view s, std::size_t i, std::size_t* next) {
  std::int32_t at = static_cast<std::int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<std::int32_t>(s.size()), c);
  *next = static_cast<std::size_t>(at);
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string trim_space(std::string_view s) {
  // Leading: walk forward over white space.
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next;
    if (!space_at(s, begin, &next)) break;
    begin = next;
  }
  // Trailing: find the end of the last character that is not white space.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    std::size_t next;
    bool space = space_at(s, i, &next);
    if (!space) end = next;
    i = next;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string to_upper_full(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

ReplayStartCheck check_replay_start(std::optional<std::int64_t> ms) {
  ReplayStartCheck out;
  if (!ms) return out;
  std::int64_t secs = *ms / 1000;
  if (*ms % 1000 < 0) secs -= 1;  // rounded down, towards minus infinity
  if (secs < -377705116800 || secs > 253402300799) {
    out.error = "Bad replay start (" + std::to_string(*ms) + " ms): timestamp was not in range";
    return out;
  }
  out.nanos = static_cast<__int128>(*ms) * 1000000;
  return out;
}

}  // namespace vm::db
