/*
 * Builds the text parts of one request and judges its endpoint path. The code works on single
 * bytes with the ASCII ranges spelled out, so the user's locale has no effect and non-ASCII UTF-8
 * text is escaped one byte at a time.
 */
#include "databento/http_form.h"

namespace vm {

namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void append_form_component(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Must be unsigned: a byte from 0x80 up would otherwise be negative where char is signed, and so
  // would its index into kHex.
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High half first: "/" is 0x2F and gives "%2F", while "é" is two bytes and gives "%C3%A9".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
}

bool is_name_part(std::string_view part) {
  if (part.empty()) return false;
  for (unsigned char c : part)
    if (!is_ascii_alnum(c) && c != '_') return false;
  return true;
}

}  // namespace

std::string form_urlencode(const TextPairs& params) {
  std::string out;
  for (const auto& [name, value] : params) {
    // Even a pair of empty texts leaves "=" behind, so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    append_form_component(out, name);
    out.push_back('=');
    append_form_component(out, value);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  // One byte fills two characters, the second topped up with zero bits: "A" (0x41) splits into 16
  // and 16 and gives "QQ==".
  if (rest == 1) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::string basic_authorization(std::string_view key) {
  std::string credentials(key);
  credentials.push_back(':');
  return "Basic " + base64_encode(credentials);
}

bool is_method_path(std::string_view path) {
  auto dot = path.find('.');
  if (dot == std::string_view::npos) return false;
  // Splitting at the first dot allows exactly one, as a name part cannot contain any: "a.b.c"
  // fails on "b.c", and "metadata." fails on its empty second part.
  return is_name_part(path.substr(0, dot)) && is_name_part(path.substr(dot + 1));
}

}  // namespace vm
