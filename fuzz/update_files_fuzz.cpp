// What the update server sends, as the updater reads it: the manifest with
// the release versions in it, then a minisign public key, a signature file
// and the bytes it signs. The input is cut at its first three NUL bytes into
// those four parts (a missing part is empty). Any bytes must be read or
// refused, never crash; versions must order consistently and an offer must
// only ever point at an https address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace {

std::vector<std::string_view> cut_at_nul(std::string_view text, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    auto nul = text.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  out.push_back(text);
  out.resize(parts);
  return out;
}

int sign(int n) { return (n > 0) - (n < 0); }

// Every line of `text` read as a version, each pair compared both ways.
void check_versions(std::string_view text) {
  std::vector<vm::ReleaseVersion> versions;
  while (versions.size() < 4) {
    auto end = text.find('\n');
    if (auto v = vm::parse_release_version(text.substr(0, end))) versions.push_back(*v);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  for (const auto& a : versions) {
    if (vm::compare_versions(a, a) != 0) std::abort();
    for (const auto& b : versions)
      if (sign(vm::compare_versions(a, b)) != -sign(vm::compare_versions(b, a))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parts = cut_at_nul(bytes, 4);
  const std::string_view manifest = parts[0], key_text = parts[1], sig_text = parts[2], signed_bytes = parts[3];

  check_versions(manifest);
  std::optional<vm::MinisignSignature> offered_sig;
  for (std::string_view running : {"0.2.9", "0.0.0-0"}) {
    auto read = vm::read_update_manifest(manifest, running, "linux-x86_64");
    if (!read || !*read) continue;
    const vm::OfferedUpdate& offer = **read;
    if (!vm::is_https_url(offer.url) || offer.signature.empty()) std::abort();
    // The manifest carries the signature file as base64, as releases publish it.
    if (auto file = vm::base64_decode(offer.signature))
      if (auto sig = vm::parse_minisign_signature(*file)) offered_sig = *sig;
  }

  auto key = vm::parse_minisign_key_file(key_text);
  auto key_from_base64 = vm::parse_minisign_key_base64(key_text);
  auto sig = vm::parse_minisign_signature(sig_text);
  if (key) {
    if (sig) (void)vm::verify_minisign(signed_bytes, *sig, *key);
    if (offered_sig) (void)vm::verify_minisign(signed_bytes, *offered_sig, *key);
  }
  if (key_from_base64 && sig) (void)vm::verify_minisign(signed_bytes, *sig, *key_from_base64);
  return 0;
}
