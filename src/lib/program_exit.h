#pragma once
// The end of the program: what still runs on the feeds is stopped before the
// windows go, within one bound.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>

#include "core/managed_states.h"
#include "runtime/executor.h"
#include "runtime/limits.h"

namespace vm {

// Stops, at the same time, the Rithmic session (its bounded logout), the
// Databento live session and every Interactive Brokers bar and price stream
// (aborted, and waited for). Blocks the calling thread at most `bound`; what
// has not ended by then is left to the end of the process. Call it from a
// thread that is not one of `ex`'s.
void stop_feeds_at_exit(ManagedStates& states, const boost::asio::any_io_executor& ex,
                        Duration bound = std::chrono::milliseconds(2500));

// The program's end of its runtime: stop_feeds_at_exit on it, then its workers
// stop and are joined. What the bound cut off stays suspended where it is and
// is never resumed, so nothing runs on the runtime's threads while the shell
// goes, static destructors run and the libraries clean up at exit (a TLS
// context freed after the TLS library's own cleanup crashes the process).
void stop_runtime_at_exit(ManagedStates& states, Runtime& runtime, Duration bound = std::chrono::milliseconds(2500));

}  // namespace vm
