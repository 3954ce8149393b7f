#pragma once
// An event sink for tests: keeps every event in memory with the time it came;
// emit never blocks beyond a short lock, and tests wait (bounded) for events.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.h"

namespace vm::test {

struct EmittedEvent {
  std::optional<std::string> label;  // none: to every window
  std::string name;
  nlohmann::ordered_json payload;
  std::chrono::steady_clock::time_point at;
};

class MemoryEventSink final : public EventSink {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    push({std::nullopt, std::string(event), payload, std::chrono::steady_clock::now()});
  }
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override {
    push({std::string(label), std::string(event), payload, std::chrono::steady_clock::now()});
  }

  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Events with this name, in emit order.
  std::vector<EmittedEvent> named(std::string_view name) const {
    std::vector<EmittedEvent> out;
    for (auto& e : events())
      if (e.name == name) out.push_back(std::move(e));
    return out;
  }
  // The payloads of the events with this name, in emit order.
  std::vector<nlohmann::json> payloads(std::string_view name) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : named(name)) out.push_back(nlohmann::json(e.payload));
    return out;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }
  // Blocks until `pred` holds for the events so far or `limit` passes; answers whether it held.
  bool wait_until(const std::function<bool(const std::vector<EmittedEvent>&)>& pred,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return pred(events_); });
  }
  // Blocks until at least `n` events named `name` arrived or `limit` passed.
  bool wait_for(std::string_view name, std::size_t n, std::chrono::milliseconds limit) const {
    return wait_until(
        [&](const std::vector<EmittedEvent>& events) {
          std::size_t seen = 0;
          for (const auto& e : events) seen += e.name == name;
          return seen >= n;
        },
        limit);
  }

 private:
  void push(EmittedEvent e) {
    {
      std::lock_guard lock(mu_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<EmittedEvent> events_;
};

}  // namespace vm::test
