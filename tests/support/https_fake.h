#pragma once
// A local HTTPS server standing in for the Databento historical API and for
// the update server: 127.0.0.1, port 0, a certificate made when the server
// starts (its PEM written to a temporary file for the client to trust). It
// records every request and answers with a scripted reply; HTTP/1.1
// keep-alive, so connection reuse can be counted. It stops when destroyed or
// when its lifetime runs out, closing every socket.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vm::test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string authorization;
  std::string content_type;
  std::string body;
};

struct FakeReply {
  unsigned status = 200;
  std::string body;
  // Announce the whole body but send only its first half, then close.
  bool cut_body = false;
  // Never answer; the connection stays open until the server stops.
  bool hang = false;
  // Send the head and the first half of the body, then nothing more until the server stops.
  bool stall_body = false;
  // Sent as a Location header (with a 3xx status: a redirect).
  std::string location = {};
  // No Content-Length: the body runs until the server closes the connection.
  bool unannounced = false;
};

class HttpsFake {
 public:
  using Script = std::function<FakeReply(const RecordedRequest&)>;

  explicit HttpsFake(Script script, std::chrono::seconds lifetime = std::chrono::seconds(20));
  ~HttpsFake();

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // PEM of the server's certificate, for the client's trust store.
  const std::filesystem::path& ca_file() const;

  std::vector<RecordedRequest> requests() const;
  int connections() const;

  // Closes the listener and every open connection now.
  void stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace vm::test
