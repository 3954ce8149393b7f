/*
 * Runs the login key store over a sealed file in a folder named after the process id, so parallel
 * runs do not share keys. One key is made, read back through the same store and a second one, then
 * damaged.
 */
#include "lib/login_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace vm {
namespace {

TEST(SecretStoreLoginKeys, MadeOnceAndReadBack) {
  auto dir = std::filesystem::temp_directory_path() / ("vm-keys-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  SecretStoreOptions options;
  options.backend = SecretBackendChoice::sealed_file;
  auto store = std::make_shared<SecretStore>(dir, options);
  SecretStoreLoginKeys keys(store);

  // Looking does not create: an empty store gives success with no value, which differs from an
  // error.
  auto none = keys.find();
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  auto made = keys.find_or_create();
  ASSERT_TRUE(made) << made.error();
  auto again = keys.find_or_create();
  ASSERT_TRUE(again);
  EXPECT_EQ(std::memcmp(made->data(), again->data(), LoginKey::kSize), 0);

  // A second program run reads the same key.
  SecretStoreLoginKeys other(std::make_shared<SecretStore>(dir, options));
  // A new store over the same folder has to get the key from disk, not from the first store's
  // memory.
  auto found = other.find();
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ(std::memcmp(made->data(), (*found)->data(), LoginKey::kSize), 0);

  // A damaged key is an error, never a key of another size.
  ASSERT_TRUE(store->set_text(kRithmicLoginKeySecret, "short"));
  EXPECT_FALSE(keys.find());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vm
