/*
 * Turns the settings and the decoded arguments into one complete HttpRequest. Settings that are
 * absent or of the wrong type fall back to defaults without an error, while a bad base address or
 * endpoint path refuses the call. Both checks come before the key is put into the request.
 */
#include "databento/request.h"

#include <nlohmann/json.hpp>
#include <string>

#include "databento/http_form.h"

namespace vm {

namespace {

std::string text_setting(const nlohmann::json& settings, const char* key, const char* fallback) {
  if (!settings.is_object()) return fallback;
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

}  // namespace

HttpLimits databento_limits_from(const nlohmann::json& settings) {
  HttpLimits limits;
  if (!settings.is_object()) return limits;
  auto it = settings.find(kDatabentoWholeSetting);
  // The type is tested before the value is read, so 1.5 or the text "60" keeps the default; 86400
  // is accepted and 86401 is not.
  if (it != settings.end() && it->is_number_integer() && it->get<std::int64_t>() > 0 &&
      it->get<std::int64_t>() <= 24 * 3600)
    limits.whole = std::chrono::seconds(it->get<std::int64_t>());
  it = settings.find(kDatabentoMaxBodySetting);
  // Megabytes become bytes below: 16384, the highest value taken, gives 17179869184.
  if (it != settings.end() && it->is_number_integer() && it->get<std::int64_t>() > 0 &&
      it->get<std::int64_t>() <= 16384)
    limits.max_body = static_cast<std::size_t>(it->get<std::int64_t>()) * 1024 * 1024;
  return limits;
}

Result<HttpRequest> build_databento_request(const nlohmann::json& settings, const DatabentoFetchArgs& args) {
  std::string base = text_setting(settings, kDatabentoBaseSetting, kDatabentoDefaultBase);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The key goes out with every request; never in clear text.
  if (!base.starts_with("https://")) return fail("The Databento historical API address must be an https:// address.");
  if (!is_method_path(args.path))
    return fail("Databento request refused: the endpoint must be a method name such as \"metadata.get_cost\".");

  HttpRequest request;
  // The comparison is exact: any other text, "post" included, makes a GET with the parameters in
  // the address.
  request.post = args.method == "POST";
  // The base has lost its trailing slashes by now, so exactly one slash precedes "v0".
  request.url = base + "/v0/" + args.path;
  std::string form = form_urlencode(args.params);
  if (request.post) {
    request.form_body = std::move(form);
  } else if (!form.empty()) {
    request.url += "?" + form;
  }
  request.authorization = basic_authorization(args.key);
  request.ca_file = text_setting(settings, kDatabentoCaFileSetting, "");
  request.limits = databento_limits_from(settings);
  return request;
}

}  // namespace vm
