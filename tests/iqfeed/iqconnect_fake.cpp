/*
 * Plays a scripted server on a loopback socket from a background thread. The listener is open
 * before the thread starts, so a client can connect as soon as the constructor returns. The mutex
 * guards the stop flag and the recorded request; the destructor sets the flag, wakes any wait on
 * the condition variable and joins the thread before it closes the listener.
 */
#include "iqfeed/iqconnect_fake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vm::test {

namespace {

int listen_local(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname() then reads back.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
    throw std::runtime_error("bind/listen failed");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

int millis_until(std::chrono::steady_clock::time_point t) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()).count();
  // Never negative, because poll() takes a negative timeout as no limit at all.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

IqConnectFake::IqConnectFake(std::vector<std::string> chunks, After after, std::chrono::seconds lifetime,
                             std::chrono::milliseconds pause)
    : chunks_(std::move(chunks)),
      after_(after),
      pause_(pause),
      end_of_life_(std::chrono::steady_clock::now() + lifetime) {
  listener_ = listen_local(port_);
  thread_ = std::thread([this] { serve(); });
}

IqConnectFake::~IqConnectFake() {
  {
    // The flag changes under the mutex so that serve() cannot check it, miss the wake-up and then
    // sleep its full time.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string IqConnectFake::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void IqConnectFake::serve() {
  auto stopping = [&] {
    std::lock_guard lock(mutex_);
    return stopping_;
  };
  pollfd p{listener_, POLLIN, 0};
  // Wake every 50 ms to notice a stop.
  while (!stopping() && millis_until(end_of_life_) > 0) {
    if (::poll(&p, 1, 50) > 0) break;
  }
  if (stopping() || millis_until(end_of_life_) == 0) return;
  int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return;
  connections_.fetch_add(1);

  // The client sends both lines before it reads anything.
  std::string got;
  auto read_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  pollfd c{conn, POLLIN, 0};
  // Counts over everything received so far, since the two lines may arrive in pieces.
  while (std::count(got.begin(), got.end(), '\n') < 2 && millis_until(read_deadline) > 0) {
    if (::poll(&c, 1, millis_until(read_deadline)) <= 0) break;
    char buf[512];
    ssize_t n = ::recv(conn, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    received_ = got;
  }

  for (const auto& chunk : chunks_) {
    // A client may hang up before the script ends; MSG_NOSIGNAL turns that into an error here
    // instead of a signal that would kill the test program.
    if (::send(conn, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    std::unique_lock lock(mutex_);
    if (stop_cv_.wait_for(lock, pause_, [&] { return stopping_; })) break;
  }
  if (after_ == After::stay_silent) {
    std::unique_lock lock(mutex_);
    stop_cv_.wait_until(lock, end_of_life_, [&] { return stopping_; });
  }
  ::close(conn);
}

}  // namespace vm::test
