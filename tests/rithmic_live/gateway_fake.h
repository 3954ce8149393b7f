#pragma once
// A local Rithmic gateway for the tests: a TLS WebSocket server on 127.0.0.1,
// port 0, speaking R|Protocol frames. Its certificate is made when the fake
// starts and written to a temporary PEM file that only the test's client is
// told to trust. Each accepted connection follows a script (chosen by the
// connection's index, 0 first); everything the fake receives is recorded so
// the tests can assert the wire. It stops when destroyed or when its lifetime
// runs out, closing every socket.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vm::testing {

struct FakeReceived {
  int connection = 0;
  std::int32_t template_id = 0;
  std::string payload;  // protobuf bytes, without the length prefix
  std::chrono::steady_clock::time_point at;
  std::vector<std::string> user_msg;

  // The payload parsed as one of the generated message types.
  template <class M>
  M as() const {
    M m;
    m.ParseFromString(payload);
    return m;
  }
};

struct FakeReplayRequest {
  bool ticks = false;
  std::string symbol, exchange;
  std::int32_t start = 0, end = 0;
  int page = 0;  // how many replay requests this connection had before this one
  std::string user_msg;
};

// What to send for one replay request. Payloads are whole protobuf messages
// (see the builders below); the fake frames them.
struct FakeReplay {
  std::vector<std::string> messages;
  bool silent = false;                // send nothing at all
  bool close_abruptly_after = false;  // drop the TCP connection after the messages
};

struct FakeScript {
  // The TCP connection is accepted but TLS never starts.
  bool stall_tls = false;
  // TLS completes, but the WebSocket upgrade is never answered.
  bool stall_websocket = false;

  enum class Login { accept, refuse, silent } login = Login::accept;
  std::vector<std::string> login_refusal{"13", "permission denied"};
  std::chrono::milliseconds login_delay{0};  // the login reply waits this long
  double heartbeat_interval = 60;
  std::optional<std::string> unique_user_id = std::string("fake-uid-1");
  bool answer_heartbeats = true;
  bool answer_logout = true;
  std::vector<std::string> logout_codes{"0"};

  enum class Systems { answer, error, silent, unexpected } systems = Systems::answer;
  std::vector<std::string> system_names{"Rithmic Test", "Rithmic Paper Trading", "Rithmic 01"};
  std::vector<bool> aggregated{true, false, true};
  std::vector<std::string> systems_error{"3", "the system list is not available"};

  std::set<std::string> refused_symbols;
  bool answer_market_data = true;

  // Replays; without a handler every replay answers "no data".
  std::function<FakeReplay(const FakeReplayRequest&)> replay;

  // How frames go into WebSocket messages: one each, all the messages of one
  // answer in one WebSocket message, or each frame split over two.
  enum class Wire { one_per_message, coalesced, split } wire = Wire::one_per_message;

  // Messages pushed right after an accepted login reply.
  std::vector<std::string> after_login;
};

enum class FakeCertName { loopback_address, other_host };

class GatewayFake {
 public:
  using ScriptFor = std::function<FakeScript(int connection)>;

  explicit GatewayFake(ScriptFor script, FakeCertName name = FakeCertName::loopback_address,
                       std::chrono::seconds lifetime = std::chrono::seconds(60));
  ~GatewayFake();
  GatewayFake(const GatewayFake&) = delete;
  GatewayFake& operator=(const GatewayFake&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url() const { return "wss://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& ca_file() const;

  std::vector<FakeReceived> received() const;
  std::vector<FakeReceived> received(std::int32_t template_id) const;
  int connections() const;    // TCP connections accepted
  int ended() const;          // connections that have ended (either side)
  int upgrades_held() const;  // WebSocket upgrades received and left unanswered (stall_websocket)
  // Times at which the fake finished sending its answer to each replay request, in order.
  std::vector<std::chrono::steady_clock::time_point> replay_answered() const;

  // Polls `done` until it holds or `limit` passes; answers whether it held.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const;

  // Sends one message on connection `index` (from any thread).
  void push(int index, std::string message);
  // Drops connection `index` without a closing handshake.
  void close_abruptly(int index);
  void stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

// Builders of the messages a gateway sends (protobuf bytes, not framed).
namespace fake_msg {
std::string tick_row(const std::string& user_msg, std::vector<std::int32_t> ssboe, std::vector<std::int32_t> usecs,
                     std::optional<double> close, std::optional<std::uint64_t> volume = std::nullopt,
                     std::optional<std::uint64_t> bid_volume = std::nullopt,
                     std::optional<std::uint64_t> ask_volume = std::nullopt);
std::string bar_row(const std::string& user_msg, std::optional<std::int32_t> marker, std::optional<double> open,
                    std::optional<double> high, std::optional<double> low, std::optional<double> close,
                    std::optional<std::uint64_t> volume = std::nullopt,
                    std::optional<std::uint64_t> bid_volume = std::nullopt,
                    std::optional<std::uint64_t> ask_volume = std::nullopt);
// The message that ends a replay: rp_code as given ({"0"}, {"7","no data"}, {"3","bad symbol"}).
std::string replay_end(bool ticks, const std::string& user_msg, std::vector<std::string> rp_code);
// A row of a replay that reports an error in its rq_handler_rp_code and carries nothing.
std::string replay_error_row(bool ticks, const std::string& user_msg, std::vector<std::string> codes);
std::string last_trade(const std::string& symbol, const std::string& exchange, double price, std::int32_t size,
                       std::int32_t ssboe, std::int32_t usecs, std::optional<std::int32_t> aggressor = 1);
std::string forced_logout(std::vector<std::string> rp_code = {"0", "logged in elsewhere"});
std::string reject(const std::string& user_msg, std::vector<std::string> rp_code);
}  // namespace fake_msg

}  // namespace vm::testing
