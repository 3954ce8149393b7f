#include "databento/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <string_view>

namespace vm {

struct HttpClient::Transfer {
  HttpRequest request;
  Done done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // Set once the final (non-1xx) head has arrived: a failure after that is a
  // failure to read the body, not a failure of the request.
  bool head_done = false;
  // Set when the body grew past the limit; the transfer was ended there.
  bool over = false;
  std::chrono::steady_clock::time_point started;
  // When the last bytes of the answer arrived (the start until the first do).
  std::chrono::steady_clock::time_point last_bytes;

  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }

  // libcurl reports both of its limits as one code: tell them apart by how
  // far the request got.
  std::string which_limit() const {
    const HttpLimits& l = request.limits;
    curl_off_t ready = 0;  // microseconds to a connection ready for the request
    curl_easy_getinfo(
        easy, request.url.rfind("https://", 0) == 0 ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &ready);
    if (ready == 0 && !head_done) return "no connection within " + seconds_phrase(l.connect);
    return "no complete answer within " + seconds_phrase(l.whole);
  }

  std::string describe(CURLcode code) const {
    std::string text = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
};

namespace {

CURLM* as_multi(void* p) { return static_cast<CURLM*>(p); }

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpClient::Transfer*>(user);
  t->head_done = true;
  t->last_bytes = std::chrono::steady_clock::now();
  const std::size_t n = size * count;
  if (n > t->request.limits.max_body - t->body.size()) {
    t->over = true;
    return CURL_WRITEFUNC_ERROR;  // ends the transfer before the bytes are kept
  }
  t->body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpClient::Transfer*>(user);
  std::string_view line(data, size * count);
  t->last_bytes = std::chrono::steady_clock::now();
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) t->head_done = true;
  }
  return size * count;
}

}  // namespace

Result<HttpClient*> HttpClient::shared() {
  static HttpClient* client = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return new HttpClient();
  }();
  if (!client->started()) return fail("the HTTP client could not be started");
  return client;
}

HttpClient::HttpClient() {
  multi_ = curl_multi_init();
  if (multi_) thread_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (multi_) curl_multi_wakeup(as_multi(multi_));
  if (thread_.joinable()) thread_.join();
  if (multi_) curl_multi_cleanup(as_multi(multi_));
}

void HttpClient::submit(HttpRequest request, Done done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  {
    std::lock_guard lock(mutex_);
    if (!stopping_ && multi_) {
      queued_.push_back(std::move(transfer));
    }
  }
  if (transfer) {
    HttpOutcome out;
    out.error = "the HTTP client is not running";
    transfer->done(std::move(out));
    return;
  }
  curl_multi_wakeup(as_multi(multi_));
}

void HttpClient::start(std::unique_ptr<Transfer> t) {
  auto refuse = [&](std::string why) {
    HttpOutcome out;
    out.error = std::move(why);
    t->done(std::move(out));
  };
  t->easy = curl_easy_init();
  if (!t->easy) return refuse("the HTTP client could not make a request");
  CURL* e = t->easy;
  const HttpRequest& r = t->request;

  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  // The API key rides in every request: https only, also for any redirect,
  // and redirects are not followed at all (a 3xx is answered as it is), so
  // the key never goes to another host.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // Verbose output would print the Authorization header.
  curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  if (!r.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.ca_file.c_str());
  auto ms = [](Duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms(r.limits.connect));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms(r.limits.whole));
  // An announced length over the limit ends the transfer at the head.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.limits.max_body));

  std::string auth = "Authorization: " + r.authorization;
  t->headers = curl_slist_append(t->headers, auth.c_str());
  // libcurl would otherwise wait for a "100 Continue" before sending a
  // larger form body.
  t->headers = curl_slist_append(t->headers, "Expect:");
  if (!t->headers) return refuse("the HTTP client could not make a request");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  if (r.post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.form_body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.form_body.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }

  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());

  t->started = t->last_bytes = std::chrono::steady_clock::now();
  CURLMcode added = curl_multi_add_handle(as_multi(multi_), e);
  if (added != CURLM_OK) return refuse(curl_multi_strerror(added));
  active_.push_back(std::move(t));
}

void HttpClient::finish(void* easy, int code, std::string stalled) {
  auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& t) { return t->easy == easy; });
  if (it == active_.end()) return;
  std::unique_ptr<Transfer> t = std::move(*it);
  active_.erase(it);
  curl_multi_remove_handle(as_multi(multi_), t->easy);

  HttpOutcome out;
  auto result = static_cast<CURLcode>(code);
  if (t->over || result == CURLE_FILESIZE_EXCEEDED) {
    out.stage = HttpOutcome::Stage::too_large;
  } else if (!stalled.empty()) {
    out.stage = t->head_done ? HttpOutcome::Stage::read_failed : HttpOutcome::Stage::request_failed;
    out.error = std::move(stalled);
  } else if (result == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    out.stage = HttpOutcome::Stage::done;
    out.status = static_cast<unsigned>(status);
    out.body = std::move(t->body);
  } else {
    out.stage = t->head_done ? HttpOutcome::Stage::read_failed : HttpOutcome::Stage::request_failed;
    out.error = result == CURLE_OPERATION_TIMEDOUT ? t->which_limit() : t->describe(result);
  }
  t->done(std::move(out));
}

void HttpClient::run() {
  CURLM* multi = as_multi(multi_);
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> incoming;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      incoming.swap(queued_);
    }
    for (auto& t : incoming) start(std::move(t));

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
    }
    // A stalled answer is ended here: libcurl's own low-speed check averages
    // over several seconds, which would stretch the limit.
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<void*, Duration>> stalled;
    for (const auto& t : active_)
      if (now - t->last_bytes >= t->request.limits.stall) stalled.emplace_back(t->easy, t->request.limits.stall);
    for (auto [easy, limit] : stalled) finish(easy, CURLE_OK, "the server sent nothing for " + seconds_phrase(limit));
    // Sleeps until a socket is ready, a timer of libcurl is due, submit()
    // wakes it or it is time to look for stalled answers again.
    curl_multi_poll(multi, nullptr, 0, active_.empty() ? 1000 : 100, nullptr);
  }

  // Only a destroyed client gets here; whatever is still open fails.
  std::vector<std::unique_ptr<Transfer>> left_over;
  {
    std::lock_guard lock(mutex_);
    left_over.swap(queued_);
  }
  for (auto& t : active_) {
    curl_multi_remove_handle(multi, t->easy);
    left_over.push_back(std::move(t));
  }
  active_.clear();
  for (auto& t : left_over) {
    HttpOutcome out;
    out.error = "the HTTP client was stopped";
    t->done(std::move(out));
  }
}

}  // namespace vm
