/*
 * Checks the context the program builds at start and the parts that go into it: windows, granted
 * commands, content security policy and settings. build_app_context() works from the compiled-in
 * configuration and can take an overlay of settings on top; the feedback origin from the resulting
 * settings ends up in the policy's connect-src. The smaller tests call the option parser, the
 * policy editor, the overlay parser and the label matcher directly, so a failure there points at
 * one step and not at the whole build.
 */
#include "lib/app_context.h"

#include <gtest/gtest.h>

#include <set>

#include "lib/csp.h"
#include "lib/settings_overlay.h"

namespace vm {
namespace {

// Pins the values that ship, so a change to the configuration has to be repeated here.
TEST(AppContext, BuildsFromTheCompiledInConfiguration) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->product_name, "Vellamont");
  EXPECT_EQ(ctx->version, "0.2.9");
  EXPECT_EQ(ctx->identifier, "com.tolvanetraders.vellamont");
  // Must stop the test when it fails, because the next line takes the first window without a
  // check.
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& main = ctx->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Vellamont");
  EXPECT_EQ(main.width, 1480);
  EXPECT_EQ(main.height, 920);
  EXPECT_EQ(main.min_width, 720);
  EXPECT_EQ(main.min_height, 640);
  // An option the configuration leaves out stays empty and is not turned into a number.
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.center);
  EXPECT_EQ(main.theme, "Dark");
  // Only the facility commands the program has; the shell refuses to start
  // when a granted command has no handler.
  const std::set<std::string, std::less<>> granted{"plugin:app|identifier",
                                                   "plugin:app|name",
                                                   "plugin:app|version",
                                                   "plugin:event|listen",
                                                   "plugin:event|unlisten",
                                                   "plugin:process|exit",
                                                   "plugin:process|restart",
                                                   "plugin:secret|delete",
                                                   "plugin:secret|get",
                                                   "plugin:secret|set",
                                                   "plugin:sql|close",
                                                   "plugin:sql|execute",
                                                   "plugin:sql|load",
                                                   "plugin:sql|select",
                                                   "plugin:updater|check",
                                                   "plugin:updater|download_and_install",
                                                   "plugin:webview|create_webview_window",
                                                   "plugin:webview|get_all_webviews",
                                                   "plugin:window|close",
                                                   "plugin:window|get_all_windows"};
  EXPECT_EQ(ctx->acl.keys(), granted);
  // The origin is read from the settings and not spelled out, so the policy check follows the
  // configured value. A missing key gives an empty string, which the next line reports.
  const std::string feedback = ctx->settings.value("feedbackOrigin", std::string());
  ASSERT_FALSE(feedback.empty());
  EXPECT_EQ(ctx->csp,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self' data:; connect-src 'self' " +
                feedback);
}

// A window opened at run time gets 800 by 600 and not the 1480 by 920 of the configured main
// window. The label is required, and a width of the wrong type is refused instead of being
// replaced by the default.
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

// A command passes only if its key is granted and the calling window's label matches. These rows
// use the real grants, so they change together with the configuration.
TEST(Acl, WindowPatternsAndKeys) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx);
  struct Case {
    const char* key;
    const char* label;
    bool allowed;
  };
  // "chart-" passes because nothing need follow the hyphen, while "chart" and "chart2" lack the
  // hyphen and "Main" differs in case. Keys are compared whole: "plugin:updater|download" is
  // refused although "plugin:updater|download_and_install" is granted.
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
      {"plugin:updater|check", "main", true},
      {"plugin:updater|download_and_install", "chart-2", true},
      {"plugin:updater|download", "main", false},
      {"plugin:updater|check", "chart", false},
      {"plugin:menu|append", "main", false},
      {"plugin:tray|new", "main", false},
      {"plugin:webview|create_webview_window", "chart-4", true},
      {"plugin:secret|get", "chart-2", true},
      {"plugin:secret|get", "chart", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + c.label);
    auto st = ctx->acl.check(c.key, c.label);
    EXPECT_EQ(st.ok(), c.allowed);
    if (!c.allowed) {
      // The text is the same whether the command is not granted at all or just not to this window,
      // so the page cannot tell the two apart.
      EXPECT_EQ(st.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

// New sources go to the end of the named directive, and the other directives keep their order and
// content.
TEST(Csp, SourcesGoIntoTheirDirective) {
  struct Case {
    const char* policy;
    const char* directive;
    const char* sources;
    const char* out;
  };
  // The third row shows the policy being tidied: extra blanks and the last semicolon disappear. A
  // directive that is absent is added at the end with only the given sources. Names are compared
  // whole, so "connect-src-extra" is left alone, and empty sources change nothing.
  const Case cases[] = {
      {"default-src 'self'; connect-src 'self'", "connect-src", "https://f.example",
       "default-src 'self'; connect-src 'self' https://f.example"},
      {"connect-src 'self'; img-src 'self' data:", "connect-src", "https://f.example",
       "connect-src 'self' https://f.example; img-src 'self' data:"},
      {"default-src 'self';  script-src 'self' ;", "script-src", "'sha256-a' 'sha256-b'",
       "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'"},
      {"default-src 'self'", "connect-src", "https://f.example", "default-src 'self'; connect-src https://f.example"},
      {"connect-src-extra 'self'; connect-src 'self'", "connect-src", "x",
       "connect-src-extra 'self'; connect-src 'self' x"},
      {"connect-src 'self'", "connect-src", "", "connect-src 'self'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    EXPECT_EQ(add_sources(c.policy, c.directive, c.sources), c.out);
  }
}

// The overlay works from a list of allowed keys. A key outside the list refuses the whole overlay,
// even if its value would be harmless, and the error names the key.
TEST(SettingsOverlay, OnlyServiceAddressesAndTheyReachThePolicy) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  };
  // The first row holds allowed keys with good values. The later rows show that types are not
  // converted, so the port "9100" as text is refused, that port 0 is out of range, and that an
  // empty text does not count as a value. Update keys and request timeouts cannot be set this way.
  const Case cases[] = {
      {R"({"databentoLiveHost":"127.0.0.1","databentoLivePort":40001,"iqfeedPort":9200,)"
       R"("databentoHistoricalUrl":"https://127.0.0.1:40002","rithmicDefaultGateway":"wss://127.0.0.1:40003",)"
       R"("feedbackOrigin":"http://127.0.0.1:40004","siteBaseUrl":"http://127.0.0.1:40005/",)"
       R"("updaterEndpoint":"https://127.0.0.1:40006/updates/latest.json","updaterCaFile":"/tmp/ca.pem",)"
       R"("databentoCaFile":"/tmp/db-ca.pem","rithmicCaFile":"/tmp/rth-ca.pem"})",
       nullptr},
      {"{}", nullptr},
      {R"({"databentoCaFile":""})", "the settings overlay's databentoCaFile must be a non-empty text"},
      {R"({"rithmicCaFile":7})", "the settings overlay's rithmicCaFile must be a non-empty text"},
      {R"({"databentoCaPath":"/etc/ssl"})",
       "the settings overlay may not set databentoCaPath: only service addresses may be overridden"},
      {R"({"pubkey":"dW50cnVzdGVk"})",
       "the settings overlay may not set pubkey: only service addresses may be overridden"},
      {R"({"updaterPubkey":"dW50cnVzdGVk"})",
       "the settings overlay may not set updaterPubkey: only service addresses may be overridden"},
      {R"({"updaterCaFile":""})", "the settings overlay's updaterCaFile must be a non-empty text"},
      {R"({"databentoRequestTimeoutSecs":1})",
       "the settings overlay may not set databentoRequestTimeoutSecs: only service addresses may be overridden"},
      {R"({"databentoLivePort":0})", "the settings overlay's databentoLivePort must be a port number from 1 to 65535"},
      {R"({"iqfeedPort":"9100"})", "the settings overlay's iqfeedPort must be a port number from 1 to 65535"},
      {R"({"databentoLiveHost":""})", "the settings overlay's databentoLiveHost must be a non-empty text"},
      {R"(["databentoLiveHost"])", "the settings overlay must be a JSON object"},
      {"not json", "the settings overlay must be a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto overlay = parse_settings_overlay(c.text);
    EXPECT_EQ(overlay.ok(), c.error == nullptr);
    // An accepted overlay has no error to read, so the text is compared only for refused rows.
    if (c.error) {
      EXPECT_EQ(overlay.error(), c.error);
    }
  }
  // A file that cannot be read has its own message with the path, apart from the one for text that
  // is not a JSON object.
  auto missing = read_settings_overlay("/nonexistent/overlay.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the settings overlay /nonexistent/overlay.json cannot be read");

  // The overlay goes in as ready JSON here, so this part tests the merge and not the parser.
  auto ctx = build_app_context(nlohmann::json{{"feedbackOrigin", "http://127.0.0.1:40004"}, {"iqfeedPort", 9200}});
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->settings["iqfeedPort"], 9200);
  // Compared with a second context built without an overlay, so the check holds whatever address
  // is configured.
  EXPECT_EQ(ctx->settings["siteBaseUrl"], build_app_context()->settings["siteBaseUrl"]) << "the rest is kept";
  // Finding the overlaid origin in the policy shows that the overlay is applied before the policy
  // is put together.
  EXPECT_NE(ctx->csp.find("connect-src 'self' http://127.0.0.1:40004"), std::string::npos) << ctx->csp;
}

// A star stands for any run of characters, also an empty one, and the pattern must cover the whole
// label. For "a*b*c" and "aXXbYYc" the stars take "XX" and "YY"; "aXXbYY" fails because nothing is
// left for the final c. "xchart-2" and "main2" fail on text before or after the pattern.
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
