#pragma once
// Challenge-response authentication with the live gateway. The API key never
// goes on the wire: only a SHA-256 of "<challenge>|<key>" and the key's last
// five characters, which the gateway uses to find the key on its side.

#include <optional>
#include <string>
#include <string_view>

namespace vm::db {

inline constexpr std::size_t kApiKeyLength = 32;
inline constexpr std::size_t kKeyTailLength = 5;

// "<hex sha256 of '<challenge>|<key>'>-<last 5 characters of key>".
// The key must have passed `key_form_problem`.
std::string cram_response(std::string_view challenge, std::string_view key);

// Why `key` cannot be a Databento API key, or none when it has the right form.
// The text never repeats the key.
std::optional<std::string> key_form_problem(std::string_view key);

}  // namespace vm::db
