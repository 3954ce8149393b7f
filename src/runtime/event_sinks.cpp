/*
 * Turns emitted events into owned copies, since the caller's string views need not outlive the
 * call, and keeps them under a mutex. In the queued sink, emitting threads append to a deque and
 * signal; the worker takes from its front and calls the callback. The in-memory sink appends to a
 * vector, which readers copy out, and wakes its waiters.
 */
#include "runtime/event_sinks.h"

namespace vm {

QueuedEventSink::QueuedEventSink(Deliver deliver) : deliver_(std::move(deliver)) {
  // Started in the body, once all members are built, because run() uses them at once.
  worker_ = std::thread([this] { run(); });
}

QueuedEventSink::~QueuedEventSink() {
  {
    std::lock_guard lock(mu_);
    // Set under the mutex so the worker cannot miss it between testing its condition and sleeping.
    stopping_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void QueuedEventSink::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  push({std::nullopt, std::string(event), payload});
}

void QueuedEventSink::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
  push({std::string(label), std::string(event), payload});
}

void QueuedEventSink::push(EmittedEvent e) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(e));
  }
  cv_.notify_one();
}

void QueuedEventSink::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // With three events left at shutdown, the loop delivers all three before returning here.
    if (queue_.empty()) return;  // stopping and drained
    EmittedEvent e = std::move(queue_.front());
    queue_.pop_front();
    // Delivery runs unlocked, so emitters can keep pushing and the callback may itself emit.
    lock.unlock();
    bool ok = true;
    try {
      if (deliver_) deliver_(e);
    } catch (...) {
      ok = false;
    }
    lock.lock();
    if (!ok) ++failed_;
  }
}

// An event being delivered has already left the queue and is not counted.
std::size_t QueuedEventSink::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

std::uint64_t QueuedEventSink::failed_deliveries() const {
  std::lock_guard lock(mu_);
  return failed_;
}

void MemoryEventSink::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  {
    std::lock_guard lock(mu_);
    events_.push_back({std::nullopt, std::string(event), payload});
  }
  cv_.notify_all();
}

void MemoryEventSink::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
  {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(label), std::string(event), payload});
  }
  cv_.notify_all();
}

std::vector<EmittedEvent> MemoryEventSink::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<EmittedEvent> MemoryEventSink::named(std::string_view name) const {
  std::lock_guard lock(mu_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

void MemoryEventSink::clear() {
  std::lock_guard lock(mu_);
  events_.clear();
}

// The caller must hold mu_; locking again here would deadlock wait_for().
std::size_t MemoryEventSink::count_locked(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& e : events_)
    if (e.name == name) ++n;
  return n;
}

bool MemoryEventSink::wait_for(std::string_view name, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // Recounts on each wake-up, so events stored before the call count too.
  return cv_.wait_for(lock, limit, [&] { return count_locked(name) >= n; });
}

}  // namespace vm
