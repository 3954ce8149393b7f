#include "lib/login_keys.h"

namespace vm {

namespace {

Result<LoginKey> to_key(const SecretBytes& bytes) {
  if (bytes.size() != LoginKey::kSize) return fail("The saved login key is damaged.");
  return LoginKey(std::span<const unsigned char, LoginKey::kSize>(bytes.data(), LoginKey::kSize));
}

}  // namespace

Result<std::optional<LoginKey>> SecretStoreLoginKeys::find() {
  auto bytes = store_->get_bytes(kRithmicLoginKeySecret);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return std::optional<LoginKey>{};
  auto key = to_key(**bytes);
  if (!key) return std::move(key).take_error();
  return std::optional<LoginKey>(*key);
}

Result<LoginKey> SecretStoreLoginKeys::find_or_create() {
  auto bytes = store_->ensure_random_key(kRithmicLoginKeySecret, LoginKey::kSize);
  if (!bytes) return std::move(bytes).take_error();
  return to_key(*bytes);
}

}  // namespace vm
