#pragma once
// The plain text inside the sealed secrets file, once its seal has been
// opened: a u32 count, then per secret a u32 name length, the name, a u32
// value length and the value; integers little-endian.

#include <map>
#include <optional>
#include <string>

#include "facilities/secret_store.h"

namespace vm {

using SecretList = std::map<std::string, SecretBytes, std::less<>>;

SecretBytes encode_secret_list(const SecretList& secrets);
// None for anything that is not exactly one such list.
std::optional<SecretList> decode_secret_list(const SecretBytes& plain);

}  // namespace vm
