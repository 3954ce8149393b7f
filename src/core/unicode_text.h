#pragma once
// The one rule for preparing symbols, exchanges, owners and logins before they
// are compared or sent: white space is the Unicode White_Space property, upper
// case is full Unicode case mapping in the root locale (so "ß" becomes "SS"),
// independent of the user's locale. Text is UTF-8; bytes that do not form
// UTF-8 are kept as they are and never count as white space.

#include <string>
#include <string_view>

namespace vm {

// `text` without White_Space code points at both ends; the bytes between are kept.
std::string trim_space(std::string_view text);
// Full upper-case mapping.
std::string upper_full(std::string_view text);
// upper_full(trim_space(text)).
std::string trim_upper(std::string_view text);

}  // namespace vm
