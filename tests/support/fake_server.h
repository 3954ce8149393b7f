#pragma once
// What every local fake of an outside service shares: a listener on
// 127.0.0.1 port 0, a lifetime after which the fake stops by itself, the
// thread that runs it, the trust file of a TLS fake, and polling waits.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vm::test {

// Opens, binds and listens on 127.0.0.1 with a port the system chooses.
void listen_locally(boost::asio::ip::tcp::acceptor& acceptor);

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
std::uint16_t closed_local_port();

// Runs `io` on a thread of its own from start() until the destructor, which
// first calls the fake's `stop` on that thread (close sockets, cancel timers),
// then gives what still runs a moment to unwind and stops `io`. The lifetime
// timer calls `stop` by itself when it passes.
class FakeServerThread {
 public:
  FakeServerThread(boost::asio::io_context& io, std::chrono::seconds lifetime, std::function<void()> stop);
  ~FakeServerThread();
  FakeServerThread(const FakeServerThread&) = delete;
  FakeServerThread& operator=(const FakeServerThread&) = delete;

  void start();
  // Calls `stop` on the server's thread now (the fake keeps its records).
  void stop_now();
  // What the destructor does, for a fake whose parts may outlive its handle:
  // afterwards the thread is gone. Never call it from the server's thread.
  void shut_down();

 private:
  boost::asio::io_context& io_;
  boost::asio::steady_timer lifetime_;
  std::function<void()> stop_;
  std::thread thread_;
};

// A TLS server identity made when a fake starts: a fresh self-signed
// certificate for `subject_alt_name` ("IP:127.0.0.1", "DNS:gateway.invalid")
// in `context`, and only its certificate written to a temporary file for the
// client to trust (the key stays in memory). The file goes with the object.
class FakeTlsIdentity {
 public:
  FakeTlsIdentity(boost::asio::ssl::context& context, const char* common_name, const char* subject_alt_name);
  ~FakeTlsIdentity();
  FakeTlsIdentity(const FakeTlsIdentity&) = delete;
  FakeTlsIdentity& operator=(const FakeTlsIdentity&) = delete;
  const std::filesystem::path& ca_file() const { return ca_file_; }

 private:
  std::filesystem::path ca_file_;
};

// Polls `pred` every 5 ms until it holds or `limit` passes; answers whether it held.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vm::test
