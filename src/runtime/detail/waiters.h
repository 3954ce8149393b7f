#pragma once
// Internal building block of the runtime kit: a list of suspended waits whose
// completion handlers are kept type-erased, completed from any thread, and
// withdrawn by their own cancellation slot. Not for use outside src/runtime.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vm::detail {

// A type-erased waiting handler with the executor it must be completed on.
struct WaitHandler {
  boost::asio::any_io_executor ex;
  boost::asio::any_completion_handler<void(boost::system::error_code)> fn;
};

template <class Handler>
WaitHandler erase_handler(Handler&& h) {
  boost::asio::any_io_executor ex = boost::asio::get_associated_executor(h, boost::asio::system_executor());
  return WaitHandler{std::move(ex),
                     boost::asio::any_completion_handler<void(boost::system::error_code)>(std::forward<Handler>(h))};
}

// Completes `h` on its own executor, never inline: the caller may hold locks
// that the resumed coroutine will want.
inline void complete_later(WaitHandler h, boost::system::error_code ec) {
  auto ex = h.ex;
  boost::asio::post(ex, [fn = std::move(h.fn), ec]() mutable { std::move(fn)(ec); });
}

// FIFO of waiting handlers. Every member must be called with the owner's mutex held.
class WaiterList {
 public:
  std::uint64_t add(WaitHandler h) {
    std::uint64_t id = next_id_++;
    list_.push_back({id, std::move(h)});
    return id;
  }
  std::optional<WaitHandler> take(std::uint64_t id) {
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if (it->id == id) {
        WaitHandler h = std::move(it->handler);
        list_.erase(it);
        return h;
      }
    }
    return std::nullopt;
  }
  std::optional<WaitHandler> take_front() {
    if (list_.empty()) return std::nullopt;
    WaitHandler h = std::move(list_.front().handler);
    list_.pop_front();
    return h;
  }
  std::vector<WaitHandler> take_all() {
    std::vector<WaitHandler> out;
    out.reserve(list_.size());
    for (auto& e : list_) out.push_back(std::move(e.handler));
    list_.clear();
    return out;
  }
  bool empty() const { return list_.empty(); }
  std::size_t size() const { return list_.size(); }

 private:
  struct Entry {
    std::uint64_t id;
    WaitHandler handler;
  };
  std::list<Entry> list_;
  std::uint64_t next_id_ = 1;
};

// Starts one wait on `owner` (a shared object with a `std::mutex mu` and a
// `WaiterList waiters`). `ready()` is asked under the mutex: when it answers
// true the wait completes at once with success. Otherwise the handler joins the
// list until the owner completes it, or until the handler's cancellation slot
// fires, which withdraws it with operation_aborted.
//
// The slot handler is installed before the waiter becomes visible to other
// threads, and it only acts when the waiter is still listed, so a cancellation
// that races with a completion does nothing.
template <class Owner, class Ready, class Token>
auto async_wait_on(std::shared_ptr<Owner> owner, Ready ready, Token&& token) {
  return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
      [owner = std::move(owner), ready = std::move(ready)](auto handler) mutable {
        // Erase first: the erased handler puts its own forwarder into the
        // caller's slot, so ours must go into the erased handler's slot.
        WaitHandler erased = erase_handler(std::move(handler));
        auto slot = boost::asio::get_associated_cancellation_slot(erased.fn);
        std::unique_lock lock(owner->mu);
        if (ready(*owner)) {
          lock.unlock();
          complete_later(std::move(erased), {});
          return;
        }
        // Reserve the id first so the slot handler can name its waiter.
        auto shared = std::make_shared<std::uint64_t>(0);
        if (slot.is_connected()) {
          slot.assign([owner, shared](boost::asio::cancellation_type type) {
            if (type == boost::asio::cancellation_type::none) return;
            std::optional<WaitHandler> h;
            {
              std::lock_guard inner(owner->mu);
              if (*shared != 0) h = owner->waiters.take(*shared);
            }
            if (h) complete_later(std::move(*h), boost::asio::error::operation_aborted);
          });
        }
        *shared = owner->waiters.add(std::move(erased));
      },
      token);
}

}  // namespace vm::detail
