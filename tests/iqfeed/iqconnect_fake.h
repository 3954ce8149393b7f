#pragma once
// A local stand-in for IQConnect's lookup port: 127.0.0.1, port 0. For one
// connection it reads the client's two request lines, then writes its script
// chunk by chunk (a pause between chunks, 3 ms unless given, so lines arrive split), and
// then either closes or stays silent until it is destroyed or its lifetime ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vm::test {

class IqConnectFake {
 public:
  enum class After { close, stay_silent };

  IqConnectFake(std::vector<std::string> chunks, After after = After::close,
                std::chrono::seconds lifetime = std::chrono::seconds(20),
                std::chrono::milliseconds pause = std::chrono::milliseconds(3));
  ~IqConnectFake();

  std::uint16_t port() const { return port_; }
  // Every byte the client sent before the script started.
  std::string received() const;
  int connections() const { return connections_.load(); }

 private:
  void serve();

  std::vector<std::string> chunks_;
  After after_;
  std::chrono::milliseconds pause_;
  std::chrono::steady_clock::time_point end_of_life_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::string received_;
  std::thread thread_;
};

}  // namespace vm::test
