#pragma once
// Named secrets kept for this user on this computer: the Databento API key of
// the front end, and keys the native feeds keep for themselves.
//
// Where a session bus offers the Secret Service with an unlocked default
// keyring, secrets live there. Otherwise they live in one sealed file in the
// configuration folder ("secrets.sealed", XChaCha20-Poly1305 under a random
// key in "secrets.key"; both files 0600, the folder 0700, every write an atomic
// replace). The file keeps a secret out of plain view and out of anything that
// copies one file alone; it cannot protect it from someone who can read both
// files as this user.
//
// A value never appears in an error text or a log line. Every call is safe
// from any thread; calls are served one at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vm {

// Overwrites memory before it is given back, so a secret does not linger in freed heap.
void wipe_memory(void* p, std::size_t n);

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) {
    wipe_memory(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Where one secret is kept. Implementations need not lock: SecretStore does.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual Result<std::optional<SecretBytes>> get(std::string_view name) = 0;
  virtual Status set(std::string_view name, std::span<const std::uint8_t> value) = 0;
  // Answers whether there was one.
  virtual Result<bool> remove(std::string_view name) = 0;
};

enum class SecretBackendChoice {
  automatic,     // the keyring when one is reachable and unlocked, else the sealed file
  sealed_file,   // always the sealed file
  keyring_only,  // the keyring or an error
};

inline constexpr std::string_view kDefaultKeyringSchema = "com.tolvanetraders.vellamont.Secret";

struct SecretStoreOptions {
  SecretBackendChoice backend = SecretBackendChoice::automatic;
  // The keyring schema the items are filed under (empty: this one).
  std::string keyring_schema = std::string(kDefaultKeyringSchema);
};

class SecretStore {
 public:
  explicit SecretStore(std::filesystem::path config_dir, SecretStoreOptions options = {});
  ~SecretStore();
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  // Names: 1 to 128 letters, digits, '.', '_' or '-'. Values: at most 64 KiB.
  Result<std::optional<SecretBytes>> get_bytes(std::string_view name);
  Status set_bytes(std::string_view name, std::span<const std::uint8_t> value);
  // Text is kept as its UTF-8 bytes; get_text refuses a value that is not UTF-8.
  Result<std::optional<std::string>> get_text(std::string_view name);
  Status set_text(std::string_view name, std::string_view value);
  Result<bool> remove(std::string_view name);

  // The secret `name` as a key of exactly `size` bytes: made from the system's
  // random source and kept on first use, read back afterwards.
  Result<SecretBytes> ensure_random_key(std::string_view name, std::size_t size);

  // "keyring" or "sealed file" once the backend has been chosen (the choice is
  // made at the first call and kept); an error when keyring_only finds none.
  Result<std::string> backend_kind();

 private:
  Status choose();  // with mutex_ held
  Result<std::optional<SecretBytes>> get_locked(std::string_view name);
  Status set_locked(std::string_view name, std::span<const std::uint8_t> value);

  std::filesystem::path config_dir_;
  SecretStoreOptions options_;
  std::mutex mutex_;
  bool chosen_ = false;
  std::unique_ptr<SecretBackend> keyring_;  // null when not in use
  std::unique_ptr<SecretBackend> file_;
};

// The sealed-file backend on its own.
std::unique_ptr<SecretBackend> make_sealed_file_secrets(std::filesystem::path folder);

// The Secret Service backend, or an error sentence saying why there is none
// (no session bus, no service, no default keyring, keyring locked).
Result<std::unique_ptr<SecretBackend>> make_keyring_secrets(std::string schema_name);

}  // namespace vm
