/*
 * Wires a fake gateway, a feed state and a worker pool together and turns command coroutines into
 * blocking calls for the tests. The constructor fills in limits, executor and clock before it
 * registers the state, which commands reach through ctx(). The waiting helpers poll the fake's log
 * or repeat a command until a condition holds or the limit passes. Tear-down collects the stream
 * tasks, disconnects, and then waits for them.
 */
#include "chart_feed/ib_support.h"

#include <gtest/gtest.h>

#include "chart_feed/connection.h"

namespace vm::test {

using namespace std::chrono_literals;

// A silent request costs its test the full limit in real time. Together they must stay well below
// the 10 s of Pool::run, or the pool's exception would hide the command's own timeout answer.
IbLimits fast_ib_limits() {
  IbLimits l;
  l.probe = 2s;
  l.handshake = 2s;
  l.bars_first_item = 1s;
  l.bars_between_items = 500ms;
  l.bars_restart_after = 30s;  // on the manual clock
  l.contfut_head = 300ms;
  l.contfut_history = 1s;
  l.depth_head = 300ms;
  l.depth_history = 1s;
  l.depth_details = 1s;
  l.doctor_tcp = 1s;
  l.doctor_handshake = 1s;
  l.doctor_bar_check = 1s;
  return l;
}

IbHarness::IbHarness(TwsFakeOptions options)
    : fake(std::move(options)),
      clock(std::make_shared<ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1798848000)),
                                          std::chrono::steady_clock::time_point(std::chrono::hours(1)))),
      state(std::make_shared<ChartFeedState>()) {
  state->limits = fast_ib_limits();
  state->task_executor = pool.executor();
  state->clock = clock;
  states.manage(state);
}

IbHarness::~IbHarness() {
  std::vector<TaskHandle<void>> tasks;
  try {
    // The handles are copied before ib_disconnect, so the later wait does not depend on what is
    // left in the maps. The inner blocks release each lock before the next step.
    pool.run([this, &tasks]() -> boost::asio::awaitable<void> {
      {
        auto feeds = co_await state->feeds.lock();
        for (auto& [key, entry] : *feeds) tasks.push_back(entry.task);
      }
      {
        auto tickers = co_await state->tickers->lock();
        for (auto& [key, entry] : *tickers) tasks.push_back(entry.task);
      }
      co_await ib_disconnect(*state);
    }());
    for (auto& t : tasks) t.wait_blocking_for(5s);
  } catch (const std::exception& e) {
    // An exception leaving a destructor would end the whole test program, so it is recorded as a
    // test failure instead.
    ADD_FAILURE() << "tear-down: " << e.what();
  }
}

void IbHarness::connect() {
  auto answer = pool.run(ib_direct_connect(ctx(), IbConnectArgs{"127.0.0.1", fake.port(), 1}));
  // A fatal assertion leaves only this function. Called from SetUp it keeps the test body from
  // running; called from a test body, the test goes on.
  ASSERT_TRUE(answer.ok()) << answer.error();
}

Answer IbHarness::bars(IbBarsArgs args) { return pool.run(ib_bars(ctx(), std::move(args))); }
Answer IbHarness::ticks(IbContractArgs args) { return pool.run(ib_ticks(ctx(), std::move(args))); }
Answer IbHarness::release(IbReleaseArgs args) { return pool.run(ib_release(ctx(), std::move(args))); }
Answer IbHarness::status() { return pool.run(ib_direct_status(ctx())); }

bool IbHarness::wait_for_requests(const std::string& id, std::size_t n, std::chrono::milliseconds limit) {
  return TwsFake::wait_until([&] { return fake.received_with(id).size() >= n; }, limit);
}

std::string IbHarness::last_request_id(const std::string& id) const {
  auto got = fake.received_with(id);
  if (got.empty()) return "";
  const auto& f = got.back();
  // reqId follows the version in the messages that carry one.
  if (id == "1" || id == "2" || id == "25" || id == "9") return f.size() > 2 ? f[2] : "";
  return f.size() > 1 ? f[1] : "";
}

std::vector<nlohmann::json> IbHarness::events(const std::string& name) const {
  std::vector<nlohmann::json> out;
  for (const auto& e : app.sink.named(name)) out.push_back(e.payload);
  return out;
}

bool IbHarness::wait_for_status(const IbBarsArgs& args, const std::string& want, std::chrono::milliseconds limit) {
  return TwsFake::wait_until(
      [&] {
        // Each poll is a real ib_bars command, not a passive look, and an error answer just means
        // trying again.
        auto a = bars(args);
        return a.ok() && (*a)["status"] == want;
      },
      limit);
}

bool IbHarness::wait_for_tickers(const std::function<bool(const std::vector<std::string>&)>& pred,
                                 std::chrono::milliseconds limit) {
  return TwsFake::wait_until(
      [&] {
        auto s = status();
        if (!s.ok()) return false;
        return pred((*s)["tickers"].get<std::vector<std::string>>());
      },
      limit);
}

IbBarsArgs bars_args(std::string symbol, std::string month, std::int64_t days, std::int64_t since_ms,
                     std::string exchange) {
  // The exchange comes last among the parameters so it can have a default, but second in
  // IbBarsArgs.
  return IbBarsArgs{std::move(symbol), std::move(exchange), std::move(month), days, since_ms};
}

}  // namespace vm::test
