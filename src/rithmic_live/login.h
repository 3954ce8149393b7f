#pragma once
// Which login a new live session uses: the one typed in the window, or the
// login saved on this computer.

#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/result.h"
#include "rithmic_live/stored_login.h"

namespace vm {

struct LoginRequest {
  std::string user, password, system_name;  // empty when not given
  std::optional<std::string> url;
  std::optional<bool> remember;
};

struct ResolvedLogin {
  std::string user, password, system_name, url;  // url begins with "wss://"
  std::optional<StoredLogin> save;               // to save after the first accepted login
  bool clear = false;                            // forget the saved login now
};

// The default gateway address when the setting "rithmicDefaultGateway" is not given.
inline constexpr std::string_view kRthDefaultGateway = "wss://rituz00100.rithmic.com:443";

// The default gateway address (setting "rithmicDefaultGateway").
std::string rth_default_gateway(const AppHandle& app);

// Resolves the request against the saved login (a usable one, or none).
//
// Beyond the plain rules, two guards keep the saved password where it
// belongs: a saved gateway address that is not a wss:// address is refused
// (an empty one means the default gateway), and a typed address other than
// the saved one needs the password typed again, so the saved password is
// never sent to a host it was not saved for.
Result<ResolvedLogin> resolve_login(const LoginRequest& request, const std::optional<StoredLogin>& saved,
                                    std::string_view default_url);

}  // namespace vm
