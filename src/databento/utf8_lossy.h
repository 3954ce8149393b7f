#pragma once
// Bytes to UTF-8 text, each invalid sequence replaced by U+FFFD.

#include <string>
#include <string_view>

namespace vm {

// Follows the "maximal subpart" rule of the Unicode standard: a truncated
// sequence becomes one U+FFFD, a byte that can start no sequence becomes one.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vm
