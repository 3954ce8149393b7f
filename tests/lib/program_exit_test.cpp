// The end of the program with live feeds still running: the Databento session
// and an Interactive Brokers bar stream are stopped before the windows go, and
// nothing emits into a shell that has gone. Run under AddressSanitizer by the
// sanitizer build, where a late emit into the freed windows would fail it.
#include "lib/program_exit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "chart_feed/state.h"
#include "chart_feed/tws_fake.h"
#include "databento_live/gateway_fake.h"
#include "databento_live/state.h"
#include "lib/dispatcher.h"
#include "lib/program_handle.h"
#include "rithmic_live/gateway_fake.h"
#include "rithmic_live/state.h"
#include "runtime/executor.h"
#include "support/fake_server.h"
#include "support/memory_event_sink.h"
#include "support/temp_folder.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

Answer call(Dispatcher& d, const std::string& name, json args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  EXPECT_TRUE(d.invoke_handler({name, std::move(args), "main", [promise](Answer a) { promise->set_value(a); }}));
  if (future.wait_for(10s) != std::future_status::ready) return fail("no answer in time");
  return future.get();
}

TEST(ProgramExit, StopsTheDatabentoSessionAndTheIbStreamsBeforeTheWindowsGo) {
  // A Databento gateway that sends a trade, then keeps the line open and silent.
  db::testing::ConnScript script;
  const std::uint64_t ts = now_ns();
  script.steps = {db::testing::Step::send(db::testing::symbol_mapping_record(2, 11, "ESZ6")),
                  db::testing::Step::send(db::testing::trade_record(
                      {.instrument_id = 11, .ts_event = ts, .price = 4512250000000, .size = 2, .side = 'B'}))};
  db::testing::GatewayFake gateway({script});
  // A TWS whose streaming history answers with one bar and then stays open.
  test::TwsFake tws;
  tws.answer("20", [](const test::FakeFields& f) {
    return std::vector<test::FakeFields>{
        test::fake_historical_data(f[1], {test::FakeBar{"1704205800", "4750", "4751.5", "4749.75", "4750.25", "12"}})};
  });

  Runtime rt(2);
  ManagedStates states;
  auto ib = std::make_shared<ChartFeedState>();
  ib->task_executor = rt.executor();
  auto db = std::make_shared<DbLiveState>();
  db->task_executor = rt.executor();
  states.manage(ib);
  states.manage(db);
  states.manage(std::make_shared<RthLiveState>());

  ProgramHandle program({}, json{{"databentoLiveHost", "127.0.0.1"}, {"databentoLivePort", gateway.port()}});
  auto windows = std::make_unique<test::MemoryEventSink>();
  program.attach_windows(windows.get());
  Dispatcher dispatcher(program, states, rt.executor(), program_commands().value());

  auto started = call(dispatcher, "db_live_start",
                      {{"key", db::testing::kTestKey},
                       {"dataset", "GLBX.MDP3"},
                       {"symbol", "ESZ6"},
                       {"storeKey", "ES:202612"},
                       {"generation", 1}});
  ASSERT_TRUE(started) << started.error();
  auto connected =
      call(dispatcher, "ib_direct_connect", {{"host", "127.0.0.1"}, {"port", tws.port()}, {"clientId", 7}});
  ASSERT_TRUE(connected) << connected.error();
  json bars = {{"symbol", "ES"}, {"exchange", "CME"}, {"contractMonth", "202612"}, {"days", 1}, {"sinceMs", 0}};
  ASSERT_TRUE(call(dispatcher, "ib_bars", bars));
  ASSERT_TRUE(call(dispatcher, "ib_ticks", {{"symbol", "ES"}, {"exchange", "CME"}, {"contractMonth", "202612"}}));
  ASSERT_TRUE(windows->wait_for("vm-db-trades", 1, 10s)) << "the Databento session delivers";
  ASSERT_TRUE(test::wait_until([&] { return !tws.received_with("20").empty(); }));

  // The exit, as the program does it: the feeds stop, then the windows go.
  const auto exit_started = std::chrono::steady_clock::now();
  stop_feeds_at_exit(states, rt.executor());
  EXPECT_LT(std::chrono::steady_clock::now() - exit_started, 3s);
  program.attach_windows(nullptr);
  windows.reset();

  EXPECT_FALSE(db->session.has_value()) << "the Databento session was taken out and ended";
  auto feeds_left = call(dispatcher, "ib_direct_status", json::object());
  ASSERT_TRUE(feeds_left);
  EXPECT_EQ((*feeds_left)["connected"], false);
  EXPECT_TRUE((*feeds_left)["feeds"].empty());
  EXPECT_TRUE((*feeds_left)["tickers"].empty());

  // Whatever the gateways still send now reaches nobody.
  (void)tws.push(test::fake_historical_update(tws.received_with("20").back()[1],
                                              test::FakeBar{"1704205860", "4751", "4752", "4750", "4751.5", "3"}));
  std::this_thread::sleep_for(100ms);
  rt.stop();
}

// How many times the program's end is tried: VM_EXIT_RUNS, else the build's default.
int exit_runs() {
  if (const char* v = std::getenv("VM_EXIT_RUNS"); v != nullptr && *v != '\0') return std::max(1, std::atoi(v));
  return VM_EXIT_RUNS_DEFAULT;
}

// The exit probe is built beside this test program (its path is not compiled
// in: objects that name their build folder are cached for that folder only).
std::string exit_probe_path() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "exit_probe").string();
}

// The exit probe as a process of its own: its input and output through pipes,
// its error stream into a file read after it has ended.
class Probe {
 public:
  Probe(const std::vector<std::string>& args, const std::filesystem::path& errors) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    const std::string probe = exit_probe_path();
    std::vector<std::string> all{probe};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    if (rc != 0) throw std::runtime_error("the exit probe could not be started");
  }
  ~Probe() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(in_);
    close(out_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  void say(const std::string& line) {
    std::string text = line + "\n";
    (void)!write(in_, text.data(), text.size());
  }
  // The next line of its output, or "" when none comes within `limit`.
  std::string line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto at = pending_.find('\n'); at != std::string::npos) {
        std::string out = pending_.substr(0, at);
        pending_.erase(0, at + 1);
        return out;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return "";
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Its wait status once it has ended within `limit`.
  std::optional<int> ended_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int in_ = -1, out_ = -1;
  std::string pending_;
};

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProgramExit, EndsCleanlyWhileHandshakesHang) {
  // Rithmic gateways that take the connection and then say nothing, one of
  // every two before TLS starts and the other after TLS, at the WebSocket
  // upgrade; a TWS that never answers the API hello. The program's end must
  // leave nothing running that frees a TLS context after the TLS library's
  // exit-time cleanup: the sanitizers report that (as a use of freed locks)
  // after main has returned, in about one exit of forty.
  testing::GatewayFake gateway(
      [](int connection) {
        testing::FakeScript s;
        (connection % 2 == 0 ? s.stall_tls : s.stall_websocket) = true;
        return s;
      },
      testing::FakeCertName::loopback_address, std::chrono::seconds(1800));
  test::TwsFake tws({.mode = test::TwsFakeMode::silent, .lifetime = std::chrono::seconds(1800)});
  test::TempFolder dir;
  const int runs = exit_runs();
  for (int run = 1; run <= runs; ++run) {
    SCOPED_TRACE("exit " + std::to_string(run) + " of " + std::to_string(runs));
    const int connections = gateway.connections(), held = gateway.upgrades_held(), hellos = tws.accepts();
    const auto errors = dir.path() / ("exit-" + std::to_string(run) + ".err");
    Probe probe({gateway.url(), gateway.ca_file().string(), std::to_string(tws.port())}, errors);
    ASSERT_EQ(probe.line(30s), "started") << file_text(errors);
    // The live session's connection and a system list's (one of them held
    // before TLS, the other at the upgrade) and the TWS connection all hang.
    ASSERT_TRUE(test::wait_until(
        [&] {
          return gateway.connections() >= connections + 2 && gateway.upgrades_held() >= held + 1 &&
                 tws.accepts() >= hellos + 1;
        },
        30s))
        << file_text(errors);

    probe.say("exit");
    EXPECT_EQ(probe.line(10s), "exiting");
    // The program's end, as it measured it: from the exit to the return from main.
    const std::string ended = probe.line(10s);
    auto status = probe.ended_within(20s);
    const std::string report = file_text(errors);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << report;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << (WIFSIGNALED(*status) ? "killed by signal " + std::to_string(WTERMSIG(*status))
                                 : "exit status " + std::to_string(WEXITSTATUS(*status)))
        << "\n"
        << report;
    EXPECT_EQ(report.find("Sanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("runtime error"), std::string::npos) << report;
    ASSERT_EQ(ended.rfind("ended ", 0), 0u) << ended;
    EXPECT_LT(std::stoi(ended.substr(6)), 2500) << "the end took " << ended.substr(6) << " ms";
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace vm
