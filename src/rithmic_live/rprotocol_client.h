#pragma once
// The R|Protocol client: one secure WebSocket connection to one Rithmic plant.
//
//   auto c = co_await RthPlant::connect(config, rp::InfraType::ticker, transport);
//   if (!c.ok()) ... c.error().text()
//   auto plant = c.value();                   // shared handle; copies share the connection
//   auto stream = plant->open_stream();       // before the login, so nothing is missed
//   auto reply = co_await plant->login();     // reply (maybe marked with an error) or client error
//   auto md = co_await plant->subscribe_market_data("ESZ4", "CME");
//   auto item = co_await stream.next();       // LastTrade, Reject, ForcedLogout, notices...
//   co_await plant->logout(); plant->close();
//
// The transport: TLS over TCP, the certificate chain and the host name always
// verified against the system's trust store plus an optional extra CA file;
// frames as rprotocol_codec.h says. One reader and one writer queue per
// connection; requests are matched to replies through user_msg; after an
// accepted login the client sends heartbeats at the interval the reply gives
// and puts a HeartbeatTimeout notice into the stream when one goes unanswered;
// a connection that fails puts a ConnectionError notice there. Every request
// in flight when the connection ends fails with the connection's error.
//
// No operation has a time limit of its own except the writes and the
// heartbeat answers: callers bound them (runtime/deadline.h). Cancelling an
// operation abandons it; cancelling connect() closes the half-made connection.
//
// The last handle to a connection closes it when dropped.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rithmic_live/client_error.h"
#include "rithmic_live/feed_logic.h"
#include "rithmic_live/limits.h"
#include "rithmic_live/rprotocol_codec.h"
#include "rithmic_live/wss_address.h"

namespace vm {

// How to reach a gateway besides its address.
struct RpTransport {
  // A PEM file of certificates trusted in addition to the system's store; empty for none.
  std::string extra_ca_file;
  RpLimits limits;
};

// The value or the client's error.
template <class T>
class RpResult {
 public:
  RpResult(T v) : value_(std::move(v)) {}
  RpResult(RthClientError e) : error_(std::move(e)) {}
  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const RthClientError& error() const { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<RthClientError> error_;
};

// One reader of a connection's message stream. Readers see the messages that
// answer no request, in arrival order, from the moment they were opened.
class RpStream {
 public:
  struct Item {
    enum class Kind { message, lagged, closed } kind = Kind::closed;
    rp::Message message;     // kind message
    std::uint64_t lost = 0;  // kind lagged: how many of the oldest were dropped
  };
  RpStream() = default;
  // Waits for the next item; a closed stream answers closed at once, forever.
  boost::asio::awaitable<Item> next();

  struct State;
  explicit RpStream(std::shared_ptr<State> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<State> state_;
};

class RthPlant {
 public:
  using Reply = RpResult<rp::Message>;
  using Replies = RpResult<std::vector<rp::Message>>;

  // Opens the connection: resolve, TCP, TLS (chain and host name verified),
  // WebSocket. Each stage fails with its own connection-failed detail.
  static boost::asio::awaitable<RpResult<std::shared_ptr<RthPlant>>> connect(const RthClientConfig& config,
                                                                             rp::InfraType infra,
                                                                             const RpTransport& transport);
  ~RthPlant();
  RthPlant(const RthPlant&) = delete;
  RthPlant& operator=(const RthPlant&) = delete;

  // A reader of the stream; open it before the login to miss nothing.
  RpStream open_stream();

  // Logs in with the configuration's login on the plant chosen at connect.
  // An accepted reply (no error mark) starts the heartbeats.
  boost::asio::awaitable<Reply> login();
  boost::asio::awaitable<Reply> logout();
  // Needs no login.
  boost::asio::awaitable<Reply> system_info();
  // Last-trade updates for one instrument; the trades then arrive in the stream.
  boost::asio::awaitable<Reply> subscribe_market_data(std::string symbol, std::string exchange);
  boost::asio::awaitable<Reply> front_month(std::string symbol, std::string exchange);
  // Replays, paged on until the window is covered; every reply of every page
  // in arrival order (rows a later page repeats are left out). A page whose
  // end says "no data" ends cleanly without an error mark.
  boost::asio::awaitable<Replies> tick_replay(std::string symbol, std::string exchange, std::int32_t start_s,
                                              std::int32_t end_s);
  boost::asio::awaitable<Replies> time_bar_replay(std::string symbol, std::string exchange, rp::BarType type,
                                                  std::int32_t period, std::int32_t start_s, std::int32_t end_s);

  // Shuts the connection (closing handshake bounded by RpLimits::close);
  // requests in flight fail with "connection closed". Nothing is awaited.
  void close();
  bool is_open() const;

  struct Impl;
  explicit RthPlant(std::shared_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
};

// The end of the program: ends every connection still open, wherever it was
// made (as close() does, without the closing handshake), and waits until
// every connection of the process and the coroutines that hold it are gone,
// or `deadline` passes; connections asked for meanwhile are refused. Answers whether none is left. The
// runtime's workers must still run: they finish the connections.
bool rth_end_all_connections(std::chrono::steady_clock::time_point deadline);

}  // namespace vm
