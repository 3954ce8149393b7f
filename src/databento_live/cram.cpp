#include "databento_live/cram.h"

#include <openssl/evp.h>

#include <array>

#include "databento_live/control_lines.h"

namespace vm::db {

std::string cram_response(std::string_view challenge, std::string_view key) {
  std::string input;
  input.reserve(challenge.size() + 1 + key.size());
  input.append(challenge).append("|").append(key);

  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  EVP_Digest(input.data(), input.size(), digest.data(), &len, EVP_sha256(), nullptr);
  // The input holds the key: do not leave it lying in freed memory.
  OPENSSL_cleanse(input.data(), input.size());

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2 + 1 + kKeyTailLength);
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  out.push_back('-');
  out.append(key.substr(key.size() >= kKeyTailLength ? key.size() - kKeyTailLength : 0));
  return out;
}

std::optional<std::string> key_form_problem(std::string_view key) {
  if (key.size() != kApiKeyLength) return "expected a key of " + std::to_string(kApiKeyLength) + " characters";
  for (unsigned char c : key) {
    if (c < 0x21 || c > 0x7e) return std::string("expected a key of printable ASCII characters without spaces");
  }
  // The key's tail is sent in the auth line, so it may not carry a field separator.
  if (holds_control_separator(key)) return std::string("expected a key without ',', '|' or '='");
  return std::nullopt;
}

}  // namespace vm::db
