#pragma once
// Time limits that keep "the limit passed" apart from "the operation failed".
//
//   auto r = co_await vm::with_timeout(limits.connect, connect(...));
//   if (r.timed_out()) ...            // the limit passed; the operation was cancelled
//   else use(r.value());              // it finished in time
//   // an exception thrown by the operation propagates unchanged: an error, not a time-out
//
// (Asio's `a || timer` cannot be used for this: it waits for the first
// *success*, so an operation that fails early is reported as a time-out.)
//
// When the limit passes, the operation is cancelled and awaited until it has
// unwound; an operation that ignores cancellation delays the answer. If the
// operation still produced a value while being cancelled, that value is
// answered. When the awaiting coroutine itself is cancelled (its task
// aborted), the wait throws operation_aborted instead of answering either.
//
// All waits use the monotonic clock (steady_timer).

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vm {

// The value of a limited wait, or the mark that its limit passed.
// Timed<void> carries std::monostate.
template <class T>
class Timed {
 public:
  using value_type = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  static Timed passed() { return Timed(); }
  Timed(value_type v) : v_(std::move(v)) {}

  bool timed_out() const { return !v_.has_value(); }
  value_type& value() & { return *v_; }
  const value_type& value() const& { return *v_; }
  value_type&& value() && { return std::move(*v_); }

 private:
  Timed() = default;
  std::optional<value_type> v_;
};

namespace detail {

inline boost::asio::awaitable<void> throw_if_cancelled_now() {
  auto cs = co_await boost::asio::this_coro::cancellation_state;
  if (cs.cancelled() != boost::asio::cancellation_type::none)
    throw boost::system::system_error(boost::asio::error::operation_aborted);
}

template <class T, class Expiry>
boost::asio::awaitable<Timed<T>> race_timer(Expiry expiry, boost::asio::awaitable<T> op) {
  using boost::asio::experimental::make_parallel_group;
  using boost::asio::experimental::wait_for_one;
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(ex);
  if constexpr (std::is_same_v<Expiry, std::chrono::steady_clock::time_point>)
    timer.expires_at(expiry);
  else
    timer.expires_after(expiry);

  if constexpr (std::is_void_v<T>) {
    auto [order, e, ec] = co_await make_parallel_group(boost::asio::co_spawn(ex, std::move(op), boost::asio::deferred),
                                                       timer.async_wait(boost::asio::deferred))
                              .async_wait(wait_for_one(), boost::asio::use_awaitable);
    (void)ec;
    co_await throw_if_cancelled_now();
    if (order[0] == 0) {
      if (e) std::rethrow_exception(e);
      co_return Timed<void>(std::monostate{});
    }
    if (!e) co_return Timed<void>(std::monostate{});
    co_return Timed<void>::passed();
  } else {
    // optional<T>: co_spawn needs a default-constructible result.
    auto wrapped = [](boost::asio::awaitable<T> o) -> boost::asio::awaitable<std::optional<T>> {
      co_return std::optional<T>(co_await std::move(o));
    };
    auto [order, e, v, ec] =
        co_await make_parallel_group(boost::asio::co_spawn(ex, wrapped(std::move(op)), boost::asio::deferred),
                                     timer.async_wait(boost::asio::deferred))
            .async_wait(wait_for_one(), boost::asio::use_awaitable);
    (void)ec;
    co_await throw_if_cancelled_now();
    if (order[0] == 0) {
      if (e) std::rethrow_exception(e);
      co_return Timed<T>(std::move(*v));
    }
    if (!e && v) co_return Timed<T>(std::move(*v));
    co_return Timed<T>::passed();
  }
}

}  // namespace detail

// Runs `op` for at most `limit`.
template <class T, class Rep, class Period>
boost::asio::awaitable<Timed<T>> with_timeout(std::chrono::duration<Rep, Period> limit, boost::asio::awaitable<T> op) {
  return detail::race_timer<T>(std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit), std::move(op));
}

// Runs `op` until the monotonic instant `deadline` at the latest.
template <class T>
boost::asio::awaitable<Timed<T>> with_deadline(std::chrono::steady_clock::time_point deadline,
                                               boost::asio::awaitable<T> op) {
  return detail::race_timer<T>(deadline, std::move(op));
}

// Suspends for `d` (an abortable wait).
template <class Rep, class Period>
boost::asio::awaitable<void> sleep_for(std::chrono::duration<Rep, Period> d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(d));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace vm
