/*
 * Keeps one login on disk, encrypted with XChaCha20-Poly1305 under a random key from a key store,
 * which by default is a file below the config folder. Saving gets or makes the key, writes the
 * login as JSON, seals it and moves a staged file into place; loading goes the other way and
 * checks each layer. Loading reports any failure as "no login", while saving and clearing return
 * an error text. A LoginPlace carries the folder and the key store through all of these calls.
 */
#include "rithmic_live/stored_login.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/durable_file.h"
#include "core/utf8.h"

namespace vm {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;  // 24
constexpr std::size_t kMacSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;       // 16
// A saved login is a few hundred bytes; anything far larger is not ours.
constexpr off_t kMaxLoginFile = 1 << 20;

// The envelope layout and the key file depend on these sizes, so a library with other values must
// stop the build.
static_assert(kNonceSize == 24 && kMacSize == 16);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == LoginKey::kSize);

// sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The static
// makes it run once, also when several threads arrive together.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string os_error_text(int err) { return std::generic_category().message(err); }

// RAII file descriptor.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // A copy would close the same descriptor twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the whole regular file at `path`, without following a final symlink.
// errno is left set on failure.
std::optional<std::vector<unsigned char>> read_small_file(const std::filesystem::path& path, off_t max_size) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  // Checks the open descriptor rather than the path, so the file that was checked is the file that
  // is read.
  if (::fstat(f.fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) || st.st_size > max_size) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::vector<unsigned char> out;
  unsigned char buf[4096];
  for (;;) {
    ssize_t r = ::read(f.fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) break;
    out.insert(out.end(), buf, buf + r);
    // Checked again while reading, because the file can grow after fstat. At most one buffer
    // beyond the limit is ever held.
    if (out.size() > static_cast<std::size_t>(max_size)) {
      errno = EINVAL;
      return std::nullopt;
    }
  }
  return out;
}

// Makes `folder` (0700) with its parents; an existing folder of ours is
// narrowed to 0700. A symlink or non-folder in its place is refused.
Status ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // Only the last folder is made private here; parents get the default permissions.
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  // An existing entry is no error yet; the checks below decide whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  struct stat st {};
  // lstat reports a symlink as itself, so a link to a folder fails the folder test.
  if (::lstat(folder.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return fail("The login key folder is not a folder.");
  if (st.st_uid != ::geteuid()) return fail("The login key folder belongs to another user.");
  // The mask picks the group and other bits: 0755 & 0077 is 0055, so the mode is narrowed, while
  // 0700 gives 0 and is left alone.
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return fail(os_error_text(errno));
  return ok_status();
}

}  // namespace

// --- StoredLogin JSON ---------------------------------------------------------

bool is_usable(const StoredLogin& l) { return l.v == 1 && !l.user.empty() && !l.password.empty(); }

Result<std::string> stored_login_json(const StoredLogin& l) {
  ordered_json j = ordered_json::object();
  j["v"] = l.v;
  j["user"] = l.user;
  j["password"] = l.password;
  j["system_name"] = l.system_name;
  j["url"] = l.url;
  try {
    // The strict handler throws on invalid UTF-8. The other handlers would replace or drop bytes,
    // and a changed password would be saved without notice.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
  } catch (const ordered_json::exception& e) {
    return fail(e.what());
  }
}

// Accepts an object that has each of the five keys exactly once at the top level, a version that
// fits 32 bits and four strings. Further keys are ignored. Whether the version is one that can be
// used is left to is_usable.
std::optional<StoredLogin> parse_stored_login(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kKeys{"v", "user", "password", "system_name", "url"};
  std::array<int, 5> seen{};
  // Keys are counted during parsing because the finished object holds just one value per key. With
  // "user" given twice, seen[1] is 2 and the text is refused. Depth 1 means the outer object, so a
  // "user" inside a nested value is not counted.
  auto count_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& k = parsed.get_ref<const std::string&>();
      for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (k == kKeys[i]) ++seen[i];
    }
    return true;
  };
  json j;
  try {
    // Strict: anything but white space after the value is an error.
    j = json::parse(text.begin(), text.end(), count_keys, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  for (int n : seen)
    if (n != 1) return std::nullopt;
  const json& v = j["v"];
  // The sign is tested before the unsigned read, so -1 cannot turn into a huge number. 4294967295
  // still fits and 4294967296 is refused, as is 1.0, which is not an integer in JSON terms.
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 ||
      v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  StoredLogin out;
  out.v = static_cast<std::uint32_t>(v.get<std::uint64_t>());
  // Follows the order of kKeys after "v": index 0 pairs with kKeys[1], "user". A change to one
  // list needs the same change in the other.
  std::array<std::string*, 4> fields{&out.user, &out.password, &out.system_name, &out.url};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const json& f = j[std::string(kKeys[i + 1])];
    if (!f.is_string()) return std::nullopt;
    *fields[i] = f.get<std::string>();
  }
  return out;
}

// --- Keys -------------------------------------------------------------------

LoginKey::LoginKey(std::span<const unsigned char, kSize> bytes) { std::memcpy(bytes_.data(), bytes.data(), kSize); }
LoginKey::LoginKey(const LoginKey& other) : bytes_(other.bytes_) {}
LoginKey& LoginKey::operator=(const LoginKey& other) {
  bytes_ = other.bytes_;
  return *this;
}
// sodium_memzero is used because a plain memset before the end of a lifetime may be optimised
// away. Copies hold their own bytes, and each wipes itself.
LoginKey::~LoginKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

LoginKey LoginKey::random() {
  sodium_ready();
  std::array<unsigned char, kSize> b;
  randombytes_buf(b.data(), b.size());
  LoginKey k{std::span<const unsigned char, kSize>(b)};
  // The key has copied these bytes, so the local array must be wiped separately.
  sodium_memzero(b.data(), b.size());
  return k;
}

Result<std::optional<LoginKey>> KeyFileStore::find() {
  auto bytes = read_small_file(key_path(), 4096);
  if (!bytes) {
    // Keeps "no key yet" apart from "could not read": a missing file gives an empty optional,
    // other failures an error. errno is read at once, before another call can change it.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<LoginKey>{};
    return fail(os_error_text(errno));
  }
  std::optional<LoginKey> key;
  // A key file of another length cannot be ours: there is no key.
  if (bytes->size() == LoginKey::kSize)
    key.emplace(std::span<const unsigned char, LoginKey::kSize>(bytes->data(), LoginKey::kSize));
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

Result<LoginKey> KeyFileStore::find_or_create() {
  auto existing = find();
  if (existing && *existing) return **existing;
  // The folder is made only when a key has to be written; looking a key up leaves the disk as it
  // is.
  auto folder_ok = ensure_private_folder(folder_);
  if (!folder_ok) return std::move(folder_ok).take_error();
  LoginKey fresh = LoginKey::random();
  Staged staged = stage_file(key_path(), std::span<const unsigned char>(fresh.data(), LoginKey::kSize));
  if (!staged.file) return fail(os_error_text(staged.error));
  // Never over a key that is there: when another process made one meanwhile, use its.
  int err = staged.file->create_target();
  if (err == 0) return fresh;
  // Two processes may both find no key and both stage one. The first creates the target; the
  // second gets EEXIST, reads the first one's key and drops its own, so both seal with the same
  // key.
  if (err == EEXIST) {
    auto now = find();
    if (now && *now) return **now;
    // The file in place is not a key (wrong length): replace it.
    err = staged.file->replace();
    if (err == 0) return fresh;
  }
  return fail(os_error_text(err));
}

// --- Envelope -----------------------------------------------------------------

std::vector<unsigned char> seal_login_box(const LoginKey& key, std::string_view tag, std::string_view plaintext) {
  sodium_ready();
  // Layout: tag, nonce, ciphertext, MAC. With a tag of 8 bytes and a text of 100, that is 8 + 24 +
  // 100 + 16 = 148 bytes.
  std::vector<unsigned char> out(tag.size() + kNonceSize + plaintext.size() + kMacSize);
  std::memcpy(out.data(), tag.data(), tag.size());
  unsigned char* nonce = out.data() + tag.size();
  // Every envelope needs a fresh nonce, since reusing one under the same key breaks this cipher.
  // At 24 bytes it is long enough to be picked at random without a counter.
  randombytes_buf(nonce, kNonceSize);
  // The cipher works on its own copy of the key, wiped afterwards.
  std::array<unsigned char, LoginKey::kSize> k;
  std::memcpy(k.data(), key.data(), k.size());
  unsigned long long clen = 0;
  // The call appends the MAC to the ciphertext, which fills the rest of `out` exactly. No
  // additional data is given, and open_login_box has to match that.
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + tag.size() + kNonceSize, &clen,
                                             reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(),
                                             nullptr, 0, nullptr, nonce, k.data());
  sodium_memzero(k.data(), k.size());
  return out;
}

std::optional<std::string> open_login_box(const LoginKey& key, std::string_view tag,
                                          std::span<const unsigned char> env) {
  sodium_ready();
  const std::size_t head = tag.size() + kNonceSize;
  // Length is tested before the tag is compared, so memcmp does not read past the end.
  if (env.size() < head) return std::nullopt;
  if (std::memcmp(env.data(), tag.data(), tag.size()) != 0) return std::nullopt;
  // Guards the unsigned subtraction below. With a tag of 8 bytes, `head` is 32; an envelope of 40
  // bytes passes the first test but is short of 48, and its text length would wrap around.
  if (env.size() < head + kMacSize) return std::nullopt;
  std::string plain(env.size() - head - kMacSize, '\0');
  std::array<unsigned char, LoginKey::kSize> k;
  std::memcpy(k.data(), key.data(), k.size());
  unsigned long long mlen = 0;
  // A wrong key, or a changed byte in the nonce, ciphertext or MAC, makes the MAC check fail and
  // rc nonzero, and no text is returned.
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &mlen, nullptr,
                                                      env.data() + head, env.size() - head, nullptr, 0,
                                                      env.data() + tag.size(), k.data());
  sodium_memzero(k.data(), k.size());
  if (rc != 0) return std::nullopt;
  plain.resize(mlen);
  if (!is_valid_utf8(plain)) {
    sodium_memzero(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

// --- The file -----------------------------------------------------------------

LoginPlace login_place(const AppHandle& app, const ManagedStates* states) {
  return login_place(app.config_dir(), states);
}

LoginPlace login_place(const std::filesystem::path& config_dir, const ManagedStates* states) {
  LoginPlace place;
  place.config_dir = config_dir;
  if (states) {
    // A key store registered in the managed states wins over the default file store.
    if (auto keys = states->try_get<RthLoginKeys>(); keys && keys->store) place.keys = keys->store;
  }
  // With neither a registered store nor a config folder, `keys` stays null; loading then finds
  // nothing and saving fails with a text.
  if (!place.keys && !place.config_dir.empty()) place.keys = std::make_shared<KeyFileStore>(place.config_dir / ".keys");
  return place;
}

LoginPlace login_place(const CommandContext& ctx) {
  if (!ctx.app) return LoginPlace{};
  return login_place(*ctx.app, ctx.states);
}

std::optional<StoredLogin> load_stored_login(const LoginPlace& place) {
  if (place.config_dir.empty() || !place.keys) return std::nullopt;
  auto key = place.keys->find();
  // Uses find(), not find_or_create(): a new key could not open an existing file anyway.
  if (!key || !*key) return std::nullopt;
  auto bytes = read_small_file(place.config_dir / kLoginFileName, kMaxLoginFile);
  if (!bytes) return std::nullopt;
  auto text = open_login_box(**key, kLoginBoxTag, *bytes);
  if (!text) return std::nullopt;
  auto login = parse_stored_login(*text);
  // Wiped before the result is looked at, so the decrypted text is cleared whether or not it
  // parsed.
  sodium_memzero(text->data(), text->size());
  if (!login || !is_usable(*login)) return std::nullopt;
  return login;
}

Status save_stored_login(const LoginPlace& place, const StoredLogin& login) {
  if (place.config_dir.empty()) return fail("The app config folder is unavailable.");
  if (!place.keys) return fail("The login key store is unavailable.");
  // Tested before a key is made, because both the key and the nonce need the library's random
  // source.
  if (!sodium_ready()) return fail("The secure random source is unavailable.");
  auto key = place.keys->find_or_create();
  if (!key) return std::move(key).take_error();
  auto text = stored_login_json(login);
  if (!text) return std::move(text).take_error();
  std::error_code ec;
  std::filesystem::create_directories(place.config_dir, ec);
  if (ec) return fail(ec.message());
  std::vector<unsigned char> box = seal_login_box(*key, kLoginBoxTag, *text);
  // The JSON holds the password in the clear and is no longer needed once sealed.
  sodium_memzero(text->data(), text->size());
  Staged staged = stage_file(place.config_dir / kLoginFileName, box);
  if (!staged.file) return fail(os_error_text(staged.error));
  // The envelope takes the final name only here, so a failure while staging leaves the former
  // saved login in place.
  if (int err = staged.file->replace(); err != 0) return fail(os_error_text(err));
  return ok_status();
}

Status clear_stored_login(const LoginPlace& place) {
  if (place.config_dir.empty()) return fail("The app config folder is unavailable.");
  if (::unlink((place.config_dir / kLoginFileName).c_str()) == 0) return ok_status();
  // Nothing to delete counts as success, so clearing twice works. The key stays in its store and
  // the next save uses it again.
  if (errno == ENOENT || errno == ENOTDIR) return ok_status();
  return fail(os_error_text(errno));
}

StoredLoginStatus stored_login_status(const LoginPlace& place) {
  StoredLoginStatus s;
  // Goes through the full load, so `saved` means the file can be decrypted and used, not merely
  // that it exists. The password is not copied into the status.
  if (auto login = load_stored_login(place)) {
    s.saved = true;
    s.user = login->user;
    s.system_name = login->system_name;
    s.url = login->url;
  }
  return s;
}

// A separate shape from the saved JSON: this one says "systemName", the file says "system_name",
// and parse_stored_login accepts only the latter.
ordered_json to_ordered_json(const StoredLoginStatus& s) {
  ordered_json j = ordered_json::object();
  j["saved"] = s.saved;
  j["user"] = s.user;
  j["systemName"] = s.system_name;
  j["url"] = s.url;
  return j;
}

}  // namespace vm
