/*
 * Provides one shared real clock, built on the first call.
 */
#include "runtime/clock.h"

namespace vm {

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vm
