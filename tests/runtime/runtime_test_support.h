#pragma once
// Runs a coroutine on a test runtime with an overall time limit, so that no
// test can hang: a coroutine that passes the limit or fails throws, which
// fails the test.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "runtime/executor.h"
#include "runtime/run_to_end.h"

namespace vm::testing {

inline constexpr std::chrono::seconds kTestLimit{10};

template <class T>
task_value_t<T> run_bounded(Runtime& rt, boost::asio::awaitable<T> body) {
  auto end = run_to_end<T>(rt.executor(), std::move(body), kTestLimit);
  if (end.timed_out()) {
    throw std::runtime_error("the test coroutine passed its time limit");
  }
  if (!end.value().returned()) {
    throw std::runtime_error("the test coroutine did not return: " + end.value().error);
  }
  return *end.value().value;
}

}  // namespace vm::testing
