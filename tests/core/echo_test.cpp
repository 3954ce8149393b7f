// Input repeated in a sentence is cut to a short prefix.
#include "core/echo.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(Echo, ShortTextStaysLongTextIsCutOnACharacterBoundary) {
  const std::string dots = "\xE2\x80\xA6";
  EXPECT_EQ(echo("support"), "support");
  EXPECT_EQ(echo(std::string(64, 'x')), std::string(64, 'x'));
  EXPECT_EQ(echo(std::string(65, 'x')), std::string(64, 'x') + dots);
  // 63 ASCII bytes, then a two-byte character across the 64-byte mark.
  EXPECT_EQ(echo(std::string(63, 'x') + "\xC3\xA9" + "tail"), std::string(63, 'x') + dots);
  EXPECT_EQ(echo(std::string(10 * 1024 * 1024, 'y')).size(), 64u + dots.size());
  EXPECT_EQ(echo("abcdef", 3), "abc" + dots);
}

}  // namespace
}  // namespace vm
