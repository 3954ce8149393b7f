#pragma once
// One blocking HTTPS GET for the updater: https only, also across redirects;
// the certificate chain and the host name always checked; a cap on the bytes
// and time limits, each failure with its own sentence. Runs on the caller's
// thread (the shell's pool thread for blocking facilities).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm {

struct HttpsGetLimits {
  std::size_t max_bytes = 0;
  std::chrono::seconds connect{15};
  std::chrono::seconds total{30};
  // A transfer slower than this many bytes a second for `low_speed_time` is given up.
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
  long max_redirects = 5;
};

// `what` names the thing fetched in every sentence ("The update manifest").
// `ca_file`: the trust anchors to use instead of the system's (tests); empty for the system's.
Result<std::string> https_get(const std::string& url, const std::string& ca_file, const HttpsGetLimits& limits,
                              std::string_view what);

}  // namespace vm
