// The sealed-file backend: every secret of the user in one file, encrypted and
// authenticated with XChaCha20-Poly1305 under a random key kept beside it.
//
// secrets.key     32 random bytes
// secrets.sealed  "VMSECRT1", a 24-byte nonce, then the sealed list of
//                 (u32 name length, name, u32 value length, value), after a u32
//                 count; integers little-endian; the magic is authenticated too.
//
// A file that cannot be opened with its key is never overwritten: the next
// write moves both files aside (".unreadable-" and the time) and starts anew.

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

#include "core/durable_file.h"
#include "facilities/secret_list.h"
#include "facilities/secret_store.h"

namespace vm {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'V', 'M', 'S', 'E', 'C', 'R', 'T', '1'};
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kMaxFile = 16u << 20;

using Map = SecretList;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

Error io_error(std::string_view what, int err) {
  return fail("The secret store could not " + std::string(what) + ": " + errno_text(err) + ".");
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

Result<SecretBytes> read_all(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return io_error("read its file", errno);
  if (!S_ISREG(st.st_mode)) return fail("The secret store's file is not a regular file.");
  if (static_cast<std::size_t>(st.st_size) > kMaxFile) return fail("The secret store's file is too large.");
  SecretBytes out(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error("read its file", errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

// The error of a file that could not be staged, in the store's words.
Error staging_error(const Staged& staged) {
  return io_error(staged.failed_at == Staged::Step::create ? "create its file" : "write its file", staged.error);
}

// Another running copy of the program may write the same file: each
// read-modify-write holds an exclusive lock on the folder. Best effort: where
// the folder cannot be locked the write goes on (the replace stays atomic).
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.ok()) {
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_.ok()) ::flock(fd_.get(), LOCK_UN);
  }

 private:
  Fd fd_;
};

class SealedFileSecrets final : public SecretBackend {
 public:
  explicit SealedFileSecrets(fs::path folder)
      : folder_(std::move(folder)), key_path_(folder_ / "secrets.key"), sealed_path_(folder_ / "secrets.sealed") {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  }

  Result<std::optional<SecretBytes>> get(std::string_view name) override {
    auto loaded = load();
    if (!loaded) return std::move(loaded).take_error();
    if (loaded->state == State::damaged) {
      return fail("The secrets saved on this computer could not be read; saving the secret again starts a new store.");
    }
    auto it = loaded->map.find(name);
    if (it == loaded->map.end()) return std::optional<SecretBytes>{};
    return std::optional<SecretBytes>(std::move(it->second));
  }

  Status set(std::string_view name, std::span<const std::uint8_t> value) override {
    if (auto s = ensure_folder(); !s) return s;
    FolderLock lock(folder_);
    auto loaded = load();
    if (!loaded) return std::move(loaded).take_error();
    if (loaded->state == State::damaged) {
      if (auto s = move_aside(); !s) return s;
      loaded->map.clear();
    }
    loaded->map.insert_or_assign(std::string(name), SecretBytes(value.begin(), value.end()));
    return save(loaded->map);
  }

  Result<bool> remove(std::string_view name) override {
    std::error_code ec;
    if (!fs::exists(folder_, ec)) return false;
    FolderLock lock(folder_);
    auto loaded = load();
    if (!loaded) return std::move(loaded).take_error();
    if (loaded->state == State::absent) return false;
    if (loaded->state == State::damaged) {
      // Nothing in it can be used any more; keep the files for whoever wants
      // to look at them, out of the way of the next write.
      if (auto s = move_aside(); !s) return std::move(s).take_error();
      return true;
    }
    auto it = loaded->map.find(name);
    if (it == loaded->map.end()) return false;
    loaded->map.erase(it);
    if (auto s = save(loaded->map); !s) return std::move(s).take_error();
    return true;
  }

 private:
  enum class State { absent, ok, damaged };
  struct Loaded {
    State state = State::absent;
    Map map;
  };

  // The key file, or nullopt when it is missing or not a key.
  Result<std::optional<SecretBytes>> read_key() {
    Fd fd(::open(key_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) {
      if (errno == ENOENT || errno == ELOOP) return std::optional<SecretBytes>{};
      return io_error("read its key", errno);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
    auto bytes = read_all(fd.get());
    if (!bytes) return std::move(bytes).take_error();
    if (bytes->size() != kKeyBytes) return std::optional<SecretBytes>{};
    return std::optional<SecretBytes>(std::move(*bytes));
  }

  Result<Loaded> load() {
    Fd fd(::open(sealed_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) {
      if (errno == ENOENT) return Loaded{};
      if (errno == ELOOP) return Loaded{State::damaged, {}};
      return io_error("read its file", errno);
    }
    auto sealed = read_all(fd.get());
    if (!sealed) return std::move(sealed).take_error();
    auto key = read_key();
    if (!key) return std::move(key).take_error();
    const SecretBytes& s = *sealed;
    if (!*key || s.size() < sizeof kMagic + kNonceBytes + kTagBytes ||
        std::memcmp(s.data(), kMagic, sizeof kMagic) != 0) {
      return Loaded{State::damaged, {}};
    }
    const std::uint8_t* nonce = s.data() + sizeof kMagic;
    const std::uint8_t* cipher = nonce + kNonceBytes;
    std::size_t cipher_len = s.size() - sizeof kMagic - kNonceBytes;
    SecretBytes plain(cipher_len - kTagBytes);
    unsigned long long plain_len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, cipher, cipher_len,
                                                   reinterpret_cast<const unsigned char*>(kMagic), sizeof kMagic, nonce,
                                                   (*key)->data()) != 0) {
      return Loaded{State::damaged, {}};
    }
    plain.resize(static_cast<std::size_t>(plain_len));
    auto map = decode_secret_list(plain);
    if (!map) return Loaded{State::damaged, {}};
    return Loaded{State::ok, std::move(*map)};
  }

  Status ensure_folder() {
    std::error_code ec;
    if (!fs::exists(folder_, ec)) {
      fs::create_directories(folder_, ec);
      if (ec) return fail("The secret store could not create its folder: " + ec.message() + ".");
    }
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) return io_error("open its folder", errno);
    if ((st.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) return io_error("protect its folder", errno);
    return ok_status();
  }

  // The key in use, made when there is none.
  Result<SecretBytes> key_for_writing() {
    auto existing = read_key();
    if (!existing) return std::move(existing).take_error();
    if (*existing) return std::move(**existing);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(key_path_, ec))) {
      // Present but not a key: keep it, out of the way.
      fs::path aside = key_path_;
      aside += ".unreadable-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
      if (::rename(key_path_.c_str(), aside.c_str()) != 0) return io_error("set aside its old key", errno);
    }
    SecretBytes key(kKeyBytes);
    randombytes_buf(key.data(), key.size());
    Staged staged = stage_file(key_path_, key);
    if (!staged.file) return staging_error(staged);
    // Never over a key that is there: if another program made one meanwhile, use that one.
    if (int err = staged.file->create_target(); err != 0) {
      if (err != EEXIST) return io_error("create its key", err);
      auto theirs = read_key();
      if (!theirs) return std::move(theirs).take_error();
      if (!*theirs) return fail("The secret store's key file could not be read back.");
      return std::move(**theirs);
    }
    return key;
  }

  Status save(const Map& map) {
    auto key = key_for_writing();
    if (!key) return std::move(key).take_error();
    SecretBytes plain = encode_secret_list(map);
    SecretBytes out(sizeof kMagic + kNonceBytes + plain.size() + kTagBytes);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    std::uint8_t* nonce = out.data() + sizeof kMagic;
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long cipher_len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &cipher_len, plain.data(), plain.size(),
                                               reinterpret_cast<const unsigned char*>(kMagic), sizeof kMagic, nullptr,
                                               nonce, key->data());
    Staged staged = stage_file(sealed_path_, out);
    if (!staged.file) return staging_error(staged);
    if (int err = staged.file->replace(); err != 0) return io_error("replace its file", err);
    return ok_status();
  }

  Status move_aside() {
    std::string suffix = ".unreadable-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    for (const fs::path& p : {sealed_path_, key_path_}) {
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(p, ec))) continue;
      fs::path aside = p;
      aside += suffix;
      if (::rename(p.c_str(), aside.c_str()) != 0) return io_error("set aside its unreadable file", errno);
    }
    return ok_status();
  }

  fs::path folder_;
  fs::path key_path_;
  fs::path sealed_path_;
};

}  // namespace

std::unique_ptr<SecretBackend> make_sealed_file_secrets(std::filesystem::path folder) {
  return std::make_unique<SealedFileSecrets>(std::move(folder));
}

}  // namespace vm
