#pragma once
// The Rithmic login saved on this computer: the file "rithmic_login" in the
// application configuration folder, one sealed envelope
//
//   "VMR1" | 24-byte random nonce | XChaCha20-Poly1305(JSON of StoredLogin) | 16-byte tag
//
// with no associated data. The 32-byte key is random and belongs to this
// user alone: it comes from a LoginKeyStore, by default a key file created
// 0600 in a 0700 folder; start-up can register a store backed by the
// per-user secret service instead (RthLoginKeys below). A key derived from
// data that every local user can read would be as good as a built-in key.
//
// The login file is written 0600 and replaced atomically (temporary file in
// the same folder, then rename), so a reader sees the old file or the new
// one, never half of one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_context.h"
#include "core/result.h"

namespace vm {

struct StoredLogin {
  std::uint32_t v = 1;
  std::string user, password, system_name, url;
  bool operator==(const StoredLogin&) const = default;
};

// Usable: v is 1, user and password not empty.
bool is_usable(const StoredLogin& login);

// Compact JSON, keys v, user, password, system_name, url; fails on invalid UTF-8.
Result<std::string> stored_login_json(const StoredLogin& login);
// Strict reader: one JSON object with each of the five keys exactly once
// (unknown keys ignored), `v` an integer that fits 32 bits unsigned, the others
// strings, nothing but white space after the object. None otherwise.
std::optional<StoredLogin> parse_stored_login(std::string_view text);

// --- Keys -------------------------------------------------------------------

// 32 key bytes, wiped when destroyed.
class LoginKey {
 public:
  static constexpr std::size_t kSize = 32;
  LoginKey() { bytes_.fill(0); }
  explicit LoginKey(std::span<const unsigned char, kSize> bytes);
  LoginKey(const LoginKey& other);
  LoginKey& operator=(const LoginKey& other);
  ~LoginKey();
  // A fresh key from the operating system's secure random source.
  static LoginKey random();
  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, kSize> bytes_;
};

class LoginKeyStore {
 public:
  virtual ~LoginKeyStore() = default;
  // The kept key, none when no key was ever made, or why the store failed.
  virtual Result<std::optional<LoginKey>> find() = 0;
  // The kept key, made and kept first when there is none.
  virtual Result<LoginKey> find_or_create() = 0;
};

// Keeps the key in `<folder>/login.key`: the folder is made 0700 and the
// file 0600 (created exclusively, then linked into place, so two processes
// that race agree on one key). Symbolic links are not followed.
class KeyFileStore final : public LoginKeyStore {
 public:
  explicit KeyFileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  Result<std::optional<LoginKey>> find() override;
  Result<LoginKey> find_or_create() override;
  std::filesystem::path key_path() const { return folder_ / "login.key"; }

 private:
  std::filesystem::path folder_;
};

// Managed state that start-up registers when the per-user secret store can
// keep the key; without it the key file in the configuration folder is used.
struct RthLoginKeys {
  std::shared_ptr<LoginKeyStore> store;
};

// --- Envelope -----------------------------------------------------------------

inline constexpr std::string_view kLoginBoxTag = "VMR1";
inline constexpr std::string_view kLoginFileName = "rithmic_login";

std::vector<unsigned char> seal_login_box(const LoginKey& key, std::string_view tag, std::string_view plaintext);
// The plaintext, or none: short, wrong tag, failed verification, not UTF-8.
std::optional<std::string> open_login_box(const LoginKey& key, std::string_view tag,
                                          std::span<const unsigned char> envelope);

// --- The file -----------------------------------------------------------------

// Where the saved login lives: the configuration folder (empty when the
// path resolver gave none) and the key store.
struct LoginPlace {
  std::filesystem::path config_dir;
  std::shared_ptr<LoginKeyStore> keys;
};
// The place for this application: its configuration folder, and the
// registered RthLoginKeys store or else the key file in "<config>/.keys".
LoginPlace login_place(const CommandContext& ctx);
LoginPlace login_place(const AppHandle& app, const ManagedStates* states);
LoginPlace login_place(const std::filesystem::path& config_dir, const ManagedStates* states);

// The usable saved login, or none (never says why).
std::optional<StoredLogin> load_stored_login(const LoginPlace& place);
Status save_stored_login(const LoginPlace& place, const StoredLogin& login);
// Deletes the file; a missing file or folder is success.
Status clear_stored_login(const LoginPlace& place);

struct StoredLoginStatus {
  bool saved = false;
  std::string user, system_name, url;  // never the password
};
StoredLoginStatus stored_login_status(const LoginPlace& place);
nlohmann::ordered_json to_ordered_json(const StoredLoginStatus& s);

}  // namespace vm
