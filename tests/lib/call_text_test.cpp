// Reading a page's call text: the same JSON as the library's parser, plus the
// keys given twice.
#include "lib/call_text.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

using nlohmann::json;

TEST(CallText, SameValueAsTheParserAndTheKeysGivenTwice) {
  struct Case {
    const char* text;
    std::vector<std::string> repeated;
  };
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
  EXPECT_EQ(pointers_under({"/args/req/days", "/argsx/y", "/args", "/cmd"}, "/args"),
            std::vector<std::string>{"/req/days"});
}

}  // namespace
}  // namespace vm
