/*
 * Keeps named secrets behind one mutex, in the keyring, in a sealed file, or in the keyring with
 * the file beside it. Public calls take the lock, and the backend is settled on first need through
 * choose(). The text calls are a UTF-8 check around the byte calls. While a keyring is in use it
 * is asked first, and the file is a second place to look and to clean up. The mutex is not
 * recursive, so code that holds it must call the _locked helpers, not the public methods.
 */
#include "facilities/secret_store.h"

#include <sodium.h>

#include <stdexcept>

#include "core/utf8.h"

namespace vm {

void wipe_memory(void* p, std::size_t n) {
  // sodium_memzero is used because a plain memset just before a free may be optimised away.
  if (p != nullptr && n != 0) sodium_memzero(p, n);
}

namespace {

constexpr std::size_t kMaxName = 128;
constexpr std::size_t kMaxValue = 64 * 1024;

Status check_name(std::string_view name) {
  bool ok = !name.empty() && name.size() <= kMaxName;
  // Only ASCII passes: each byte of an accented letter in UTF-8 falls outside these ranges.
  for (char c : name) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    ok = ok && allowed;
  }
  if (!ok) return fail("A secret's name must be 1 to 128 letters, digits, '.', '_' or '-'.");
  return ok_status();
}

Status check_value(std::span<const std::uint8_t> value) {
  if (value.empty()) return fail("An empty secret cannot be kept; remove it instead.");
  if (value.size() > kMaxValue) return fail("A secret can be at most 65536 bytes long.");
  return ok_status();
}

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

SecretStore::SecretStore(std::filesystem::path config_dir, SecretStoreOptions options)
    : config_dir_(std::move(config_dir)), options_(std::move(options)) {
  // A second start in the same process answers 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  if (options_.keyring_schema.empty()) options_.keyring_schema = std::string(kDefaultKeyringSchema);
}

SecretStore::~SecretStore() = default;

Status SecretStore::choose() {
  if (chosen_) return ok_status();
  switch (options_.backend) {
    case SecretBackendChoice::sealed_file:
      file_ = make_sealed_file_secrets(config_dir_);
      break;
    case SecretBackendChoice::keyring_only: {
      auto keyring = make_keyring_secrets(options_.keyring_schema);
      // chosen_ is still false here, so the next call tries the keyring again.
      if (!keyring) return std::move(keyring).take_error();
      keyring_ = std::move(*keyring);
      break;
    }
    case SecretBackendChoice::automatic: {
      auto keyring = make_keyring_secrets(options_.keyring_schema);
      // A failure is dropped and the file serves alone. The choice is then kept, so a keyring that
      // appears later is not picked up by this store.
      if (keyring) keyring_ = std::move(*keyring);
      // Kept beside the keyring too: a secret saved while no keyring was
      // reachable is still found, and is dropped once the keyring holds it.
      file_ = make_sealed_file_secrets(config_dir_);
      break;
    }
  }
  chosen_ = true;
  return ok_status();
}

Result<std::optional<SecretBytes>> SecretStore::get_locked(std::string_view name) {
  if (auto s = check_name(name); !s) return std::move(s).take_error();
  if (auto s = choose(); !s) return std::move(s).take_error();
  // Without a keyring, a successful choose() has set file_, so it can be used unchecked.
  if (!keyring_) return file_->get(name);
  auto found = keyring_->get(name);
  // Three cases end here: the keyring failed, it had the secret, or there is no file to ask
  // (keyring_only).
  if (!found || *found || !file_) return found;
  auto fallback = file_->get(name);
  if (!fallback) return std::optional<SecretBytes>{};  // the keyring is the store in use
  return fallback;
}

Status SecretStore::set_locked(std::string_view name, std::span<const std::uint8_t> value) {
  if (auto s = check_name(name); !s) return s;
  if (auto s = check_value(value); !s) return s;
  if (auto s = choose(); !s) return s;
  if (!keyring_) return file_->set(name, value);
  // The keyring must hold the new value before the file's copy goes; a failure here leaves that
  // copy in place.
  if (auto s = keyring_->set(name, value); !s) return s;
  if (file_) (void)file_->remove(name);  // an older copy from a run without the keyring
  return ok_status();
}

Result<std::optional<SecretBytes>> SecretStore::get_bytes(std::string_view name) {
  std::lock_guard lock(mutex_);
  return get_locked(name);
}

Status SecretStore::set_bytes(std::string_view name, std::span<const std::uint8_t> value) {
  std::lock_guard lock(mutex_);
  return set_locked(name, value);
}

Result<std::optional<std::string>> SecretStore::get_text(std::string_view name) {
  auto bytes = get_bytes(name);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return std::optional<std::string>{};
  std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
  if (!is_valid_utf8(text)) return fail("The saved secret is not text.");
  return std::optional<std::string>(std::string(text));
}

Status SecretStore::set_text(std::string_view name, std::string_view value) {
  if (!is_valid_utf8(value)) return fail("A secret given as text must be UTF-8.");
  return set_bytes(name, bytes_of(value));
}

Result<bool> SecretStore::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto s = check_name(name); !s) return std::move(s).take_error();
  if (auto s = choose(); !s) return std::move(s).take_error();
  bool removed = false;
  if (keyring_) {
    auto r = keyring_->remove(name);
    // A keyring failure ends the call before the file's copy is touched.
    if (!r) return r;
    removed = *r;
  }
  if (file_) {
    auto r = file_->remove(name);
    if (!r) {
      if (!keyring_) return r;
    } else {
      // True when either place had the secret: false from the keyring and true from the file gives
      // true.
      removed = removed || *r;
    }
  }
  return removed;
}

Result<SecretBytes> SecretStore::ensure_random_key(std::string_view name, std::size_t size) {
  if (size == 0 || size > kMaxValue) return fail("A key must be 1 to 65536 bytes long.");
  // One lock spans the lookup and the save, so two threads asking for the same new key cannot each
  // make their own and leave with different bytes.
  std::lock_guard lock(mutex_);
  auto found = get_locked(name);
  if (!found) return std::move(found).take_error();
  if (*found) {
    // A key of another length is refused rather than replaced, since a new one could not open what
    // the old one sealed.
    if ((*found)->size() != size) return fail("The saved key " + std::string(name) + " has an unexpected length.");
    return std::move(**found);
  }
  SecretBytes key(size);
  randombytes_buf(key.data(), key.size());
  // A new key is handed out only once it is saved; otherwise the caller could use a key that the
  // next run cannot find.
  if (auto s = set_locked(name, key); !s) return std::move(s).take_error();
  return key;
}

Result<std::string> SecretStore::backend_kind() {
  std::lock_guard lock(mutex_);
  if (auto s = choose(); !s) return std::move(s).take_error();
  return std::string(keyring_ ? "keyring" : "sealed file");
}

}  // namespace vm
