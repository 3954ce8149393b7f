#pragma once
// Input repeated in a sentence (a name, an address, a symbol) is cut to a
// short prefix: a page must not make an answer as large as what it sent.

#include <cstddef>
#include <string>
#include <string_view>

namespace vm {

inline constexpr std::size_t kEchoBytes = 64;

// `text` when it is at most `max_bytes` long; else its first characters
// within `max_bytes`, cut on a character boundary, followed by "…".
std::string echo(std::string_view text, std::size_t max_bytes = kEchoBytes);

}  // namespace vm
