/*
 * Fetches one address into memory with libcurl and gives back the body only for a complete
 * transfer answered with status 200. The write callback collects the data and stops the transfer
 * once the cap would be passed. Afterwards the size check comes first, then the curl result, then
 * the HTTP status, so that each kind of failure gets its own sentence.
 */
#include "updater/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "runtime/limits.h"

namespace vm {

namespace {

void curl_ready() {
  // curl's global setup must not be run by several threads at once in every build of the library,
  // so the first caller does it and others wait.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string body;
  std::size_t cap = 0;
  bool over = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // Checked before appending, so the body never exceeds the cap: with a cap of 10 and 8 bytes
  // held, a chunk of 3 is refused whole.
  if (sink->body.size() + n > sink->cap) {
    sink->over = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body.append(data, n);
  return n;
}

}  // namespace

Result<std::string> https_get(const std::string& url, const std::string& ca_file, const HttpsGetLimits& limits,
                              std::string_view what) {
  // Sets up one curl handle, collects the body in a capped buffer and turns the outcome into
  // either the bytes or one sentence.
  curl_ready();
  const std::string subject(what);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return fail(subject + " could not be fetched: the HTTP client did not start.");
  CURL* e = easy.get();
  Sink sink;
  sink.cap = limits.max_bytes;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  // Only https, also for every redirect: an address that leads elsewhere is refused.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsuitable on a thread other
  // than the main one.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count() * 1000));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count() * 1000));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  // Stops early when the server announces too large a size; the sink's own count covers answers
  // that announce none.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Vellamont updater");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);

  CURLcode code = curl_easy_perform(e);
  // Must precede the switch: a transfer stopped by the sink ends as a plain write error, and only
  // the flag tells that size was the reason.
  if (sink.over || code == CURLE_FILESIZE_EXCEEDED)
    return fail(subject + " is larger than " + bytes_phrase(limits.max_bytes) + ".");
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_OPERATION_TIMEDOUT:
      return fail(subject + " did not arrive within " + std::to_string(limits.total.count()) + " s.");
    case CURLE_UNSUPPORTED_PROTOCOL:
      return fail(subject + " is not served over https.");
    case CURLE_TOO_MANY_REDIRECTS:
      return fail(subject + " is redirected too often.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return fail(subject + " comes from a server whose certificate could not be verified.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return fail(subject + " could not be fetched: the update server could not be reached.");
    default:
      return fail(subject + " could not be fetched: " + (error[0] ? std::string(error) : curl_easy_strerror(code)) +
                  ".");
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // curl reports success for an error page too, such as a 404, so the status has to be checked
  // separately.
  if (status != 200)
    return fail(subject + " could not be fetched: the update server answered " + std::to_string(status) + ".");
  return std::move(sink.body);
}

}  // namespace vm
