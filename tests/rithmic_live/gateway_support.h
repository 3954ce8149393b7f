#pragma once
// Harnesses for the tests that talk to the local gateway: running a client
// coroutine to its end under a bound, and the Rithmic commands reached
// through the dispatcher with a session record put in place by hand.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/dispatcher.h"
#include "rithmic_live/command_table.h"
#include "rithmic_live/gateway_fake.h"
#include "rithmic_live/limits.h"
#include "rithmic_live/state.h"
#include "runtime/deadline.h"
#include "runtime/executor.h"
#include "runtime/run_to_end.h"
#include "support/temp_folder.h"
#include "support/test_app.h"

namespace vm::testing {

using namespace std::chrono_literals;

// Limits at test scale: waits that are meant to pass do so in milliseconds.
inline RthLimits fast_limits() {
  RthLimits l;
  l.connect = 2s;
  l.login = 2s;
  l.system_list = 300ms;
  l.history_connect = 2s;
  l.history_login = 300ms;
  l.history_gap = 20ms;
  l.tick_replay = 3s;
  l.bar_replay = 3s;
  l.client.send = 2s;
  l.client.heartbeat_answer = 150ms;
  l.client.close = 200ms;
  l.client.page_gap = 5ms;
  return l;
}

// Runs one coroutine on `rt` and answers its value; fails the test when it
// does not end within `bound`.
template <class T>
T run_bounded(Runtime& rt, boost::asio::awaitable<T> body, std::chrono::milliseconds bound = 10s) {
  auto end = run_to_end(rt.executor(), std::move(body), bound);
  if (end.timed_out()) throw std::runtime_error("the coroutine did not end in time");
  auto& outcome = end.value();
  if (!outcome.returned()) throw std::runtime_error("the coroutine failed: " + outcome.error);
  return std::move(*outcome.value);
}

// The feed's commands through the dispatcher, with the settings a test gives.
class FeedHarness {
 public:
  explicit FeedHarness(nlohmann::json settings, RthLimits limits = fast_limits()) : app(std::move(settings)), rt(3) {
    state = std::make_shared<RthLiveState>();
    state->limits = limits;
    states.manage(state);
    dispatcher =
        std::make_unique<Dispatcher>(app, states, rt.executor(), CommandTable::merge({rithmic_commands()}).value());
  }
  ~FeedHarness() {
    // Session tasks end before the runtime goes.
    if (state->session) {
      state->session->task.abort();
      state->session->task.wait_blocking_for(2s);
    }
    state->session.reset();
  }

  // Invokes a command and waits (bounded) for its one answer.
  Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object(),
              std::chrono::milliseconds bound = 15s) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    bool handled = dispatcher->invoke_handler(
        CommandCall{name, std::move(args), "main", [promise](Answer a) { promise->set_value(std::move(a)); }});
    EXPECT_TRUE(handled) << name;
    if (future.wait_for(bound) != std::future_status::ready) return fail("no answer in time");
    return future.get();
  }

  // Starts the call and answers its future (for calls that overlap).
  std::future<Answer> start(const std::string& name, nlohmann::json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    dispatcher->invoke_handler(
        CommandCall{name, std::move(args), "main", [promise](Answer a) { promise->set_value(std::move(a)); }});
    return future;
  }

  // A live session record as the live start would leave it, with a task that
  // runs until it is aborted.
  void put_session(const std::string& url, const std::string& user = "alice") {
    RthSession s;
    s.user = user;
    s.password = "secret";
    s.system_name = "Rithmic Test";
    s.url = url;
    s.shared = std::make_shared<RthShared>();
    s.history = std::make_shared<RthHistoryCache>();
    s.task = spawn_task_fn(rt.executor(), []() -> boost::asio::awaitable<void> {
      for (;;) co_await sleep_for(1h);
    });
    state->session = std::move(s);
  }

  test::TestApp app;
  Runtime rt;
  ManagedStates states;
  std::shared_ptr<RthLiveState> state;
  std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace vm::testing
