/*
 * Parses minisign keys and signatures into fixed-size byte arrays and checks data against them.
 * The parsers split the text into lines, decode the base64 ones and test the decoded length before
 * copying parts out by offset. Parsing proves nothing about the data: that takes verify_minisign,
 * which compares key ids, then checks the file's signature and finally the one over the comment.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vm {

namespace {

void sodium_ready() {
  // sodium_init gives 0 on the first start and 1 if already started, so only a negative result is
  // a failure. The static runs it once, also with several threads.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not start");
}

// The lines of a text file, without their line ends (LF or CRLF).
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space is part of the prefix, so the comment starts right after it; that matters
// because the comment's exact bytes are signed.
constexpr std::string_view kTrusted = "trusted comment: ";

// Does no range check: callers must first make sure that bytes holds at least at + N bytes.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, const std::string& bytes, std::size_t at) {
  std::memcpy(out.data(), bytes.data() + at, N);
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  sodium_ready();
  // Room for the largest result: 56 characters get 45 bytes of space and decode to at most 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t n = 0;
  const char* end = nullptr;
  // Since an end pointer is passed, libsodium leaves it to the caller to notice unread characters;
  // the comparison with the text's end refuses them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &n,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("it is not base64");
  out.resize(n);
  return out;
}

std::string key_id_hex(const std::array<std::uint8_t, 8>& id) {
  // Minisign shows the id as a little-endian number in upper-case hexadecimal.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Starts at the last byte: an id stored as 01 02 03 04 05 06 07 08 reads "0807060504030201".
  for (int i = 7; i >= 0; --i) {
    hex += kDigits[id[i] >> 4];
    hex += kDigits[id[i] & 0xF];
  }
  return hex;
}

Result<MinisignKey> parse_minisign_key_file(std::string_view text) {
  auto lines = lines_of(text);
  if (!lines.empty() && starts_with(lines.front(), kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) return fail("the public key is not a minisign public key");
  auto bytes = base64_decode(lines.front());
  // 2 letters + 8 id bytes + 32 key bytes = 42, so the id starts at 2 and the key at 10.
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
    return fail("the public key is not a minisign public key");
  MinisignKey key;
  copy_bytes(key.key_id, *bytes, 2);
  copy_bytes(key.public_key, *bytes, 10);
  return key;
}

// There are two layers of base64: the outer one holds the whole file, and the key line inside is
// base64 again.
Result<MinisignKey> parse_minisign_key_base64(std::string_view base64) {
  auto file = base64_decode(base64);
  if (!file) return fail("the public key is not a minisign public key");
  return parse_minisign_key_file(*file);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
    return fail("the signature is not a minisign signature");
  auto sig = base64_decode(lines[1]);
  // 2 letters + 8 id bytes + 64 signature bytes = 74.
  if (!sig || sig->size() != 74) return fail("the signature is not a minisign signature");
  MinisignSignature out;
  if (sig->compare(0, 2, "ED") == 0)
    out.prehashed = true;
  else if (sig->compare(0, 2, "Ed") != 0)
    return fail("the signature uses an algorithm this program does not know");
  copy_bytes(out.key_id, *sig, 2);
  copy_bytes(out.signature, *sig, 10);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return fail("the signature is not a minisign signature");
  copy_bytes(out.global_signature, *global, 0);
  return out;
}

Status verify_minisign(std::string_view data, const MinisignSignature& sig, const MinisignKey& key) {
  sodium_ready();
  // Compared first so that a signature by another key is reported with both ids rather than as a
  // mismatch of the file.
  if (sig.key_id != key.key_id)
    return fail("it was signed with the key " + key_id_hex(sig.key_id) + ", not with the update key " +
                key_id_hex(key.key_id));
  int bad;
  if (sig.prehashed) {
    // The maximum is 64 bytes, the BLAKE2b-512 length that the prehashed form signs.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    bad = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.public_key.data());
  } else {
    bad = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                      data.size(), key.public_key.data());
  }
  if (bad != 0) return fail("the file does not match its signature");
  // The trusted comment is signed together with the file's signature.
  std::string global(sig.signature.begin(), sig.signature.end());
  // The signed text is the 64 raw signature bytes followed directly by the comment, which ties the
  // comment to this one signature.
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.public_key.data()) != 0)
    return fail("the signature's trusted comment has been altered");
  return ok_status();
}

}  // namespace vm
