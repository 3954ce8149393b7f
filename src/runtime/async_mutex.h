#pragma once
// A mutex for coroutines: waiting for it suspends the caller and blocks no
// thread. Waiters get the lock strictly in the order they asked (FIFO); an
// unlock hands ownership straight to the oldest waiter, so a newcomer can
// never overtake a queued one.
//
// Cancellation: a waiter whose coroutine is cancelled (a task abort, a lost
// race in a deadline) leaves the queue and its `lock()` throws
// boost::system::system_error(operation_aborted); the lock passes to the next
// waiter as if it had never asked.
//
//   vm::AsyncMutex mu;
//   auto guard = co_await mu.lock();   // held until `guard` is destroyed
//
// The guard may be held across co_await (that is what this mutex is for).

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/detail/waiters.h"

namespace vm {

class AsyncMutex {
  struct State {
    std::mutex mu;
    bool locked = false;
    detail::WaiterList waiters;
  };

 public:
  // Ownership of the lock; unlocks when destroyed. Movable, not copyable.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : state_(std::move(other.state_)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }

    bool owns_lock() const { return state_ != nullptr; }
    // Releases early; no effect on an empty guard.
    void unlock();

   private:
    friend class AsyncMutex;
    explicit Guard(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
  };

  AsyncMutex() : state_(std::make_shared<State>()) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits (FIFO) for the lock. Throws operation_aborted when cancelled while waiting.
  boost::asio::awaitable<Guard> lock();
  // The lock when it is free and nobody waits; otherwise none.
  std::optional<Guard> try_lock();

  bool is_locked() const;
  std::size_t waiting() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vm
