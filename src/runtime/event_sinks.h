#pragma once
// Two implementations of vm::EventSink (core/event_sink.h).
//
// QueuedEventSink: emit() and emit_to() copy the event into a queue and return
// at once; one delivery thread of the sink hands the events, in emit order, to
// the `Deliver` callback (for the shell: into the window thread). A slow or
// stuck receiver therefore never holds up a feed task. The queue is unbounded:
// dropping trade batches would lose data. An exception thrown by `Deliver` is
// swallowed (a failed emit is ignored) and counted.
//
// MemoryEventSink: keeps every event in memory, for tests; emit never blocks
// beyond a short lock, and tests can wait (bounded) for events to arrive.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/event_sink.h"

namespace vm {

struct EmittedEvent {
  std::optional<std::string> label;  // none: to every window
  std::string name;
  nlohmann::ordered_json payload;
};

class QueuedEventSink final : public EventSink {
 public:
  using Deliver = std::function<void(const EmittedEvent&)>;

  explicit QueuedEventSink(Deliver deliver);
  // Delivers what is queued, then stops the delivery thread.
  ~QueuedEventSink() override;
  QueuedEventSink(const QueuedEventSink&) = delete;
  QueuedEventSink& operator=(const QueuedEventSink&) = delete;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;

  std::size_t queued() const;
  std::uint64_t failed_deliveries() const;

 private:
  void push(EmittedEvent e);
  void run();

  Deliver deliver_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<EmittedEvent> queue_;
  bool stopping_ = false;
  std::uint64_t failed_ = 0;
  std::thread worker_;
};

class MemoryEventSink final : public EventSink {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;

  std::vector<EmittedEvent> events() const;
  // Events with this name, in emit order.
  std::vector<EmittedEvent> named(std::string_view name) const;
  void clear();
  // Blocks until at least `n` events named `name` arrived or `limit` passed; answers whether they did.
  bool wait_for(std::string_view name, std::size_t n, std::chrono::milliseconds limit) const;

 private:
  std::size_t count_locked(std::string_view name) const;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<EmittedEvent> events_;
};

}  // namespace vm
