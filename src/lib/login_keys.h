#pragma once
// The key that seals the saved Rithmic login, kept in the per-user secret store.

#include <memory>

#include "facilities/secret_store.h"
#include "rithmic_live/stored_login.h"

namespace vm {

inline constexpr std::string_view kRithmicLoginKeySecret = "rithmic-login-key";

// A random key made on first use and kept in the secret store (the keyring
// when one is unlocked, else the sealed secrets file).
class SecretStoreLoginKeys final : public LoginKeyStore {
 public:
  explicit SecretStoreLoginKeys(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}
  Result<std::optional<LoginKey>> find() override;
  Result<LoginKey> find_or_create() override;

 private:
  std::shared_ptr<SecretStore> store_;
};

}  // namespace vm
