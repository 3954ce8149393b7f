/*
 * Checks how release versions are read and ordered, how an update manifest is turned into an
 * offer, and which addresses count as https. The manifest tests build JSON text with manifest()
 * and pass it to read_update_manifest together with the running version 0.2.9 and the platform
 * linux-x86_64. The result has two levels: the outer one tells whether the text could be used, the
 * inner one whether it holds something newer.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include "updater/version.h"

namespace vm {
namespace {

TEST(ReleaseVersion, OrdersBySemanticVersionPrecedence) {
  // Each is older than the next.
  const char* ascending[] = {"0.2.8",        "0.2.9-alpha",   "0.2.9-alpha.1", "0.2.9-alpha.beta",
                             "0.2.9-beta.2", "0.2.9-beta.11", "0.2.9-rc.1",    "0.2.9",
                             "0.2.10",       "0.3.0",         "1.0.0"};
  // The bound stops one short of the end because entry i is compared with i + 1: eleven entries
  // give ten pairs. Pairs such as beta.2 and beta.11, or 0.2.9 and 0.2.10, would come out reversed
  // if numbers were compared as text.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_release_version(ascending[i]), b = parse_release_version(ascending[i + 1]);
    // Both must have parsed before they are dereferenced below.
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata after the plus sign is accepted but carries no weight in the order.
  EXPECT_EQ(compare_versions(*parse_release_version("0.3.0+build.7"), *parse_release_version("0.3.0")), 0);
}

TEST(ReleaseVersion, RefusesWhatIsNotAVersion) {
  // The twenty-digit number does not fit in 64 bits, so it must be refused rather than wrap to a
  // smaller version.
  for (const char* text : {"", "0.3", "0.3.0.1", "v0.3.0", "0.03.0", "0.3.x", "0.3.0-", "0.3.0-01", "0.3.0+",
                           "0.3.0-be ta", "99999999999999999999.0.0", "-1.0.0"})
    EXPECT_FALSE(parse_release_version(text)) << text;
}

// Both arguments are pasted in unescaped, so platforms has to be a complete JSON value.
std::string manifest(const std::string& version, const std::string& platforms) {
  return R"({"version":")" + version + R"(","notes":"Faster charts.","pub_date":"2026-10-05T12:00:00Z","platforms":)" +
         platforms + "}";
}

const std::string kLinux = R"({"linux-x86_64":{"url":"https://updates.example/v.bin","signature":"c2ln"}})";

TEST(UpdateManifest, OffersOnlyAStrictlyNewerVersionWithAnHttpsDownloadForThisPlatform) {
  struct Case {
    const char* name;
    std::string text;
    bool offered;
    const char* error;  // nullptr when it reads
  } cases[] = {
      {"newer", manifest("0.3.0", kLinux), true, nullptr},
      {"equal", manifest("0.2.9", kLinux), false, nullptr},
      {"older", manifest("0.2.8", kLinux), false, nullptr},
      {"a pre-release of the running version", manifest("0.2.9-rc.1", kLinux), false, nullptr},
      {"newer, another platform only",
       manifest("0.3.0", R"({"windows-x86_64":{"url":"https://u.example/s.exe","signature":"c2ln"}})"), false,
       "has no download for this computer (linux-x86_64)"},
      {"newer, no platforms", R"({"version":"0.3.0"})", false, "has no download for this computer"},
      {"newer over http", manifest("0.3.0", R"({"linux-x86_64":{"url":"http://u.example/v","signature":"c2ln"}})"),
       false, "is not offered from an https address"},
      {"newer from a file", manifest("0.3.0", R"({"linux-x86_64":{"url":"file:///tmp/v","signature":"c2ln"}})"), false,
       "is not offered from an https address"},
      {"newer without a signature", manifest("0.3.0", R"({"linux-x86_64":{"url":"https://u.example/v"}})"), false,
       "comes without a signature"},
      {"a version that is none", manifest("soon", kLinux), false, "is not a version number"},
      {"not JSON", "<html>", false, "is not a JSON object"},
  };
  for (auto& c : cases) {
    auto read = read_update_manifest(c.text, "0.2.9", "linux-x86_64");
    // The expected error is only a part of the message. After a refusal there is no value to look
    // at, hence the continue.
    if (c.error) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << c.name << ": " << read.error();
      continue;
    }
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(read->has_value(), c.offered) << c.name;
  }
  // The dereference takes off the outer level only; offer is still an optional.
  auto offer = *read_update_manifest(manifest("0.3.0", kLinux), "0.2.9", "linux-x86_64");
  EXPECT_EQ(offer->version, "0.3.0");
  EXPECT_EQ(offer->notes, "Faster charts.");
  EXPECT_EQ(offer->pub_date, "2026-10-05T12:00:00Z");
  EXPECT_EQ(offer->url, "https://updates.example/v.bin");
  EXPECT_EQ(offer->signature, "c2ln");
}

TEST(UpdateManifest, HttpsAddresses) {
  EXPECT_TRUE(is_https_url("https://updates.example/updates/latest.json"));
  // The scheme is matched without regard to case, and a numeric host with a port is fine.
  EXPECT_TRUE(is_https_url("HTTPS://127.0.0.1:4431/x"));
  for (const char* url :
       {"http://updates.example/", "https://", "ftp://x/y", "updates.example/latest.json", "", "javascript:alert(1)"})
    EXPECT_FALSE(is_https_url(url)) << url;
}

}  // namespace
}  // namespace vm
