#pragma once
// A live gateway on 127.0.0.1 (port 0) for the tests, speaking the real
// protocol: greeting and random challenge, a check of the auth response for a
// test key, subscription lines and the start of the session recorded, then the
// DBN metadata and a scripted run of records per connection. Runs on its own
// thread and stops by itself after `lifetime`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "databento_live/dbn_support.h"
#include "support/fake_server.h"

namespace vm::db::testing {

inline constexpr const char* kTestKey = "db-89s9vCvwDDKPdQJ5Pb30Fyj9mNUM6";

struct Step {
  enum class Kind { send, pause, close, await_subscriptions, map_subscription } kind = Kind::send;
  Bytes bytes;
  std::chrono::milliseconds ms{0};
  std::size_t count = 0;
  std::uint32_t instrument_id = 0;

  static Step send(Bytes b) { return {Kind::send, std::move(b), {}, 0}; }
  static Step pause(std::chrono::milliseconds ms) { return {Kind::pause, {}, ms, 0}; }
  static Step close() { return {Kind::close, {}, {}, 0}; }
  // Waits until this connection has received `n` subscription lines in all.
  static Step await_subscriptions(std::size_t n) { return {Kind::await_subscriptions, {}, {}, n}; }
  // Waits for subscription line `n` (from 0, the ones before the session's start
  // first) and sends a symbol mapping of its first symbol to `instrument_id`: the
  // records of that instrument that follow are of whatever symbol the client asked for.
  static Step map_subscription(std::size_t n, std::uint32_t instrument_id) {
    return {Kind::map_subscription, {}, {}, n, instrument_id};
  }
};

// How one connection behaves.
struct ConnScript {
  bool close_on_accept = false;  // hang up before the greeting
  bool greet = true;             // false: accept and say nothing at all
  bool refuse_auth = false;      // answer success=0 whatever the key
  bool send_metadata = true;     // false: start the session and send nothing
  bool compress = false;         // the stream after the start as one zstd stream
  std::uint8_t version = 2;
  // Trades the gateway holds: right after the metadata it replays those whose
  // ts_event is at or after the start of the first subscription that asks for
  // one (inclusive, as the gateway does), in order.
  std::vector<TradeFields> history;
  // With a value: the connection closes after that many of them (a drop).
  std::optional<std::size_t> history_limit;
  std::vector<Step> steps;  // after the metadata; afterwards the line stays open and silent
};

struct ConnRecord {
  std::chrono::steady_clock::time_point accepted;
  std::string auth_line;
  bool authenticated = false;
  std::string dataset;
  std::optional<std::uint64_t> heartbeat_secs;
  std::vector<std::string> subscriptions;       // before the start of the session
  std::vector<std::string> late_subscriptions;  // after it
  bool started = false;
  bool refused_late_replay = false;
  bool client_closed = false;
};

// "symbols" and "start" of a subscription line.
std::string line_field(const std::string& line, const std::string& key);

class GatewayFake {
 public:
  explicit GatewayFake(std::vector<ConnScript> scripts, std::string key = kTestKey,
                       std::chrono::seconds lifetime = std::chrono::seconds(60));
  ~GatewayFake();

  std::uint16_t port() const { return port_; }
  // Connection i follows scripts[i], or the last script when there are fewer.
  std::vector<ConnRecord> connections() const;
  std::size_t connection_count() const;

  // Polls `pred` until it holds or `limit` passes; true when it held.
  bool wait_until(const std::function<bool(const GatewayFake&)>& pred,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

using test::closed_local_port;

}  // namespace vm::db::testing
