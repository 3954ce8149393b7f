/*
 * Passes one lock between coroutines through a State shared by the mutex and its guards, so a
 * guard can outlive the mutex object. The std::mutex inside covers only short bookkeeping.
 */
#include "runtime/async_mutex.h"

#include <boost/asio/use_awaitable.hpp>

namespace vm {

void AsyncMutex::Guard::unlock() {
  if (!state_) return;
  // Moving the state out empties the guard first, so a second unlock or the destructor does
  // nothing.
  std::shared_ptr<State> s = std::move(state_);
  std::optional<detail::WaitHandler> next;
  {
    std::lock_guard lock(s->mu);
    next = s->waiters.take_front();
    // With a waiter the lock stays taken: it now belongs to that waiter.
    if (!next) s->locked = false;
  }
  if (next) detail::complete_later(std::move(*next), {});
}

boost::asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  std::shared_ptr<State> s = state_;
  // Free and uncontended: no suspension.
  if (auto g = try_lock()) co_return std::move(*g);
  // The lock may have been released since try_lock failed, so the predicate tries to take it once
  // more. After a hand-over from unlock, locked is already true.
  co_await detail::async_wait_on(
      s,
      [](State& st) {
        if (st.locked) return false;
        st.locked = true;
        return true;
      },
      boost::asio::use_awaitable);
  co_return Guard(std::move(s));
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(state_->mu);
  if (state_->locked || !state_->waiters.empty()) return std::nullopt;
  state_->locked = true;
  return Guard(state_);
}

bool AsyncMutex::is_locked() const {
  std::lock_guard lock(state_->mu);
  return state_->locked;
}

std::size_t AsyncMutex::waiting() const {
  std::lock_guard lock(state_->mu);
  return state_->waiters.size();
}

}  // namespace vm
