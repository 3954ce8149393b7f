#pragma once
// One call of the pass-through turned into one HTTPS request: the address
// from the settings, the method, the form-encoded parameters and the key.

#include <nlohmann/json_fwd.hpp>

#include "core/result.h"
#include "databento/command_args.h"
#include "databento/http_client.h"

namespace vm {

// Settings read (with their defaults when absent or not text):
//   "databentoHistoricalUrl"  the API's base address, https only ("https://hist.databento.com")
//   "databentoCaFile"         trust anchors for tests' local servers (none: the system's store)
//   "databentoRequestTimeoutSecs"  the bound of one whole request (300)
//   "databentoMaxBodyMegabytes"    the longest answer body kept (512)
inline constexpr const char* kDatabentoBaseSetting = "databentoHistoricalUrl";
inline constexpr const char* kDatabentoDefaultBase = "https://hist.databento.com";
inline constexpr const char* kDatabentoCaFileSetting = "databentoCaFile";
inline constexpr const char* kDatabentoWholeSetting = "databentoRequestTimeoutSecs";
inline constexpr const char* kDatabentoMaxBodySetting = "databentoMaxBodyMegabytes";

// The production limits with the whole-request bound (a whole number of
// seconds above 0, at most a day; anything else keeps 300) and the body limit
// (a whole number of megabytes above 0, at most 16384; anything else keeps
// 512) from the settings.
HttpLimits databento_limits_from(const nlohmann::json& settings);

// Refuses a base that is not https and a path that is not a method name.
Result<HttpRequest> build_databento_request(const nlohmann::json& settings, const DatabentoFetchArgs& args);

}  // namespace vm
