#pragma once
// UTF-8 checks for text that leaves the core as JSON (whose writer refuses
// invalid sequences).

#include <string>
#include <string_view>

namespace vm {

// Length of the well-formed sequence starting at `at`, or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);
bool is_valid_utf8(std::string_view text);
// Every ill-formed byte replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace vm
