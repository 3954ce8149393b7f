#pragma once
// A connected Interactive Brokers feed over the fake gateway, for the command
// tests: a fake on 127.0.0.1, the feed's state with millisecond limits and a
// manual clock, an application whose events stay in memory, and a pool that
// runs the commands and the stream tasks.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chart_feed/commands.h"
#include "chart_feed/run_support.h"
#include "chart_feed/state.h"
#include "chart_feed/tws_fake.h"
#include "core/app_handle.h"
#include "core/managed_states.h"
#include "runtime/clock.h"
#include "support/test_app.h"

namespace vm::test {

// Short limits, long enough for a fake that answers on a loaded machine (a
// check that must succeed often runs right after one that times out): 1 s
// before the first item, 0.5 s between items, a feed in error restarts after
// 30 s of the manual clock, 0.3 s for a head timestamp and 1 s for each other
// continuous-history and depth-probe request; the doctor: 1 s per TCP probe,
// per handshake and for the bar check.
IbLimits fast_ib_limits();

class IbHarness {
 public:
  explicit IbHarness(TwsFakeOptions options = {});
  // Disconnects and waits (bounded) for every stream task to end.
  ~IbHarness();

  // Connects to the fake; fails the test when that does not work.
  void connect();
  CommandContext ctx() { return CommandContext{&app, &states, "main"}; }

  // The answer of a command, within 10 s.
  Answer bars(IbBarsArgs args);
  Answer ticks(IbContractArgs args);
  Answer release(IbReleaseArgs args);
  Answer status();

  // Waits until the fake received `n` messages with this id.
  bool wait_for_requests(const std::string& id, std::size_t n,
                         std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The reqId of the newest received message with this id ("" when none).
  std::string last_request_id(const std::string& id) const;
  // The `vm-bar` / `vm-tick` payloads so far.
  std::vector<nlohmann::json> events(const std::string& name) const;
  // Polls ib_bars for the key until its status is `status`.
  bool wait_for_status(const IbBarsArgs& args, const std::string& status,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The keys of the ticker registry, polled until `pred` holds.
  bool wait_for_tickers(const std::function<bool(const std::vector<std::string>&)>& pred,
                        std::chrono::milliseconds limit = std::chrono::seconds(5));

  TwsFake fake;
  TestApp app;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ChartFeedState> state;
  ManagedStates states;
  Pool pool;  // last: destroyed first, so no task outlives what it uses
};

IbBarsArgs bars_args(std::string symbol, std::string month = "202609", std::int64_t days = 10,
                     std::int64_t since_ms = 0, std::string exchange = "CME");

}  // namespace vm::test
