#pragma once
// Minisign signatures checked with libsodium: the public-key file and the
// signature file in minisign's own text formats, the key id, the signature over
// the file ("ED": over its BLAKE2b-512 hash; legacy "Ed": over the bytes
// themselves) and the global signature over the trusted comment.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// A public-key file: an optional "untrusted comment:" line, then the base64 key
// line ("Ed", the key id, the Ed25519 key).
Result<MinisignKey> parse_minisign_key_file(std::string_view text);
// The same file as one base64 text (the form the configuration holds).
Result<MinisignKey> parse_minisign_key_base64(std::string_view base64);

struct MinisignSignature {
  bool prehashed = false;  // "ED" (BLAKE2b-512 of the file) rather than "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A signature file: "untrusted comment:" line, signature line, "trusted
// comment:" line, global signature line.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Verifies `data` against the signature with `key`; one sentence on any mismatch.
Status verify_minisign(std::string_view data, const MinisignSignature& sig, const MinisignKey& key);

std::string key_id_hex(const std::array<std::uint8_t, 8>& id);

// Standard base64 (with padding) to bytes; an error for anything else.
Result<std::string> base64_decode(std::string_view text);

}  // namespace vm
