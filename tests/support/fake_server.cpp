/*
 * Opens loopback listeners and runs a fake's io_context on a thread of its own. The pending
 * lifetime timer counts as work, which keeps run() from returning while the fake is idle. Shutdown
 * posts the fake's stop function to that thread, waits briefly for the loop to run dry, then stops
 * it and joins.
 */
#include "support/fake_server.h"

#include <boost/asio/post.hpp>
#include <fstream>
#include <random>

#include "support/test_cert.h"

namespace vm::test {

namespace asio = boost::asio;
using asio::ip::tcp;

void listen_locally(tcp::acceptor& acceptor) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(ep.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(ep);
  acceptor.listen();
}

std::uint16_t closed_local_port() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Read before close(), since a closed acceptor has no local endpoint.
  auto port = a.local_endpoint().port();
  a.close();
  return port;
}

FakeServerThread::FakeServerThread(asio::io_context& io, std::chrono::seconds lifetime, std::function<void()> stop)
    : io_(io), lifetime_(io), stop_(std::move(stop)) {
  lifetime_.expires_after(lifetime);
  lifetime_.async_wait([this](boost::system::error_code ec) {
    if (!ec && stop_) stop_();
  });
}

void FakeServerThread::start() {
  thread_ = std::thread([this] { io_.run(); });
}

void FakeServerThread::stop_now() {
  // Posted so that stop_ runs on the loop's thread, where the fake's sockets are used. If the
  // lifetime has already passed, stop_ may run again here, so it must tolerate a second call.
  asio::post(io_, [this] {
    lifetime_.cancel();
    if (stop_) stop_();
  });
}

FakeServerThread::~FakeServerThread() { shut_down(); }

void FakeServerThread::shut_down() {
  if (!thread_.joinable()) return;
  stop_now();
  // Give the sessions a moment to unwind (the loop ends by itself once no
  // work is left), then stop whatever is still there.
  for (int i = 0; i < 50 && !io_.stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  io_.stop();
  thread_.join();
}

FakeTlsIdentity::FakeTlsIdentity(asio::ssl::context& context, const char* common_name, const char* subject_alt_name) {
  Pem pem = make_self_signed_certificate(common_name, subject_alt_name);
  context.use_certificate_chain(asio::buffer(pem.certificate));
  context.use_private_key(asio::buffer(pem.private_key), asio::ssl::context::pem);
  std::random_device rd;
  ca_file_ = std::filesystem::temp_directory_path() /
             ("vm-fake-ca-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".pem");
  // The unnamed stream closes at the end of this statement, so the file is complete before a
  // client opens it.
  std::ofstream(ca_file_) << pem.certificate;
}

FakeTlsIdentity::~FakeTlsIdentity() {
  std::error_code ignored;
  std::filesystem::remove(ca_file_, ignored);
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look counts a condition met during the final sleep; a zero limit still tests pred
  // once.
  return pred();
}

}  // namespace vm::test
