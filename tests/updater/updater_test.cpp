// The updater against a local HTTPS server: manifests and downloads signed with
// minisign and a key made for the test, installed into a temporary folder.
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "support/https_fake.h"
#include "support/temp_folder.h"
#include "updater/install.h"
#include "updater/signing_support.h"

namespace vm {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kOld = "old program 0.2.9\n";
// 4119 bytes in all: a 23-byte head and 4096 times x. Other tests rely on that size: it must
// exceed the 1024-byte download cap, and byte 100 must fall among the x's.
const std::string kNew = std::string(
                             "\x7f"
                             "ELF new program 0.3.0\n") +
                         std::string(4096, 'x');

test::FakeReply reply(unsigned status, std::string body, std::string location = "") {
  test::FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.location = std::move(location);
  return r;
}

// No answer ever comes, so only the client's time limit ends the request.
test::FakeReply hanging() {
  test::FakeReply r;
  r.hang = true;
  return r;
}

// What the fake serves: a manifest at /updates/latest.json, the download at /download/vellamont.
struct Served {
  // Taken by the fake's handler for each request and by the tests when they change what is served.
  std::mutex mutex;
  // Known only once the fake is running, so the handler reads it from here at request time to
  // build its redirect.
  std::uint16_t port = 0;
  json manifest;
  std::string download;
  test::FakeReply manifest_reply_override;
  // When set, manifest_reply_override is sent whole, status and all, in place of a 200 with the
  // manifest.
  bool override_manifest = false;
};

// An old program in its own app folder, a signed new one beside it, and a local HTTPS server
// offering the new one as 0.3.0. A test may change the offer with serve() or the limits through
// settings(), then runs check() and download_and_install() on an Updater and compares the app
// folder with expect_program(). The good offer is already in place when a test body starts.
class UpdaterRig : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::minisign_available()) GTEST_SKIP() << "minisign is not installed (scripts/deps.sh installs it)";
    key_ = test::make_signing_key(folder_.path(), "release");
    fs::create_directories(app_dir());
    program_ = app_dir() / "vellamont";
    test::write_text(program_, kOld);
    ::chmod(program_.c_str(), 0755);
    release_ = folder_.path() / "release-vellamont";
    test::write_text(release_, kNew);
    served_ = std::make_shared<Served>();
    // The handler holds its own shared pointer, so the served state lives at least as long as the
    // handler does.
    fake_ = std::make_unique<test::HttpsFake>([s = served_](const test::RecordedRequest& r) {
      std::lock_guard lock(s->mutex);
      if (r.target == "/updates/latest.json") {
        if (s->override_manifest) return s->manifest_reply_override;
        return reply(200, s->manifest.dump());
      }
      if (r.target == "/download/vellamont") return reply(200, s->download);
      if (r.target == "/moved/vellamont")
        return reply(302, "", "https://127.0.0.1:" + std::to_string(s->port) + "/download/vellamont");
      return reply(404, "no such file");
    });
    served_->port = fake_->port();
    // Has to follow the start of the fake, because manifest() writes the fake's address into the
    // download url.
    serve(manifest("0.3.0", test::sign_file(key_, release_)), kNew);
  }

  // Kept apart from the keys, the release file and its signature, so that expect_program can count
  // the entries here and find exactly one.
  fs::path app_dir() const { return folder_.path() / "app"; }

  json manifest(const std::string& version, const std::string& signature_text,
                const std::string& path = "/download/vellamont", const std::string& platform = current_platform_key()) {
    json m = {{"version", version}, {"notes", "Faster charts.\nFixed the roll."}, {"pub_date", "2026-10-05T12:00:00Z"}};
    // The signature travels as base64 of the entire minisign file. With a platform other than the
    // running one, the manifest is well formed but has nothing for this computer.
    m["platforms"][platform] = {{"url", fake_->base_url() + path}, {"signature", test::base64(signature_text)}};
    return m;
  }

  void serve(json m, std::string download) {
    std::lock_guard lock(served_->mutex);
    served_->manifest = std::move(m);
    served_->download = std::move(download);
  }

  // The fake's certificate is accepted only through ca_file. The running version 0.2.9 makes 0.3.0
  // newer, and the limits keep their defaults unless a test lowers them.
  UpdaterSettings settings() {
    UpdaterSettings s;
    s.endpoint = fake_->base_url() + "/updates/latest.json";
    s.ca_file = fake_->ca_file().string();
    s.current_version = "0.2.9";
    s.program = program_;
    return s;
  }

  // The verifier gets the key made in SetUp, not the one from the configuration, which could not
  // have signed these files.
  Updater updater(UpdaterSettings s) { return Updater(std::move(s), UpdateVerifier::for_tests(key_.key)); }
  Updater updater() { return updater(settings()); }

  // The app folder holds the program and nothing else (no temporary file left behind).
  void expect_program(const std::string& content, const std::string& context) {
    EXPECT_EQ(test::read_text(program_), content) << context;
    int files = 0;
    // Counts every entry, so a leftover temporary file raises the number to 2 and fails the test.
    for ([[maybe_unused]] auto& e : fs::directory_iterator(app_dir())) ++files;
    EXPECT_EQ(files, 1) << context;
  }

  test::TempFolder folder_;
  test::SigningKey key_;
  fs::path program_, release_;
  std::shared_ptr<Served> served_;
  std::unique_ptr<test::HttpsFake> fake_;
};

TEST_F(UpdaterRig, AGoodUpdateInstallsExactlyTheSignedBytes) {
  auto u = updater();
  auto offer = u.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->update.version, "0.3.0");
  auto st = u.download_and_install("0.3.0", (*offer)->id);
  ASSERT_TRUE(st) << st.error();
  expect_program(kNew, "installed");
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  // The mask leaves only the permission bits. SetUp gave the old program 0755, and the file that
  // takes its place must be executable too.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(UpdaterRig, ALegacySignatureAndARedirectWithinHttpsInstallToo) {
  // The path /moved/vellamont answers 302 with the https address of the real download, so the
  // client has to follow one redirect.
  serve(manifest("0.3.0", test::sign_file(key_, release_, /*legacy=*/true), "/moved/vellamont"), kNew);
  auto u = updater();
  auto offer = u.check();
  ASSERT_TRUE(offer && offer->has_value());
  // The id may be left out; the version alone then picks the offer.
  auto st = u.download_and_install("0.3.0", std::nullopt);
  ASSERT_TRUE(st) << st.error();
  expect_program(kNew, "installed");
}

TEST_F(UpdaterRig, EveryBadOfferIsRefusedAndWritesNothing) {
  test::SigningKey other = test::make_signing_key(folder_.path(), "other");
  std::string good_sig = test::sign_file(key_, release_);
  std::string edited = good_sig;
  // The 14 is the length of "file:vellamont"; only the last letter changes, in the trusted comment
  // and not in the file's signature.
  edited.replace(edited.find("file:vellamont"), 14, "file:vellamonT");
  std::string flipped = kNew;
  // Byte 100 lies past the head, so an x (0x78) becomes X (0x58) and the size stays the same.
  flipped[100] ^= 0x20;
  json http = manifest("0.3.0", good_sig);
  // Only the scheme differs from the good address, so the refusal cannot be due to the path or the
  // port.
  http["platforms"][current_platform_key()]["url"] =
      "http://127.0.0.1:" + std::to_string(fake_->port()) + "/download/vellamont";

  struct Case {
    const char* name;
    json manifest;
    std::string download;
    // Null when the check itself succeeds. The cases with a bad signature are of that kind:
    // check() still offers them, and the refusal comes at install, once there are bytes to verify.
    const char* check_error;    // the check fails with this
    bool offered;               // else the check finds nothing newer
    const char* install_error;  // the install of 0.3.0 fails with this
  } cases[] = {
      {"a flipped byte", manifest("0.3.0", good_sig), flipped, nullptr, true, "the file does not match its signature"},
      {"another key", manifest("0.3.0", test::sign_file(other, release_)), kNew, nullptr, true,
       "not with the update key"},
      {"an edited trusted comment", manifest("0.3.0", edited), kNew, nullptr, true, "trusted comment has been altered"},
      {"an http address", http, kNew, "is not offered from an https address", false, "is not on offer"},
      {"the running version", manifest("0.2.9", good_sig), kNew, nullptr, false, "is not on offer"},
      {"an older version", manifest("0.2.8", good_sig), kNew, nullptr, false, "is not on offer"},
      {"no download for this platform", manifest("0.3.0", good_sig, "/download/vellamont", "windows-x86_64"), kNew,
       "has no download for this computer", false, "is not on offer"},
      {"a signature that is not one", manifest("0.3.0", "untrusted comment: nothing\n"), kNew, nullptr, true,
       "signature cannot be read"},
  };
  for (auto& c : cases) {
    serve(c.manifest, c.download);
    // A fresh updater for each case, so no offer is carried over from the one before.
    auto u = updater();
    auto offer = u.check();
    if (c.check_error) {
      ASSERT_FALSE(offer) << c.name;
      EXPECT_NE(offer.error().find(c.check_error), std::string::npos) << c.name << ": " << offer.error();
    } else {
      ASSERT_TRUE(offer) << c.name << ": " << offer.error();
      EXPECT_EQ(offer->has_value(), c.offered) << c.name;
    }
    // Tried even when the check failed or found nothing: without an offer the install must refuse,
    // whatever the manifest holds.
    auto st = u.download_and_install("0.3.0", std::nullopt);
    ASSERT_FALSE(st) << c.name;
    EXPECT_NE(st.error().find(c.install_error), std::string::npos) << c.name << ": " << st.error();
    // The old bytes must still be there, with no partial download next to them.
    expect_program(kOld, c.name);
  }
}

TEST_F(UpdaterRig, TheTransportIsHttpsWithAVerifiedCertificateAndLimits) {
  struct Case {
    const char* name;
    // Empty when the case runs with the plain settings.
    std::function<void(UpdaterSettings&)> setup;
    std::optional<test::FakeReply> manifest_reply;  // else the good manifest
    const char* error;
  } cases[] = {
      {"a certificate nobody trusts", [](UpdaterSettings& s) { s.ca_file.clear(); }, std::nullopt,
       "certificate could not be verified"},
      {"a redirect off https", nullptr,
       reply(302, "", "http://127.0.0.1:" + std::to_string(fake_->port()) + "/updates/latest.json"),
       "is not served over https"},
      {"a missing manifest", nullptr, reply(404, "gone"), "the update server answered 404"},
      {"a manifest over its cap", [](UpdaterSettings& s) { s.limits.manifest.max_bytes = 64; },
       reply(200, std::string(1000, ' ') + "{}"), "is larger than 64 bytes"},
      {"a server that never answers", [](UpdaterSettings& s) { s.limits.manifest.total = std::chrono::seconds(1); },
       hanging(), "did not arrive within 1 s"},
  };
  // Each case changes one thing, either the client's settings or the server's reply or a matching
  // pair of both, and expects check() to fail with its own message. The body for the size cap is
  // 1000 spaces and an empty object, 1002 bytes against a cap of 64.
  for (auto& c : cases) {
    {
      // The inner block releases the lock before check() runs. The handler takes the same mutex,
      // so holding it longer would keep the manifest from being served.
      std::lock_guard lock(served_->mutex);
      served_->override_manifest = c.manifest_reply.has_value();
      // Without a reply of its own the case leaves the old one in place; the flag set above keeps
      // it from being used.
      if (c.manifest_reply) served_->manifest_reply_override = *c.manifest_reply;
    }
    UpdaterSettings s = settings();
    // Calling an empty std::function would throw.
    if (c.setup) c.setup(s);
    auto u = updater(std::move(s));
    auto offer = u.check();
    ASSERT_FALSE(offer) << c.name;
    EXPECT_NE(offer.error().find(c.error), std::string::npos) << c.name << ": " << offer.error();
  }
  // Nothing was installed in this test: the checks by themselves must not touch the app folder.
  expect_program(kOld, "after the refused checks");
}

TEST_F(UpdaterRig, ADownloadOverItsCapIsRefused) {
  UpdaterSettings s = settings();
  // Lowers only the download cap. The manifest has its own limits, so the check still succeeds and
  // the 4119-byte download is what runs into the 1024.
  s.limits.download.max_bytes = 1024;
  auto u = updater(std::move(s));
  auto offer = u.check();
  ASSERT_TRUE(offer && offer->has_value());
  auto st = u.download_and_install("0.3.0", (*offer)->id);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("The update 0.3.0 is larger than 1024 bytes."), std::string::npos) << st.error();
  expect_program(kOld, "capped");
}

TEST_F(UpdaterRig, OnlyTheOfferOfTheLatestCheckInstalls) {
  auto u = updater();
  // No check has run yet, so there is nothing to install, although the server does offer this
  // version.
  auto none = u.download_and_install("0.3.0", std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Version 0.3.0 is not on offer: check for updates again.");
  auto offer = u.check();
  ASSERT_TRUE(offer && offer->has_value());
  // First a wrong version with the right id, then the right version with a wrong id: both have to
  // match the offer.
  EXPECT_FALSE(u.download_and_install("0.3.1", (*offer)->id));
  EXPECT_FALSE(u.download_and_install("0.3.0", (*offer)->id + 1));
  expect_program(kOld, "nothing asked for was on offer");
}

TEST_F(UpdaterRig, TheFacilityAnswersTheOfferAsThePageReadsIt) {
  auto u = updater();
  auto answer = handle_updater_command(u, "check", json::object());
  ASSERT_TRUE(answer) << answer.error();
  // The whole text is compared, so the order of the fields counts as well; it is not the
  // alphabetical order a plain nlohmann json object would print. The rid is 1 because this is the
  // updater's first offer.
  EXPECT_EQ(answer->dump(),
            R"({"available":true,"version":"0.3.0","currentVersion":"0.2.9","date":"2026-10-05T12:00:00Z",)"
            R"("body":"Faster charts.\nFixed the roll.","rid":1})");
  // The version is required, and a rid has to be a number. Neither refusal uses up the offer: the
  // valid call after them still installs it.
  EXPECT_FALSE(handle_updater_command(u, "download_and_install", json{{"rid", 1}}));
  EXPECT_FALSE(handle_updater_command(u, "download_and_install", json{{"version", "0.3.0"}, {"rid", "one"}}));
  auto installed = handle_updater_command(u, "download_and_install", json{{"version", "0.3.0"}, {"rid", 1}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(installed->is_null());
  expect_program(kNew, "installed through the facility");

  // The updater still compares with the 0.2.9 from its settings, even though the file on disk is
  // now the new one. An equal version gives null, not an error.
  serve(manifest("0.2.9", test::sign_file(key_, release_)), kNew);
  auto latest = handle_updater_command(u, "check", json::object());
  ASSERT_TRUE(latest);
  EXPECT_TRUE(latest->is_null());
  // An unknown command is an error, unlike a check that finds nothing.
  EXPECT_FALSE(handle_updater_command(u, "download", json::object()));
}

TEST(UpdaterSettings, EndpointAndKeyComeFromTheConfigurationTestsMayMoveOnlyTheEndpointAndTrust) {
  std::ifstream in(std::string(VM_SOURCE_DIR) + "/config/app.json");
  json config = json::parse(in);
  // The empty object is the place for overrides; with none, the endpoint is the first in the
  // configuration and no extra CA file is set.
  auto s = updater_settings_from(config, json::object(), "0.2.9", "/opt/vellamont/vellamont");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->endpoint, config["updater"]["endpoints"][0].get<std::string>());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(s->endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(s->ca_file.empty());
  EXPECT_TRUE(UpdateVerifier::from_config(config));

  auto moved = updater_settings_from(
      config, json{{"updaterEndpoint", "https://127.0.0.1:4431/updates/latest.json"}, {"updaterCaFile", "/tmp/ca.pem"}},
      "0.2.9", "/opt/vellamont/vellamont");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->endpoint, "https://127.0.0.1:4431/updates/latest.json");
  EXPECT_EQ(moved->ca_file, "/tmp/ca.pem");
  // A key in the settings is not read: the verifier takes only the configuration's.
  json with_key = config;
  with_key["updater"].erase("pubkey");
  // Without a pubkey in the configuration there is no verifier at all, rather than one with some
  // fallback key.
  EXPECT_FALSE(UpdateVerifier::from_config(with_key));
  // An override has to be https too, even for a local address.
  EXPECT_FALSE(updater_settings_from(config, json{{"updaterEndpoint", "http://127.0.0.1/latest.json"}}, "0.2.9", "x"));
}

TEST(UpdaterLimits, ProductionValues) {
  // These are the defaults, which apply wherever the settings leave the limits alone. The size and
  // time limits work together: a download of the full 256 MiB has to average about 291 KiB a
  // second to arrive within 15 minutes.
  UpdaterLimits l;
  EXPECT_EQ(l.manifest.max_bytes, 1024u * 1024u);
  EXPECT_EQ(l.manifest.total, std::chrono::seconds(30));
  EXPECT_EQ(l.download.max_bytes, 256u * 1024u * 1024u);
  EXPECT_EQ(l.download.total, std::chrono::minutes(15));
  EXPECT_EQ(l.download.connect, std::chrono::seconds(15));
  EXPECT_EQ(l.download.low_speed_bytes, 1024);
  EXPECT_EQ(l.download.low_speed_time, std::chrono::seconds(30));
  EXPECT_EQ(l.download.max_redirects, 5);
}

TEST(ReplaceProgramFile, RefusesWhatIsNotAProgramFileAndLeavesNothingBehind) {
  test::TempFolder folder;
  // Replacing needs a program already at the path; it does not create one.
  auto missing = replace_program_file(folder.path() / "vellamont", "new");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("is not there"), std::string::npos) << missing.error();
  fs::create_directory(folder.path() / "dir");
  EXPECT_FALSE(replace_program_file(folder.path() / "dir", "new"));
  // Counted after both refusals, so a temporary file left by either would show up.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1);  // only "dir"
}

}  // namespace
}  // namespace vm
