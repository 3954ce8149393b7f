/*
 * Checks the saved-login code layer by layer: the JSON text of a login record and its strict
 * reader, the sealed box that encrypts such a text, and the file and key store that keep both on
 * disk. Tests that touch the disk work in a temporary folder and go through a LoginPlace made from
 * a TestApp. Several of them overwrite the login or key file by hand and expect loading to give
 * nothing. The record from sample() is the shared input, so the exact texts expected below depend
 * on its fields.
 */
#include "rithmic_live/stored_login.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_folder.h"
#include "support/test_app.h"

namespace vm {
namespace {

using test::TempFolder;

// A file that cannot be opened reads as an empty vector, so callers make sure of a successful save
// first.
std::vector<unsigned char> read_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Truncating first means a shorter damaged version leaves no tail of the longer file behind it.
void write_bytes(const std::filesystem::path& p, const std::vector<unsigned char>& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The mask keeps the nine permission bits and drops the file type, so results compare directly
// with values such as 0600. If stat fails, the zeroed struct makes this return 0.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The password holds a quote, a space and a two-byte UTF-8 letter, so one record covers both JSON
// escaping and text beyond ASCII.
StoredLogin sample() { return StoredLogin{1, "alice", "pa\"ss w\xC3\xB6rd", "Rithmic Test", "wss://gw.example:443"}; }

TEST(StoredLoginJson, CompactInFixedOrder) {
  auto text = stored_login_json(sample());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "{\"v\":1,\"user\":\"alice\",\"password\":\"pa\\\"ss w\xC3\xB6rd\",\"system_name\":\"Rithmic Test\","
            "\"url\":\"wss://gw.example:443\"}");
  EXPECT_EQ(parse_stored_login(*text), sample());
  StoredLogin bad = sample();
  // The byte 0xFF occurs nowhere in valid UTF-8, so the writer must return an error rather than
  // replace it.
  bad.password = "\xff";
  EXPECT_FALSE(stored_login_json(bad).ok());
}

// The accepted rows show that key order, spacing and unknown keys do not matter. The refused rows
// include a repeated key, which a lenient reader would settle by picking one of the two users, and
// 4294967296, which is 2^32 and would wrap to 0 in 32 bits.
TEST(StoredLoginJson, StrictReader) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
  } cases[] = {
      {"compact", R"({"v":1,"user":"u","password":"p","system_name":"s","url":"w"})", true},
      {"white space between tokens and after",
       " {\n \"url\" : \"w\", \"v\" : 1 ,\"user\":\"u\",\"password\":\"p\",\"system_name\":\"s\"} \n\t", true},
      {"unknown key ignored", R"({"v":1,"user":"u","password":"p","system_name":"s","url":"w","extra":[1,{"v":2}]})",
       true},
      {"empty system and url", R"({"v":1,"user":"u","password":"p","system_name":"","url":""})", true},
      {"repeated key", R"({"v":1,"user":"u","user":"x","password":"p","system_name":"s","url":"w"})", false},
      {"missing key", R"({"v":1,"user":"u","password":"p","system_name":"s"})", false},
      {"trailing junk", R"({"v":1,"user":"u","password":"p","system_name":"s","url":"w"}x)", false},
      {"second value", R"({"v":1,"user":"u","password":"p","system_name":"s","url":"w"}{})", false},
      {"v as text", R"({"v":"1","user":"u","password":"p","system_name":"s","url":"w"})", false},
      {"v fractional", R"({"v":1.5,"user":"u","password":"p","system_name":"s","url":"w"})", false},
      {"v negative", R"({"v":-1,"user":"u","password":"p","system_name":"s","url":"w"})", false},
      {"v above 32 bits", R"({"v":4294967296,"user":"u","password":"p","system_name":"s","url":"w"})", false},
      {"user not a string", R"({"v":1,"user":7,"password":"p","system_name":"s","url":"w"})", false},
      {"array", R"([1])", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_stored_login(c.text).has_value(), c.ok) << c.what;
  // The version is read; whether 2 is usable is a separate question.
  auto v2 = parse_stored_login(R"({"v":2,"user":"u","password":"p","system_name":"s","url":"w"})");
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->v, 2u);
  EXPECT_FALSE(is_usable(*v2));
}

TEST(LoginBox, RoundTripAndEveryDamage) {
  LoginKey key = LoginKey::random();
  const std::string plain = "{\"v\":1}";
  auto box = seal_login_box(key, kLoginBoxTag, plain);
  // The box is always 44 bytes longer than its text, here 7 + 44 = 51. This is an ASSERT because
  // the iterator offsets below, up to begin() + 43, need a box that long.
  ASSERT_EQ(box.size(), plain.size() + 44);
  EXPECT_EQ(std::string(box.begin(), box.begin() + 4), "VMR1");
  EXPECT_EQ(open_login_box(key, kLoginBoxTag, box), plain);

  // One flipped bit in each byte of each region: tag, nonce, ciphertext, MAC.
  for (std::size_t i = 0; i < box.size(); ++i) {
    // A fresh copy each turn keeps the damage to exactly one bit.
    auto damaged = box;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(open_login_box(key, kLoginBoxTag, damaged)) << "byte " << i;
  }
  // Too short, or one byte short of a MAC.
  EXPECT_FALSE(open_login_box(key, kLoginBoxTag, std::vector<unsigned char>(box.begin(), box.begin() + 27)));
  // 27 and 43 bytes are both below 44, the size of a sealed empty text. The next cut leaves 50
  // bytes, long enough for a shorter text, so length alone cannot rule it out.
  EXPECT_FALSE(open_login_box(key, kLoginBoxTag, std::vector<unsigned char>(box.begin(), box.begin() + 43)));
  EXPECT_FALSE(open_login_box(key, kLoginBoxTag, std::vector<unsigned char>(box.begin(), box.end() - 1)));
  // Another tag or another key.
  EXPECT_FALSE(open_login_box(key, "VMR2", box));
  EXPECT_FALSE(open_login_box(LoginKey::random(), kLoginBoxTag, box));
  // Two seals differ (fresh nonce) and both open.
  auto again = seal_login_box(key, kLoginBoxTag, plain);
  EXPECT_NE(again, box);
  EXPECT_EQ(open_login_box(key, kLoginBoxTag, again), plain);
  // A sealed text that is not UTF-8 (an unpaired surrogate, a stray byte) does not open.
  EXPECT_FALSE(open_login_box(key, kLoginBoxTag, seal_login_box(key, kLoginBoxTag, "\xED\xA0\x80")));
  // These boxes are undamaged and opened with their own key and tag, so it is the decrypted text
  // that gets them refused.
  EXPECT_FALSE(open_login_box(key, kLoginBoxTag, seal_login_box(key, kLoginBoxTag, "ok\xff")));
  // The empty text seals to exactly 44 bytes.
  EXPECT_EQ(open_login_box(key, kLoginBoxTag, seal_login_box(key, kLoginBoxTag, "")), "");
}

// A key store in memory, standing in for the per-user secret store.
class MemoryKeys final : public LoginKeyStore {
 public:
  // Having no key yet is a success holding an empty optional, not an error.
  Result<std::optional<LoginKey>> find() override { return key; }
  Result<LoginKey> find_or_create() override {
    // An existing key is kept, since replacing it would make every box sealed under it unreadable.
    if (!key) key = LoginKey::random();
    return *key;
  }
  // Public so that a test can see whether a save created a key.
  std::optional<LoginKey> key;
};

TEST(SavedLoginFile, SaveLoadClear) {
  TempFolder tmp;
  // Neither of these two folder levels exists yet, so the first save has to create both.
  const auto config = tmp.path() / "deep" / "com.tolvanetraders.vellamont";
  test::TestApp app({}, config);
  // Without managed states the place falls back to a key file in .keys under the config folder.
  LoginPlace place = login_place(app, nullptr);

  // Nothing yet: status empty, clear succeeds even without the folder.
  EXPECT_FALSE(load_stored_login(place));
  EXPECT_TRUE(clear_stored_login(place).ok());
  EXPECT_FALSE(std::filesystem::exists(config));

  ASSERT_TRUE(save_stored_login(place, sample()).ok());
  const auto file = config / "rithmic_login";
  // The key lies in the same config folder as the box it opens, so these modes are what keeps
  // other users of the machine from reading the login.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(config / ".keys"), 0700u);
  EXPECT_EQ(mode_of(config / ".keys" / "login.key"), 0600u);
  // The key file is the bare 32 key bytes, with no header or line end.
  EXPECT_EQ(std::filesystem::file_size(config / ".keys" / "login.key"), 32u);
  EXPECT_EQ(load_stored_login(place), sample());
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(config)) ++entries;
  // The two entries are the login file and the .keys folder. The iterator does not descend, so
  // login.key is not counted.
  EXPECT_EQ(entries, 2u);

  // A second save: a new envelope (new nonce), same key, same record.
  auto first = read_bytes(file);
  ASSERT_TRUE(save_stored_login(place, sample()).ok());
  auto second = read_bytes(file);
  // Equal bytes here would mean that a nonce was used twice with the same key.
  EXPECT_NE(first, second);
  EXPECT_EQ(load_stored_login(place), sample());

  auto status = stored_login_status(place);
  EXPECT_TRUE(status.saved);
  auto status_text = to_ordered_json(status).dump();
  // The status uses systemName where the stored text has system_name, and it has no password
  // field.
  EXPECT_EQ(status_text, R"({"saved":true,"user":"alice","systemName":"Rithmic Test","url":"wss://gw.example:443"})");
  // "pa" begins both the sample password and the word password, and nothing else in the status
  // contains it, so one search rules out both.
  EXPECT_EQ(status_text.find("pa"), std::string::npos);

  ASSERT_TRUE(clear_stored_login(place).ok());
  EXPECT_FALSE(std::filesystem::exists(file));
  // A file that is already gone counts as cleared.
  EXPECT_TRUE(clear_stored_login(place).ok());
  EXPECT_EQ(to_ordered_json(stored_login_status(place)).dump(),
            R"({"saved":false,"user":"","systemName":"","url":""})");
}

// Loading gives no reason for a refusal: a damaged, foreign or unusable file looks the same to the
// caller as no saved login.
TEST(SavedLoginFile, DamagedOrForeignFilesReadAsNothing) {
  TempFolder tmp;
  test::TestApp app({}, tmp.path());
  LoginPlace place = login_place(app, nullptr);
  ASSERT_TRUE(save_stored_login(place, sample()).ok());
  const auto file = tmp.path() / "rithmic_login";
  const auto good = read_bytes(file);

  write_bytes(file, std::vector<unsigned char>(good.begin(), good.begin() + 27));
  EXPECT_FALSE(load_stored_login(place));
  auto wrong_magic = good;
  // Only the first tag byte changes; the key and the rest of the box are still right.
  wrong_magic[0] = 'X';
  write_bytes(file, wrong_magic);
  EXPECT_FALSE(load_stored_login(place));
  // Index 5 lies just past the four tag bytes, the last index is in the MAC, and 30 falls between
  // them. The casts give the list a single element type, without which it could not be deduced.
  for (std::size_t i : {std::size_t{5}, std::size_t{30}, good.size() - 1}) {
    auto flipped = good;
    flipped[i] ^= 0x80;
    write_bytes(file, flipped);
    EXPECT_FALSE(load_stored_login(place)) << i;
  }
  // Sealed under another key (another user or computer).
  LoginKey other = LoginKey::random();
  write_bytes(file, seal_login_box(other, kLoginBoxTag, *stored_login_json(sample())));
  EXPECT_FALSE(load_stored_login(place));
  EXPECT_FALSE(stored_login_status(place).saved);

  // Well sealed but not usable: version 2, empty user, empty password.
  auto key = place.keys->find();
  // There are two layers to check: the Result says whether the store could be read, the optional
  // whether it holds a key. Hence the double dereference below.
  ASSERT_TRUE(key.ok() && key->has_value());
  for (const char* text : {R"({"v":2,"user":"u","password":"p","system_name":"s","url":"w"})",
                           R"({"v":1,"user":"","password":"p","system_name":"s","url":"w"})",
                           R"({"v":1,"user":"u","password":"","system_name":"s","url":"w"})"}) {
    // Sealed with the place's own key, so the box opens and the refusal has to come from the
    // record inside.
    write_bytes(file, seal_login_box(**key, kLoginBoxTag, text));
    EXPECT_FALSE(load_stored_login(place)) << text;
  }
  // System and address may be empty; user and password may not. This success also shows that the
  // refusals above were not caused by writing the file by hand.
  write_bytes(file,
              seal_login_box(**key, kLoginBoxTag, R"({"v":1,"user":"u","password":"p","system_name":"","url":""})"));
  EXPECT_EQ(load_stored_login(place), (StoredLogin{1, "u", "p", "", ""}));

  // Losing the key file loses the login, and the next save starts over.
  std::filesystem::remove(tmp.path() / ".keys" / "login.key");
  EXPECT_FALSE(load_stored_login(place));
  // The old box is still on disk but its key is gone, so this save makes a new key and replaces
  // the box with one sealed under it.
  ASSERT_TRUE(save_stored_login(place, sample()).ok());
  EXPECT_EQ(load_stored_login(place), sample());
}

// With no config folder, loading and status simply report nothing, while saving and clearing
// return an error. That differs from a missing file, where clearing succeeds because the place is
// known and already empty.
TEST(SavedLoginFile, NoFolderMeansClearErrors) {
  test::TestApp app;
  LoginPlace place = login_place(app, nullptr);
  EXPECT_FALSE(load_stored_login(place));
  auto save = save_stored_login(place, sample());
  ASSERT_FALSE(save.ok());
  EXPECT_EQ(save.error(), "The app config folder is unavailable.");
  auto clear = clear_stored_login(place);
  ASSERT_FALSE(clear.ok());
  EXPECT_EQ(clear.error(), "The app config folder is unavailable.");
  EXPECT_FALSE(stored_login_status(place).saved);
}

TEST(SavedLoginFile, OperatingSystemErrorsAreReported) {
  TempFolder tmp;
  // The configuration "folder" is a file: creating it fails with the system's text.
  write_bytes(tmp.path() / "config", {1, 2, 3});
  test::TestApp app({}, tmp.path() / "config");
  LoginPlace place = login_place(app, nullptr);
  auto save = save_stored_login(place, sample());
  ASSERT_FALSE(save.ok());
  // The wording comes from the operating system, so only its presence is checked.
  EXPECT_FALSE(save.error().empty());
  // Deleting under a non-folder is "not found": success.
  EXPECT_TRUE(clear_stored_login(place).ok());
}

TEST(SavedLoginFile, ARegisteredKeyStoreIsUsed) {
  TempFolder tmp;
  test::TestApp app({}, tmp.path());
  ManagedStates states;
  auto keys = std::make_shared<MemoryKeys>();
  // Registering the store is enough for login_place to prefer it to the key file. The test keeps
  // its own pointer so it can look inside afterwards.
  states.manage(std::make_shared<RthLoginKeys>(RthLoginKeys{keys}));
  LoginPlace place = login_place(app, &states);
  ASSERT_TRUE(save_stored_login(place, sample()).ok());
  EXPECT_TRUE(keys->key.has_value());
  // No .keys folder means that no second key was written to disk beside the registered store.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / ".keys"));
  EXPECT_EQ(load_stored_login(place), sample());
  // The key-file place cannot read it.
  EXPECT_FALSE(load_stored_login(login_place(app, nullptr)));
}

TEST(KeyFileStore, FindOrCreateKeepsOneKey) {
  TempFolder tmp;
  // The folder does not exist yet, and find() must treat that as "no key" rather than as a
  // failure.
  KeyFileStore store(tmp.path() / "keys");
  auto none = store.find();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  auto a = store.find_or_create();
  auto b = store.find_or_create();
  ASSERT_TRUE(a.ok() && b.ok());
  // Both calls must give the same bytes, or a second save would use a key that cannot open earlier
  // boxes.
  EXPECT_EQ(0, std::memcmp(a->data(), b->data(), LoginKey::kSize));
  // A key file of the wrong length is replaced.
  write_bytes(store.key_path(), {1, 2, 3});
  auto found = store.find();
  ASSERT_TRUE(found.ok());
  // Three bytes cannot be a 32-byte key, so the file counts as no key and the next
  // find_or_create() writes a new one over it.
  EXPECT_FALSE(found->has_value());
  auto c = store.find_or_create();
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(std::filesystem::file_size(store.key_path()), 32u);
  // A folder that others could read is narrowed to the owner.
  std::filesystem::permissions(tmp.path() / "keys", std::filesystem::perms::all);
  // Removing the key makes the next call create one, and the folder's mode is checked after that
  // creation.
  std::filesystem::remove(store.key_path());
  ASSERT_TRUE(store.find_or_create().ok());
  EXPECT_EQ(mode_of(tmp.path() / "keys"), 0700u);
  // A symbolic link in place of the key file is not followed.
  std::filesystem::remove(store.key_path());
  // The target has the right length for a key, so only the link itself can be the reason for
  // refusal.
  write_bytes(tmp.path() / "elsewhere", std::vector<unsigned char>(32, 7));
  std::filesystem::create_symlink(tmp.path() / "elsewhere", store.key_path());
  // This is an error, unlike a missing or short key file, which find() reports as no key.
  EXPECT_FALSE(store.find().ok());
}

}  // namespace
}  // namespace vm
