// The per-user secret store: the sealed file on its own, the keyring (only
// under with_keyring.sh, which gives the test a private bus and keyring), and
// the facility the front end calls.

#include "facilities/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "facilities/secret_commands.h"
#include "support/temp_folder.h"

namespace vm {
namespace {

using nlohmann::json;
using test::TempFolder;
namespace fs = std::filesystem;

const std::string kSecret = "db-Zx81-very-secret-key";

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

SecretStoreOptions with_backend(SecretBackendChoice choice) {
  SecretStoreOptions options;
  options.backend = choice;
  return options;
}
SecretStoreOptions file_only() { return with_backend(SecretBackendChoice::sealed_file); }

TEST(SealedFileSecrets, RoundTripAcrossRunsWithPrivateFiles) {
  TempFolder tmp;
  fs::path dir = tmp.path() / "config";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms(0755));
  {
    SecretStore store(dir, file_only());
    EXPECT_EQ(*store.backend_kind(), "sealed file");
    auto none = store.get_text("databento-api-key");
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());
    EXPECT_TRUE(files_in(dir).empty());  // reading creates nothing

    ASSERT_TRUE(store.set_text("databento-api-key", "first").ok());
    ASSERT_TRUE(store.set_text("databento-api-key", kSecret).ok());
    const std::uint8_t raw[] = {0, 1, 2, 0, 255};
    ASSERT_TRUE(store.set_bytes("rithmic.login-key", raw).ok());
  }
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"secrets.key", "secrets.sealed"}));
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "secrets.key"), 0600u);
  EXPECT_EQ(mode_of(dir / "secrets.sealed"), 0600u);
  EXPECT_EQ(read_file(dir / "secrets.key").size(), 32u);
  EXPECT_EQ(read_file(dir / "secrets.sealed").find(kSecret), std::string::npos);
  EXPECT_EQ(read_file(dir / "secrets.sealed").find("databento"), std::string::npos);  // names are sealed too

  SecretStore again(dir, file_only());
  auto text = again.get_text("databento-api-key");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(**text, kSecret);
  auto bytes = again.get_bytes("rithmic.login-key");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(**bytes, (SecretBytes{0, 1, 2, 0, 255}));
  auto not_text = again.get_text("rithmic.login-key");
  ASSERT_FALSE(not_text.ok());
  EXPECT_EQ(not_text.error(), "The saved secret is not text.");

  EXPECT_EQ(*again.remove("databento-api-key"), true);
  EXPECT_EQ(*again.remove("databento-api-key"), false);
  EXPECT_FALSE(again.get_text("databento-api-key")->has_value());
  EXPECT_TRUE(again.get_bytes("rithmic.login-key")->has_value());
}

TEST(SealedFileSecrets, RefusedInputNamesNoValue) {
  TempFolder tmp;
  SecretStore store(tmp.path(), file_only());
  struct Case {
    const char* what;
    std::string name;
    std::string value;
    const char* error;
  };
  const Case cases[] = {
      {"empty name", "", kSecret, "A secret's name must be 1 to 128 letters, digits, '.', '_' or '-'."},
      {"path in the name", "../x", kSecret, "A secret's name must be 1 to 128 letters, digits, '.', '_' or '-'."},
      {"empty value", "k", "", "An empty secret cannot be kept; remove it instead."},
      {"huge value", "k", std::string(65537, 'x'), "A secret can be at most 65536 bytes long."},
      {"not UTF-8", "k", "\xff" + kSecret, "A secret given as text must be UTF-8."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = store.set_text(c.name, c.value);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
  }
}

TEST(SealedFileSecrets, DamagedStoreIsReportedThenSetAsideByTheNextWrite) {
  struct Case {
    const char* what;
    void (*damage)(const fs::path& dir);
  };
  const Case cases[] = {
      {"one flipped byte",
       [](const fs::path& dir) {
         std::string s = read_file(dir / "secrets.sealed");
         s[s.size() / 2] ^= 0x01;
         write_file(dir / "secrets.sealed", s);
       }},
      {"key lost", [](const fs::path& dir) { fs::remove(dir / "secrets.key"); }},
      {"key of the wrong size", [](const fs::path& dir) { write_file(dir / "secrets.key", "short"); }},
      {"truncated file", [](const fs::path& dir) { write_file(dir / "secrets.sealed", "VMSECRT1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    {
      SecretStore store(tmp.path(), file_only());
      ASSERT_TRUE(store.set_text("databento-api-key", kSecret).ok());
    }
    c.damage(tmp.path());
    SecretStore store(tmp.path(), file_only());
    auto got = store.get_text("databento-api-key");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(),
              "The secrets saved on this computer could not be read; saving the secret again starts a new store.");
    ASSERT_TRUE(store.set_text("databento-api-key", "new-key").ok());
    EXPECT_EQ(**store.get_text("databento-api-key"), "new-key");
    // The unreadable file is kept, out of the way.
    int kept = 0;
    for (const auto& f : files_in(tmp.path())) kept += f.rfind("secrets.sealed.unreadable-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(kept, 1);
  }
}

TEST(SealedFileSecrets, RandomKeyIsMadeOnceAndKept) {
  TempFolder tmp;
  SecretBytes first;
  {
    SecretStore store(tmp.path(), file_only());
    auto key = store.ensure_random_key("rithmic-login-key", 32);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key->size(), 32u);
    EXPECT_NE(*key, SecretBytes(32, 0));
    first = *key;
    EXPECT_EQ(*store.ensure_random_key("rithmic-login-key", 32), first);
  }
  SecretStore store(tmp.path(), file_only());
  EXPECT_EQ(*store.ensure_random_key("rithmic-login-key", 32), first);
  auto wrong = store.ensure_random_key("rithmic-login-key", 16);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "The saved key rithmic-login-key has an unexpected length.");
}

TEST(SealedFileSecrets, ThreadsAndProgramsShareOneFile) {
  TempFolder tmp;
  // Two stores on one folder stand for two running copies of the program.
  SecretStore one(tmp.path(), file_only());
  SecretStore two(tmp.path(), file_only());
  std::vector<std::thread> threads;
  std::vector<std::string> errors(6);
  for (int w = 0; w < 6; ++w) {
    threads.emplace_back([&, w] {
      SecretStore& store = w % 2 == 0 ? one : two;
      std::string name = "secret-" + std::to_string(w);
      for (int i = 0; i < 20; ++i) {
        std::string value = "v" + std::to_string(w) + "-" + std::to_string(i);
        if (auto s = store.set_text(name, value); !s) {
          errors[w] = s.error();
          return;
        }
        auto back = store.get_text(name);
        if (!back || !*back || **back != value) {
          errors[w] = back ? "lost a write" : back.error();
          return;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  SecretStore fresh(tmp.path(), file_only());
  for (int w = 0; w < 6; ++w)
    EXPECT_EQ(**fresh.get_text("secret-" + std::to_string(w)), "v" + std::to_string(w) + "-19");
  EXPECT_EQ(files_in(tmp.path()).size(), 2u);  // no temporary files left behind
}

// Without a session bus the automatic choice is the sealed file.
TEST(SecretStoreChoice, NoBusMeansTheSealedFile) {
  std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("XDG_RUNTIME_DIR");
  TempFolder tmp;
  SecretStore store(tmp.path());
  EXPECT_EQ(*store.backend_kind(), "sealed file");
  ASSERT_TRUE(store.set_text("databento-api-key", kSecret).ok());
  EXPECT_EQ(**store.get_text("databento-api-key"), kSecret);
  SecretStore keyring_only(tmp.path(), with_backend(SecretBackendChoice::keyring_only));
  auto kind = keyring_only.backend_kind();
  ASSERT_FALSE(kind.ok());
  EXPECT_EQ(kind.error(), "There is no session bus for the system keyring.");
  if (!bus.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

bool keyring_test_session() {
  const char* flag = std::getenv("VM_TEST_KEYRING");
  return flag != nullptr && std::string(flag) == "1";
}

TEST(SecretKeyring, RoundTripAndTakeOverFromTheFile) {
  if (!keyring_test_session()) {
    GTEST_SKIP() << "needs the private session bus and unlocked keyring that tests/facilities/with_keyring.sh starts";
  }
  TempFolder tmp;
  // A secret saved in a run that had no keyring...
  {
    SecretStore file(tmp.path(), file_only());
    ASSERT_TRUE(file.set_text("databento-api-key", "saved-without-keyring").ok());
  }
  SecretStore store(tmp.path());
  ASSERT_EQ(*store.backend_kind(), "keyring");
  // ...is still found, and moves into the keyring with the next save.
  EXPECT_EQ(**store.get_text("databento-api-key"), "saved-without-keyring");
  ASSERT_TRUE(store.set_text("databento-api-key", kSecret).ok());
  SecretStore file(tmp.path(), file_only());
  EXPECT_FALSE(file.get_text("databento-api-key")->has_value());

  SecretStore keyring(tmp.path(), with_backend(SecretBackendChoice::keyring_only));
  EXPECT_EQ(**keyring.get_text("databento-api-key"), kSecret);
  const std::uint8_t raw[] = {0, 9, 0, 200};
  ASSERT_TRUE(keyring.set_bytes("rithmic-login-key", raw).ok());
  EXPECT_EQ(**keyring.get_bytes("rithmic-login-key"), (SecretBytes{0, 9, 0, 200}));
  auto made = keyring.ensure_random_key("other-key", 32);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*keyring.ensure_random_key("other-key", 32), *made);
  EXPECT_EQ(*keyring.remove("databento-api-key"), true);
  EXPECT_EQ(*keyring.remove("databento-api-key"), false);
  EXPECT_FALSE(store.get_text("databento-api-key")->has_value());
  (void)keyring.remove("rithmic-login-key");
  (void)keyring.remove("other-key");
}

class SecretCommands : public ::testing::Test {
 protected:
  Answer call(std::string_view command, const json& args) { return handle_secret_command(store_, command, args); }
  TempFolder dir_;
  SecretStore store_{dir_.path(), file_only()};
};

TEST_F(SecretCommands, GetSetDeleteTheDatabentoKey) {
  const json name = {{"name", "databento-api-key"}};
  EXPECT_EQ(*call("get", name), json(nullptr));
  EXPECT_EQ(*call("set", {{"name", "databento-api-key"}, {"value", kSecret}}), json(nullptr));
  EXPECT_EQ(*call("get", name), json(kSecret));
  EXPECT_EQ(*call("delete", name), json(nullptr));
  EXPECT_EQ(*call("get", name), json(nullptr));
  EXPECT_EQ(*call("delete", name), json(nullptr));
}

TEST_F(SecretCommands, RefusalsNeverRepeatTheValue) {
  ASSERT_TRUE(store_.set_text("rithmic-login-key", kSecret).ok());
  struct Case {
    const char* what;
    const char* command;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"a native key", "get", {{"name", "rithmic-login-key"}}, "That secret is not one the front end may use."},
      {"a native key, overwritten",
       "set",
       {{"name", "rithmic-login-key"}, {"value", kSecret}},
       "That secret is not one the front end may use."},
      {"no name", "get", json::object(),
       "invalid args `name` for command `plugin:secret|get`: command plugin:secret|get missing required key name"},
      {"a number as the value",
       "set",
       {{"name", "databento-api-key"}, {"value", 81726354}},
       "invalid args `value` for command `plugin:secret|set`: invalid type: integer, expected a string"},
      {"no value",
       "set",
       {{"name", "databento-api-key"}},
       "invalid args `value` for command `plugin:secret|set`: command plugin:secret|set missing required key value"},
      {"an empty value",
       "set",
       {{"name", "databento-api-key"}, {"value", ""}},
       "An empty secret cannot be kept; remove it instead."},
      {"an unknown command", "list", json::object(), "Command plugin:secret|list not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = call(c.command, c.args);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error);
    EXPECT_EQ(a.error().find(kSecret), std::string::npos);
  }
  EXPECT_EQ(**store_.get_text("rithmic-login-key"), kSecret);
}

}  // namespace
}  // namespace vm
