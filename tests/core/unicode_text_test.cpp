// The one text rule for symbols, exchanges, owners and logins.
#include "core/unicode_text.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(UnicodeText, TrimAndFullUpperCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  es ", "ES"},
      {"\t\n nq\r", "NQ"},
      {"\xC2\xA0"
       "cl"
       "\xE3\x80\x80",
       "CL"},  // no-break space, ideographic space
      {"\xE2\x80\x83"
       "m2k"
       "\xE2\x80\xA8",
       "M2K"},  // em space, line separator
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},  // ß -> SS
      {"\xEF\xAC\x81"
       "x",
       "FIX"},         // the ligature ﬁ -> FI
      {"a b", "A B"},  // inner space kept
      {"", ""},
      {" \xC2\xA0 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_upper(c.in), c.out) << c.in;
  // Trimming alone keeps the inner bytes and case.
  EXPECT_EQ(trim_space("\xE2\x80\x83 Rithmic Test \xC2\xA0"), "Rithmic Test");
}

TEST(UnicodeText, BytesThatAreNotUtf8AreKeptAndAreNoSpace) {
  EXPECT_EQ(trim_space("\xFF es \xFF"), "\xFF es \xFF");
  EXPECT_EQ(trim_space(" \xC2"), "\xC2") << "a cut sequence at the end";
  EXPECT_EQ(trim_upper("es\xFF "), "ES\xEF\xBF\xBD") << "upper case replaces what it cannot read";
}

}  // namespace
}  // namespace vm
