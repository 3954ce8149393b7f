#pragma once
// A small application for the command and session tests: an event sink that
// remembers when each event came, settings pointing the gateway at the fake,
// a runtime, and the feed's managed state with shortened limits.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/command_context.h"
#include "core/command_types.h"
#include "core/managed_states.h"
#include "databento_live/state.h"
#include "runtime/executor.h"

namespace vm::db::testing {

struct SeenEvent {
  std::string name;
  nlohmann::json payload;
  std::chrono::steady_clock::time_point at;
};

class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;
  std::vector<SeenEvent> events() const;
  // vm-db-trades payloads, in emit order.
  std::vector<nlohmann::json> batches() const;
  bool wait_for(const std::function<bool(const std::vector<SeenEvent>&)>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<SeenEvent> events_;
};

class TestApp final : public AppHandle {
 public:
  explicit TestApp(std::uint16_t gateway_port);
  EventSink& events() override { return sink; }
  std::filesystem::path config_dir() const override { return "/nonexistent"; }
  const nlohmann::json& settings() const override { return settings_; }
  RecordingSink sink;

 private:
  nlohmann::json settings_;
};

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

  TestApp app;

 private:
  Runtime rt_;
  ManagedStates states_;
  std::shared_ptr<DbLiveState> state_;
};

DbLiveStartArgs start_args(std::string symbol, std::string store_key = "ES:202412", std::uint64_t generation = 1,
                           std::optional<std::string> owner = std::nullopt);

}  // namespace vm::db::testing
