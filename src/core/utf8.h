#pragma once
// UTF-8 checks and the one repair rule for text that leaves the core as JSON
// (whose writer refuses invalid sequences): each maximal ill-formed subpart
// becomes one U+FFFD, as the Unicode standard recommends.

#include <cstddef>
#include <string>
#include <string_view>

namespace vm {

// Length of the well-formed sequence starting at `at`, or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);
bool is_valid_utf8(std::string_view text);
// A truncated sequence becomes one U+FFFD; a byte that can start no sequence becomes one.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vm
