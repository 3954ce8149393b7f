#pragma once
// A local stand-in for TWS / IB Gateway: a TCP server on 127.0.0.1 (port 0)
// that speaks the API socket protocol. It does the real handshake at the
// chosen server version and connection time, records what it receives and
// counts accepts and handshakes. It runs on its own thread and stops by itself
// after `lifetime`, or when destroyed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vm::test {

using FakeFields = std::vector<std::string>;

enum class TwsFakeMode {
  normal,            // handshake, then managedAccounts, nextValidId and the farm notices
  silent,            // accepts TCP but never answers the hello
  client_id_in_use,  // answers the hello, then error 326 on startApi and closes
  close_after,       // like normal, then closes each connection `close_after` after its handshake
};

struct TwsFakeOptions {
  TwsFakeMode mode = TwsFakeMode::normal;
  int server_version = 176;
  std::string connection_time = "20260302 09:30:05 EST";
  std::chrono::milliseconds close_after{200};
  // Delay before the hello is answered (for races with a disconnect).
  std::chrono::milliseconds answer_delay{0};
  std::chrono::seconds lifetime{60};
};

class TwsFakeSession;

class TwsFake {
 public:
  // Called on the fake's thread for every message after startApi.
  using Handler = std::function<void(const FakeFields&, TwsFakeSession&)>;

  explicit TwsFake(TwsFakeOptions options = {});
  ~TwsFake();
  TwsFake(const TwsFake&) = delete;
  TwsFake& operator=(const TwsFake&) = delete;

  std::uint16_t port() const { return port_; }
  int accepts() const { return accepts_.load(); }
  int handshakes() const { return handshakes_.load(); }
  // Connections that have ended, by either side.
  int ended() const { return ended_.load(); }
  // The version ranges of the hellos received, e.g. "v100..187".
  std::vector<std::string> hellos() const;
  // Every message received after the hello, in arrival order, over all connections.
  std::vector<FakeFields> received() const;
  void on_message(Handler handler);
  // Drops every open connection, as a gateway that went away.
  void close_all();
  // Polls `pred` until it holds or `limit` passes.
  static bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::atomic<int> accepts_{0}, handshakes_{0}, ended_{0};
  std::thread thread_;
  friend struct Impl;
  friend class TwsFakeSession;
};

// One accepted connection, as the handler sees it.
class TwsFakeSession {
 public:
  virtual ~TwsFakeSession() = default;
  virtual void send(const FakeFields& fields) = 0;
  virtual void close() = 0;
};

// The frame bytes of a message, written independently of the client's codec.
std::string fake_frame(const FakeFields& fields);

}  // namespace vm::test
