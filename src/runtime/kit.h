#pragma once
// The asynchronous runtime kit in one include. Each header documents itself:
//
//   executor.h     the shared io_context and its worker pool
//   task.h         spawn_task / TaskHandle: finished(), wait(), abort()
//   async_mutex.h  AsyncMutex: FIFO, cancellable, held across co_await
//   deadline.h     with_timeout / with_deadline (Timed<T>), sleep_for
//   run_to_end.h   run_to_end: one awaitable from a synchronous thread, bounded
//   guarded.h      Guarded<T>: short-held blocking lock, never across co_await
//   clock.h        Clock, SystemClock, ManualClock
//   limits.h       LiveFeedLimits, Backoff

#include "runtime/async_mutex.h"
#include "runtime/clock.h"
#include "runtime/deadline.h"
#include "runtime/executor.h"
#include "runtime/guarded.h"
#include "runtime/limits.h"
#include "runtime/run_to_end.h"
#include "runtime/task.h"
