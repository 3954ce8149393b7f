// Reading a page's call text: the same JSON as the library's parser, plus the
// keys given twice.
#include "lib/call_text.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

using nlohmann::json;

// Repeated keys are reported as JSON pointers beside the value, so a caller can refuse them
// although parsing succeeds.
TEST(CallText, SameValueAsTheParserAndTheKeysGivenTwice) {
  struct Case {
    const char* text;
    std::vector<std::string> repeated;
  };
  // Each repeat after the first adds an entry, so three "a" keys give "/a" twice. In a pointer "~"
  // is written "~0" and "/" is written "~1", which turns the key "s/l~" into "/s~1l~0".
  const Case cases[] = {
      {R"({"cmd":"ping"})", {}},
      {R"({"cmd":"x","args":{"a":[1,2.5,-3,18446744073709551615,true,null,"t",{"b":{}}]}})", {}},
      {R"({"cmd":"iqfeed_history","args":{"req":{"days":1,"symbol":"ES","days":2}}})", {"/args/req/days"}},
      {R"({"a":1,"a":2,"a":3})", {"/a", "/a"}},
      {R"({"l":[{"k":1},{"k":1,"k":2}]})", {"/l/1/k"}},
      {R"({"s/l~":{"x":0,"x":1}})", {"/s~1l~0/x"}},
      {R"([[[]]])", {}},
      {R"("just text")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_call_text(c.text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->value, json::parse(c.text)) << "the last of a repeated key is kept, as the parser does";
    EXPECT_EQ(read->repeated_keys, c.repeated);
  }
  for (const char* bad : {"", "{", R"({"a":})", "[1,]", "nul", R"({"a":1} x)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_call_text(bad));
  }
  auto surrogate = read_call_text(R"({"cmd":"ping","args":{"s":"\ud800"}})");
  ASSERT_FALSE(surrogate);
  EXPECT_EQ(surrogate.error(),
            "The call's arguments hold text with an unpaired UTF-16 surrogate; text must be whole characters.");
  EXPECT_FALSE(read_call_text(R"({"s":"\udc00x"})"));
  EXPECT_TRUE(read_call_text(R"({"s":"\ud83d\ude00"})")) << "a pair is one character";
  EXPECT_EQ(read_call_text("{").error(), "The call could not be read as JSON.");

  // Keeps pointers below the prefix and cuts the prefix off. "/argsx/y" only shares its first
  // letters, and "/args" itself has nothing below it.
  EXPECT_EQ(pointers_under({"/args/req/days", "/argsx/y", "/args", "/cmd"}, "/args"),
            std::vector<std::string>{"/req/days"});
}

// The arguments object is level 1; arrays and objects count alike.
std::string nested_call(std::size_t levels) {
  // For levels 3 this opens "[" and then an object with key k, and closes them in reverse, giving
  // {"a":[{"k":1}]}. The count must be at least 1, because levels - 1 is unsigned and would wrap
  // at 0.
  std::string inner;
  for (std::size_t i = 1; i < levels; ++i) inner += i % 2 ? "[" : "{\"k\":";
  std::string close;
  for (std::size_t i = levels - 1; i >= 1; --i) close += i % 2 ? "]" : "}";
  return R"({"cmd":"ping","args":{"a":)" + inner + "1" + close + "}}";
}

TEST(CallText, ArgumentsNestedDeeperThanTheLimitAreRefusedBeforeTheyAreBuilt) {
  auto at_limit = read_call_text(nested_call(kMaxArgumentNesting));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->value, json::parse(nested_call(kMaxArgumentNesting)));
  // The 64 is spelled out, so this text must change together with kMaxArgumentNesting.
  const std::string refused = "The call's arguments are nested more than 64 levels deep, which no command takes.";
  for (std::size_t levels : {kMaxArgumentNesting + 1, std::size_t(20000), std::size_t(200000)}) {
    SCOPED_TRACE(levels);
    auto deep = read_call_text(nested_call(levels));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), refused);
  }
}

}  // namespace
}  // namespace vm
