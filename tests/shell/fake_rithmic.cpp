// The desktop check's Rithmic gateway: the tests' gateway fake on 127.0.0.1,
// every connection logged in (its systems "Rithmic Test", "Rithmic Paper
// Trading" and "Rithmic 01", any user), replays answering no data, and a trade
// every 200 ms of each subscribed symbol, walking 4700.00 up a tick at a time
// to 4709.75 and again (above the Databento gateways' prices, so that the
// chart's Last tells which feed it reads). Writes {"rithmicGateway",
// "rithmicCaFile"} to the file named by its argument, then serves until its
// standard input closes (or ten minutes pass).
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "rithmic_live/gateway_fake.h"
#include "rithmic_live/rprotocol.pb.h"
#include "support/serve_until_closed.h"

namespace {

using namespace std::chrono_literals;
using vm::testing::FakeScript;
using vm::testing::GatewayFake;

constexpr auto kLifetime = 600s;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fake_rithmic <ports file>\n";
    return 2;
  }
  GatewayFake gateway([](int) { return FakeScript{}; }, vm::testing::FakeCertName::loopback_address, kLifetime);
  {
    std::ofstream out(argv[1]);
    out << nlohmann::json{{"rithmicGateway", gateway.url()}, {"rithmicCaFile", gateway.ca_file().string()}}.dump()
        << "\n";
  }
  std::thread([&gateway] {
    for (std::int64_t i = 0;; i++) {
      std::this_thread::sleep_for(200ms);
      // Each connection's subscriptions, by symbol and exchange.
      std::set<std::tuple<int, std::string, std::string>> subs;
      for (const auto& r : gateway.received(100)) {
        auto q = r.as<vm::rp::pb::RequestMarketDataUpdate>();
        auto key = std::make_tuple(r.connection, q.symbol(), q.exchange());
        if (q.request() == vm::rp::pb::RequestMarketDataUpdate::SUBSCRIBE)
          subs.insert(key);
        else
          subs.erase(key);
      }
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
      const auto usecs = std::chrono::duration_cast<std::chrono::microseconds>(now - secs);
      for (const auto& [connection, symbol, exchange] : subs)
        gateway.push(connection,
                     vm::testing::fake_msg::last_trade(symbol, exchange, 4700.0 + static_cast<double>(i % 40) * 0.25, 1,
                                                       static_cast<std::int32_t>(secs.count()),
                                                       static_cast<std::int32_t>(usecs.count()), i % 2 == 0 ? 1 : 2));
    }
  }).detach();
  vm::test::serve_until_input_closes(kLifetime);
}
