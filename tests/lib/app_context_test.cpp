#include "lib/app_context.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(AppContext, BuildsFromTheCompiledInConfiguration) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->product_name, "Vellamont");
  EXPECT_EQ(ctx->version, "0.2.9");
  EXPECT_EQ(ctx->identifier, "com.tolvanetraders.vellamont");
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& main = ctx->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Vellamont");
  EXPECT_EQ(main.width, 1480);
  EXPECT_EQ(main.height, 920);
  EXPECT_EQ(main.min_width, 720);
  EXPECT_EQ(main.min_height, 640);
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.center);
  EXPECT_EQ(main.theme, "Dark");
  // The 105 keys of the shell facilities and the three of the secret store.
  EXPECT_EQ(ctx->acl.size(), 108u);
  const std::string policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
      "font-src 'self' data:; connect-src 'self' ";
  EXPECT_EQ(ctx->csp.rfind(policy, 0), 0u) << ctx->csp;
  EXPECT_EQ(ctx->csp, policy + ctx->settings.value("feedbackOrigin", std::string()));
}

TEST(AppContext, WindowOptionsTakeRunTimeDefaults) {
  auto w = parse_window_options({{"label", "chart-2"}, {"url", "index.html?view=grid"}, {"resizable", true}});
  ASSERT_TRUE(w);
  EXPECT_EQ(w->width, 800);
  EXPECT_EQ(w->height, 600);
  EXPECT_FALSE(w->min_width.has_value());
  EXPECT_FALSE(w->center);
  EXPECT_FALSE(w->theme.has_value());
  EXPECT_FALSE(parse_window_options({{"url", "index.html"}}));
  EXPECT_FALSE(parse_window_options({{"label", "chart-2"}, {"width", "wide"}}));
}

TEST(Acl, WindowPatternsAndKeys) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx);
  struct Case {
    const char* key;
    const char* label;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:sql|execute", "main", true},
      {"plugin:sql|execute", "chart-2", true},
      {"plugin:sql|execute", "chart-5", true},
      {"plugin:sql|execute", "chart-", true},
      {"plugin:sql|execute", "chart", false},
      {"plugin:sql|execute", "chart2", false},
      {"plugin:sql|execute", "Main", false},
      {"plugin:sql|execute", "tessmoor", true},
      {"plugin:event|listen", "chart-3", true},
      {"plugin:window-state|save_window_state", "main", false},
      {"plugin:window-state|restore_state", "main", false},
      {"plugin:window|set_title", "main", false},
      {"plugin:window|set_focus", "main", false},
      {"plugin:window|close", "main", true},
      {"plugin:app|app_hide", "main", false},
      {"plugin:process|exit", "main", true},
      {"plugin:webview|create_webview_window", "chart-4", true},
      {"plugin:secret|get", "chart-2", true},
      {"plugin:secret|get", "chart", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + c.label);
    auto st = ctx->acl.check(c.key, c.label);
    EXPECT_EQ(st.ok(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(st.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(Acl, GlobMatching) {
  EXPECT_TRUE(label_matches("chart-*", "chart-2"));
  EXPECT_TRUE(label_matches("chart-*", "chart-a-b"));
  EXPECT_FALSE(label_matches("chart-*", "chart"));
  EXPECT_FALSE(label_matches("chart-*", "xchart-2"));
  EXPECT_TRUE(label_matches("*", ""));
  EXPECT_TRUE(label_matches("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(label_matches("a*b*c", "aXXbYY"));
  EXPECT_FALSE(label_matches("main", "main2"));
}

}  // namespace
}  // namespace vm
