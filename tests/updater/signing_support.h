#pragma once
// Update files signed the way releases are: with Debian's minisign and a key
// pair made for the test (no password), in the test's own folder.

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "updater/minisign.h"

namespace vm::test {

inline bool minisign_available() { return std::system("minisign -v >/dev/null 2>&1") == 0; }

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string base64(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

inline void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

struct SigningKey {
  std::filesystem::path public_file, secret_file;
  MinisignKey key;
  // The public-key file as one base64 text, the form the configuration holds.
  std::string public_base64;
};

inline SigningKey make_signing_key(const std::filesystem::path& folder, const std::string& name) {
  SigningKey k{folder / (name + ".pub"), folder / (name + ".key"), {}, {}};
  run("minisign -G -W -p '" + k.public_file.string() + "' -s '" + k.secret_file.string() + "'");
  std::string file = read_text(k.public_file);
  auto key = parse_minisign_key_file(file);
  if (!key) throw std::runtime_error("the test key cannot be read: " + key.error());
  k.key = *key;
  k.public_base64 = base64(file);
  return k;
}

// The signature file minisign writes for `file`: prehashed ("ED") unless `legacy` ("Ed").
inline std::string sign_file(const SigningKey& k, const std::filesystem::path& file, bool legacy = false,
                             const std::string& trusted_comment = "timestamp:1790000000\tfile:vellamont") {
  std::filesystem::path sig = file.string() + ".minisig";
  std::filesystem::remove(sig);
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + k.secret_file.string() + "' -m '" + file.string() +
      "' -x '" + sig.string() + "' -t '" + trusted_comment + "'");
  return read_text(sig);
}

}  // namespace vm::test
