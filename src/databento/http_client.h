#pragma once
// The one HTTPS client of the historical pass-through: a libcurl multi handle
// driven by a thread of its own. Requests of every caller share its connection
// cache (keep-alive, no new TLS handshake per call), and a request that hangs
// holds up neither the other requests nor the runtime's worker threads.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "runtime/limits.h"

namespace vm {

// Each limit ends the request with its own sentence (HttpOutcome::error).
struct HttpLimits {
  // To a connection ready for the request (TCP and TLS).
  Duration connect = std::chrono::seconds(10);
  // The whole request, from the start to the last byte of the body.
  Duration whole = std::chrono::seconds(300);
  // Ended when nothing of the answer arrives for this long.
  Duration stall = std::chrono::seconds(30);
  // The most body bytes kept: a longer answer is refused once its announced
  // length or the bytes received pass this, before more is held.
  std::size_t max_body = std::size_t{512} * 1024 * 1024;
};

struct HttpRequest {
  bool post = false;
  std::string url;            // with the query already in it for a GET
  std::string form_body;      // POST only, sent as application/x-www-form-urlencoded
  std::string authorization;  // the whole Authorization header value
  std::string ca_file;        // trust anchors; empty means the system's store
  HttpLimits limits;
};

struct HttpOutcome {
  enum class Stage {
    done,            // status and the whole body are here
    request_failed,  // nothing usable arrived: no connection, TLS, bad URL, broken exchange
    read_failed,     // the head arrived but the body could not be read to its end
    too_large,       // the body is longer than HttpLimits::max_body
  };
  Stage stage = Stage::request_failed;
  unsigned status = 0;
  std::string body;
  std::string error;  // the client's own description when not done
};

class HttpClient {
 public:
  using Done = std::function<void(HttpOutcome)>;

  // The process-wide client, created on first use (exactly once, also when
  // several callers arrive together). Never destroyed: transfers may still be
  // in flight while the process exits.
  static Result<HttpClient*> shared();

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool started() const { return multi_ != nullptr; }

  // Queues one request; `done` is called exactly once, on the client's thread.
  void submit(HttpRequest request, Done done);

  struct Transfer;  // one request in flight; defined beside the libcurl code

 private:
  void run();
  void start(std::unique_ptr<Transfer> transfer);
  // `stalled`: the sentence of a transfer this client ends itself.
  void finish(void* easy, int code, std::string stalled = {});

  void* multi_ = nullptr;  // CURLM*, kept out of this header
  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> queued_;
  std::vector<std::unique_ptr<Transfer>> active_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vm
