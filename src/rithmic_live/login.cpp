/*
 * Picks the user, password, system and address a session will log in with, and what should happen
 * to the saved login. A typed password makes the request stand on its own; without one the saved
 * login supplies the password, and the request may only repeat its user and address or change its
 * system. Nothing is stored here: the caller acts on `save` and `clear` in the result.
 */
#include "rithmic_live/login.h"

#include "core/echo.h"
#include "core/unicode_text.h"

namespace vm {

namespace {

constexpr const char* kNotWss = "The Rithmic gateway address must start with wss://.";

bool is_wss(std::string_view url) { return url.size() >= 6 && url.substr(0, 6) == "wss://"; }

StoredLogin stored_of(const std::string& user, const std::string& password, const std::string& system,
                      const std::string& url) {
  return StoredLogin{1, user, password, system, url};
}

}  // namespace

std::string rth_default_gateway(const AppHandle& app) {
  return app.settings().value("rithmicDefaultGateway", std::string(kRthDefaultGateway));
}

Result<ResolvedLogin> resolve_login(const LoginRequest& req, const std::optional<StoredLogin>& saved,
                                    std::string_view default_url) {
  std::string user = trim_space(req.user);
  std::string system = trim_space(req.system_name);
  // The password is not trimmed, so spaces in it count and a password of spaces alone is still a
  // given one.
  const bool password_given = !req.password.empty();

  std::optional<std::string> given_url;
  if (req.url) {
    std::string u = trim_space(*req.url);
    // A blank address counts as not given, so it falls through to the default or the saved one.
    if (!u.empty()) {
      if (!is_wss(u)) return fail(kNotWss);
      given_url = std::move(u);
    }
  }

  ResolvedLogin out;
  if (password_given) {
    if (user.empty()) return fail("Enter your Rithmic username and password first.");
    if (system.empty()) return fail("Pick a Rithmic system first.");
    out.user = user;
    out.password = req.password;
    out.system_name = system;
    out.url = given_url ? *given_url : std::string(default_url);
    // A login equal to the stored one is not written again.
    bool unchanged = saved && saved->v == 1 && saved->user == out.user && saved->password == out.password &&
                     saved->system_name == out.system_name && saved->url == out.url;
    if (req.remember == true && !unchanged) out.save = stored_of(out.user, out.password, out.system_name, out.url);
    // `remember` has three states: true may save, false clears what is saved, and unset does
    // neither.
    out.clear = req.remember == false && saved.has_value();
    return out;
  }

  if (saved) {
    if (!user.empty() && user != saved->user)
      return fail("Enter the password for " + echo(user) + ". The saved Rithmic login is for " + echo(saved->user) +
                  ".");
    // The address the saved password belongs to: an empty saved address
    // stands for the default gateway; anything but wss:// is not used.
    std::string saved_url = saved->url.empty() ? std::string(default_url) : saved->url;
    if (!is_wss(saved_url)) return fail(kNotWss);
    if (given_url && *given_url != saved_url)
      return fail("Enter your Rithmic password to connect to " + echo(*given_url) + ". The saved login is for " +
                  echo(saved_url) + ".");
    out.user = saved->user;
    out.password = saved->password;
    out.system_name = system.empty() ? saved->system_name : system;
    out.url = saved_url;
    // The address is compared after the default was filled in. A saved login with an empty address
    // therefore counts as changed, and `remember` then stores the full address.
    bool changed = saved->v != 1 || out.system_name != saved->system_name || out.url != saved->url;
    if (req.remember == true && changed) out.save = stored_of(out.user, out.password, out.system_name, out.url);
    out.clear = false;
    return out;
  }

  if (!user.empty()) return fail("No saved Rithmic login on this computer. Enter your password.");
  return fail("Enter your Rithmic username and password first.");
}

}  // namespace vm
