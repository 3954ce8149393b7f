#pragma once
// The texts of one historical-API request: the form encoding of its
// parameters, the Basic authorization header and the check of the endpoint path.

#include <string>
#include <string_view>

#include "core/command_args.h"

namespace vm {

// application/x-www-form-urlencoded, pairs in the given order: letters, digits
// and "*-._" stay, a space becomes "+", every other byte is "%XX".
std::string form_urlencode(const TextPairs& params);

// RFC 4648 Base64 with padding.
std::string base64_encode(std::string_view bytes);

// "Basic " + Base64(key + ":"): the key is the user name, the password is empty.
std::string basic_authorization(std::string_view key);

// An endpoint below "/v0/" is a method name "family.method" (e.g.
// "metadata.get_cost"). Anything else (slashes, "..", a query, a fragment,
// blanks) could steer the request, with the user's key, somewhere else.
bool is_method_path(std::string_view path);

}  // namespace vm
