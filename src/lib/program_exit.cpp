#include "lib/program_exit.h"

#include <vector>

#include "chart_feed/connection.h"
#include "chart_feed/state.h"
#include "databento_live/commands.h"
#include "databento_live/state.h"
#include "rithmic_live/commands.h"
#include "runtime/task.h"

namespace vm {

void stop_feeds_at_exit(ManagedStates& states, const boost::asio::any_io_executor& ex, Duration bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::vector<TaskHandle<void>> stops;
  if (auto db = states.try_get<DbLiveState>()) stops.push_back(spawn_task(ex, db_live_shutdown(db, bound)));
  if (auto ib = states.try_get<ChartFeedState>()) stops.push_back(spawn_task(ex, ib_shutdown(ib, bound)));
  // Bounded by itself: 0.9 s for the history logout within 2.5 s overall.
  rth_shutdown_at_exit(states, ex);
  for (auto& stop : stops) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Duration::zero() || !stop.wait_blocking_for(std::chrono::duration_cast<Duration>(left))) stop.abort();
  }
}

void stop_runtime_at_exit(ManagedStates& states, Runtime& runtime, Duration bound) {
  stop_feeds_at_exit(states, runtime.executor(), bound);
  runtime.stop();
}

}  // namespace vm
