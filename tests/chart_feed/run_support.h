#pragma once
// Runs coroutines on a small pool of worker threads with a time limit, so a
// test that would hang fails instead.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>

#include "runtime/executor.h"

namespace vm::test {

class Pool {
 public:
  explicit Pool(unsigned threads = 4) : rt_(threads) {}
  boost::asio::any_io_executor executor() { return rt_.executor(); }

  // Starts `op` now; get the answer with `take`.
  // co_spawn wants a default-constructible result, hence the optional.
  template <class T>
  std::future<std::optional<T>> start(boost::asio::awaitable<T> op) {
    auto wrap = [](boost::asio::awaitable<T> o) -> boost::asio::awaitable<std::optional<T>> {
      co_return std::optional<T>(co_await std::move(o));
    };
    return boost::asio::co_spawn(rt_.executor(), wrap(std::move(op)), boost::asio::use_future);
  }

  template <class T>
  static T take(std::future<std::optional<T>>& f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("the operation did not end in time");
    return std::move(*f.get());
  }

  template <class T>
  T run(boost::asio::awaitable<T> op, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto f = start(std::move(op));
    return take(f, limit);
  }

  void run(boost::asio::awaitable<void> op, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto wrap = [](boost::asio::awaitable<void> o) -> boost::asio::awaitable<int> {
      co_await std::move(o);
      co_return 0;
    };
    run(wrap(std::move(op)), limit);
  }

 private:
  vm::Runtime rt_;
};

}  // namespace vm::test
