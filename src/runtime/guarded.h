#pragma once
// A value behind an ordinary (blocking) mutex, for records that are held only
// for short copies and updates: live status counters, subscription lists.
//
//   vm::Guarded<Status> status;
//   status.with([](Status& s) { s.batches += 1; });
//   Status copy = status.copy();
//
// The lock is taken and released inside one synchronous call, so it can never
// be held across a co_await: a callable that is itself a coroutine (returns
// an awaitable) is refused at compile time. Do not take a second Guarded
// inside the callable; the records here are never locked two at a time.

#include <boost/asio/awaitable.hpp>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vm {

namespace detail {
template <class T>
struct is_asio_awaitable : std::false_type {};
template <class T, class E>
struct is_asio_awaitable<boost::asio::awaitable<T, E>> : std::true_type {};
}  // namespace detail

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class F>
  decltype(auto) with(F&& f) {
    using R = std::invoke_result_t<F, T&>;
    static_assert(!detail::is_asio_awaitable<std::decay_t<R>>::value, "a Guarded lock cannot be held across co_await");
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }

  template <class F>
  decltype(auto) with(F&& f) const {
    using R = std::invoke_result_t<F, const T&>;
    static_assert(!detail::is_asio_awaitable<std::decay_t<R>>::value, "a Guarded lock cannot be held across co_await");
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }

  T copy() const {
    std::lock_guard lock(mu_);
    return value_;
  }

  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace vm
