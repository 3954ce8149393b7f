// The local fakes for the desktop check: a Databento live gateway that streams
// a trade every 200 ms of the session's second subscription (the chart's, after
// the check's own first one), a TWS that answers streaming history and an update
// server whose manifest offers version 99.0.0 for this computer, all on
// 127.0.0.1. Writes {"databentoLivePort", "twsPort", "updaterEndpoint",
// "updaterCaFile", "updateVersion"} to the file named by its argument, then
// serves until its standard input closes (or two minutes pass).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "chart_feed/tws_fake.h"
#include "databento_live/gateway_fake.h"
#include "support/https_fake.h"
#include "updater/manifest.h"

namespace {

using namespace std::chrono_literals;

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace

int main(int argc, char** argv) {
  namespace dbt = vm::db::testing;
  if (argc != 2) {
    std::cerr << "usage: fake_services <ports file>\n";
    return 2;
  }
  dbt::ConnScript script;
  script.steps.push_back(dbt::Step::map_subscription(0, 12));
  script.steps.push_back(dbt::Step::map_subscription(1, 11));
  const std::uint64_t start = now_ns();
  for (int i = 0; i < 600; ++i) {
    script.steps.push_back(dbt::Step::send(dbt::trade_record({.instrument_id = 11,
                                                              .ts_event = start + std::uint64_t(i) * 1000000,
                                                              .price = 4512250000000 + std::int64_t{i} * 250000000,
                                                              .size = 1,
                                                              .side = 'B'})));
    script.steps.push_back(dbt::Step::pause(200ms));
  }
  dbt::GatewayFake gateway({script}, dbt::kTestKey, 150s);
  vm::test::TwsFakeOptions options;
  options.lifetime = 150s;
  vm::test::TwsFake tws(options);
  tws.answer("20", [](const vm::test::FakeFields& f) {
    return std::vector<vm::test::FakeFields>{vm::test::fake_historical_data(
        f[1], {vm::test::FakeBar{"1704205800", "4750", "4751.5", "4749.75", "4750.25", "12"}})};
  });
  // The check only reads the offer; nothing is downloaded, so the file's
  // address answers 404 and its signature is a placeholder.
  const std::string update_version = "99.0.0";
  std::atomic<std::uint16_t> update_port = 0;
  vm::test::HttpsFake updates(
      [&](const vm::test::RecordedRequest& r) {
        vm::test::FakeReply reply;
        if (r.target != "/updates/latest.json") {
          reply.status = 404;
          return reply;
        }
        nlohmann::json m = {{"version", update_version},
                            {"notes", "Charts open faster.\nThe value area follows the session's own hours."},
                            {"pub_date", "2026-10-05T12:00:00Z"}};
        m["platforms"][vm::current_platform_key()] = {
            {"url", "https://127.0.0.1:" + std::to_string(update_port.load()) + "/download/vellamont"},
            {"signature", "bm90IGEgc2lnbmF0dXJl"}};
        reply.body = m.dump();
        return reply;
      },
      150s);
  update_port = updates.port();
  {
    std::ofstream out(argv[1]);
    out << nlohmann::json{{"databentoLivePort", gateway.port()},
                          {"twsPort", tws.port()},
                          {"updaterEndpoint", updates.base_url() + "/updates/latest.json"},
                          {"updaterCaFile", updates.ca_file().string()},
                          {"updateVersion", update_version}}
               .dump()
        << "\n";
  }
  // Serves until the check closes our standard input, two minutes at most.
  std::thread([] {
    std::this_thread::sleep_for(120s);
    std::_Exit(0);
  }).detach();
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
