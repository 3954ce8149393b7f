#pragma once
// Managed state of the Interactive Brokers feed: the TWS connection, bar feeds and tick streams.
//
// Lock order: `connect_lock` before `client`; `feeds` before one feed's own
// lock. `client`, `feeds` and `tickers` are otherwise taken one at a time and
// never across a network wait.

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "chart_feed/bar_feed.h"
#include "chart_feed/limits.h"
#include "runtime/async_mutex.h"
#include "runtime/clock.h"
#include "runtime/task.h"

namespace vm {

class TwsClient;

// A value reachable only while its asynchronous mutex is held.
template <class T>
class AsyncLocked {
 public:
  class Access {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    // Releases the lock early; the access must not be used afterwards.
    void unlock() {
      guard_.unlock();
      value_ = nullptr;
    }

   private:
    friend class AsyncLocked;
    Access(AsyncMutex::Guard g, T* v) : guard_(std::move(g)), value_(v) {}
    AsyncMutex::Guard guard_;
    T* value_;
  };

  AsyncLocked() = default;
  explicit AsyncLocked(T value) : value_(std::move(value)) {}

  boost::asio::awaitable<Access> lock() {
    auto g = co_await mu_.lock();
    co_return Access(std::move(g), &value_);
  }

 private:
  AsyncMutex mu_;
  T value_{};
};

// The shared client together with the connection generation it was stored
// under. A command that took it may register a feed or stream only while the
// generation is still the same (see `ib_client_is_current`).
struct HeldIbClient {
  std::shared_ptr<TwsClient> client;
  std::uint64_t generation = 0;
};

using SharedIbBarFeed = std::shared_ptr<AsyncLocked<IbBarFeed>>;

struct IbFeedEntry {
  SharedIbBarFeed feed;
  TaskHandle<void> task;
};

// A tick stream's handle with the number it was started under: a task that
// ends removes the entry only when it still holds that number, so a late end
// never removes a newer stream of the same contract.
struct IbTickerEntry {
  TaskHandle<void> task;
  std::uint64_t stream = 0;
};

using IbFeedMap = std::unordered_map<std::string, IbFeedEntry>;
using IbTickerMap = std::unordered_map<std::string, IbTickerEntry>;

struct ChartFeedState {
  // The one API connection of the application; none at start.
  AsyncLocked<std::optional<HeldIbClient>> client;
  // Serialises connection attempts; only `ib_direct_connect` takes it.
  AsyncMutex connect_lock;
  // Grows by one with every `ib_direct_disconnect`.
  std::atomic<std::uint64_t> generation{0};
  // Streaming bar feeds by `ib_feed_key`.
  AsyncLocked<IbFeedMap> feeds;
  // Live price streams by `ib_feed_key`; shared so a tick task can remove its own key.
  std::shared_ptr<AsyncLocked<IbTickerMap>> tickers = std::make_shared<AsyncLocked<IbTickerMap>>();
  // Numbers for tick streams (see IbTickerEntry).
  std::atomic<std::uint64_t> next_stream{1};
  IbLimits limits;
  // Where bar and tick tasks run; none: the shared runtime.
  std::optional<boost::asio::any_io_executor> task_executor;
  // "Now" for feed ages, tick receive times and history spans.
  // Shared so that a task running late still holds it.
  std::shared_ptr<const Clock> clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &system_clock());
};

}  // namespace vm
