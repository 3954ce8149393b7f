#pragma once
// What the command and session tests share: settings pointing the gateway at
// the fake, a runtime, and the feed's managed state with shortened limits.

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/managed_states.h"
#include "databento_live/command_args.h"
#include "databento_live/state.h"
#include "runtime/executor.h"
#include "support/test_app.h"

namespace vm::db::testing {

// The application of these tests: its settings point the gateway at the fake.
nlohmann::json gateway_settings(std::uint16_t gateway_port);

// Limits at millisecond scale: back-off 10 ms doubling to 300 ms, flush and
// record wait 40 ms, one "second" of the silence limit 5 ms, client limits 2 s.
DbLiveLimits fast_limits();

// Everything a command call needs, with a running runtime of two workers.
class LiveHarness {
 public:
  explicit LiveHarness(std::uint16_t gateway_port, DbLiveLimits limits = fast_limits());
  ~LiveHarness();

  CommandContext ctx(std::string window = "main");
  std::shared_ptr<DbLiveState> state() const { return state_; }

  // The command's answer (value or error text), bounded in time.
  Answer start(DbLiveStartArgs args);
  Answer subscribe(DbLiveSubscribeArgs args);
  nlohmann::json status();
  Answer release(std::string owner);
  Answer stop();
  std::size_t window_closed(std::string label);

  // Polls db_live_status until `pred` holds or `limit` passes.
  bool wait_status(const std::function<bool(const nlohmann::json&)>& pred,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

  test::TestApp app;

 private:
  Runtime rt_;
  ManagedStates states_;
  std::shared_ptr<DbLiveState> state_;
};

DbLiveStartArgs start_args(std::string symbol, std::string store_key = "ES:202412", std::uint64_t generation = 1,
                           std::optional<std::string> owner = std::nullopt);

}  // namespace vm::db::testing
