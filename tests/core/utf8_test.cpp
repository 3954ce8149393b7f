/*
 * Checks that utf8_lossy swaps unreadable bytes for U+FFFD and that is_valid_utf8 agrees with it
 * on the same input.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in, out;
  };
  // A cut sequence counts once as far as it was valid, so E2 82 gives one replacement. ED A0 80
  // gives three, because A0 may not follow ED and each byte then stands alone.
  const Case cases[] = {
      {"plain ASCII", "abc", "abc"},
      {"valid 2, 3 and 4 byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray continuation bytes, one each",
       "a\x80\x80"
       "b",
       "a" + r + r + "b"},
      {"truncated 3-byte form is one replacement", "\xE2\x82z", r + "z"},
      {"truncated 4-byte form at the end", "x\xF0\x9F\x98", "x" + r},
      {"overlong two-byte form", "\xC0\xAF", r + r},
      {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"surrogate half", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes that start nothing", "\xFE\xFF", r + r},
      {"a lead byte before ASCII",
       "\xC3"
       "a",
       r + "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << "valid exactly when nothing is replaced";
  }
}

}  // namespace
}  // namespace vm
