#pragma once
// A local stand-in for TWS / IB Gateway: a TCP server on 127.0.0.1 (port 0)
// that speaks the API socket protocol. It does the real handshake at the
// chosen server version and connection time, records what it receives and
// counts accepts and handshakes. It runs on its own thread and stops by itself
// after `lifetime`, or when destroyed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vm::test {

using FakeFields = std::vector<std::string>;

enum class TwsFakeMode {
  normal,            // handshake, then managedAccounts, nextValidId and the farm notices
  silent,            // accepts TCP but never answers the hello
  client_id_in_use,  // answers the hello, then error 326 on startApi and closes
  close_after,       // like normal, then closes each connection `close_after` after its handshake
};

struct TwsFakeOptions {
  TwsFakeMode mode = TwsFakeMode::normal;
  int server_version = 176;
  std::string connection_time = "20260302 09:30:05 EST";
  std::chrono::milliseconds close_after{200};
  // Delay before the hello is answered (for races with a disconnect).
  std::chrono::milliseconds answer_delay{0};
  std::chrono::seconds lifetime{60};
};

class TwsFakeSession;

class TwsFake {
 public:
  // Called on the fake's thread for every message after startApi.
  using Handler = std::function<void(const FakeFields&, TwsFakeSession&)>;
  // The messages sent back for a request; called on the fake's thread.
  using Answerer = std::function<std::vector<FakeFields>(const FakeFields& request)>;

  explicit TwsFake(TwsFakeOptions options = {});
  ~TwsFake();
  TwsFake(const TwsFake&) = delete;
  TwsFake& operator=(const TwsFake&) = delete;

  std::uint16_t port() const { return port_; }
  int accepts() const { return accepts_.load(); }
  int handshakes() const { return handshakes_.load(); }
  // Connections that have ended, by either side.
  int ended() const { return ended_.load(); }
  // The version ranges of the hellos received, e.g. "v124..187".
  std::vector<std::string> hellos() const;
  // Every message received after the hello, in arrival order, over all connections.
  std::vector<FakeFields> received() const;
  // Every message received with this message id (first field), in arrival order.
  std::vector<FakeFields> received_with(const std::string& id) const;
  void on_message(Handler handler);
  // Answers every request whose message id is `id` ("20", "87", "1", ...)
  // with what `answerer` gives; requests without an answerer get nothing.
  void answer(const std::string& id, Answerer answerer);
  // Sends a message on the newest API connection (any thread), as a gateway
  // that pushes updates and ticks; false when none is open.
  bool push(const FakeFields& fields);
  // Drops every open connection, as a gateway that went away.
  void close_all();
  // Polls `pred` until it holds or `limit` passes.
  static bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::atomic<int> accepts_{0}, handshakes_{0}, ended_{0};
  friend struct Impl;
  friend class TwsFakeSession;
};

// One accepted connection, as the handler sees it.
class TwsFakeSession {
 public:
  virtual ~TwsFakeSession() = default;
  virtual void send(const FakeFields& fields) = 0;
  virtual void close() = 0;
};

// The frame bytes of a message, written independently of the client's codec.
std::string fake_frame(const FakeFields& fields);

// Messages of the gateway, laid out from the wire description.
struct FakeBar {
  std::string date;  // "1704205800" (epoch seconds) or "20240102" (a daily row)
  std::string open, high, low, close, volume;
  std::string wap = "0";
  std::string count = "1";
};
// historicalData (17): reqId, startDate, endDate, itemCount, then per bar
// date, open, high, low, close, volume, wap, barCount.
FakeFields fake_historical_data(const std::string& req_id, const std::vector<FakeBar>& bars);
// historicalDataUpdate (90): reqId, barCount, date, open, close, high, low,
// wap, volume: close before high and low.
FakeFields fake_historical_update(const std::string& req_id, const FakeBar& bar);
// headTimestamp (88): reqId, timestamp.
FakeFields fake_head_timestamp(const std::string& req_id, const std::string& timestamp);
// tickPrice (1): version, reqId, tickType, price, size, attrMask.
FakeFields fake_tick_price(const std::string& req_id, int tick_type, const std::string& price, const std::string& size);
// tickSize (2): version, reqId, tickType, size.
FakeFields fake_tick_size(const std::string& req_id, int tick_type, const std::string& size);
// marketDataType (58): version, reqId, type (1 live, 3 delayed).
FakeFields fake_market_data_type(const std::string& req_id, int type);
// error (4): version, id, code, message and, from server version 166, the
// advanced-reject field.
FakeFields fake_error(const std::string& req_id, int code, const std::string& text, int server_version = 176);

// One contract-details entry as the gateway describes it; the fields this
// application reads and a few around them, the rest left at plain values.
struct FakeContractDetails {
  std::string symbol = "ES", sec_type = "FUT", last_trade = "20261218", last_trade_date = "20261218";
  std::string strike = "0", right = "", exchange = "CME", currency = "USD", local_symbol = "ESZ6";
  std::string market_name = "ES", trading_class = "ES", con_id = "649180695", min_tick = "0.25";
  std::string multiplier = "50", order_types = "LMT,MKT", valid_exchanges = "CME";
  std::string long_name = "E-mini S&P 500", primary_exchange = "", contract_month = "202612";
  std::string time_zone = "US/Central";
  std::vector<std::pair<std::string, std::string>> sec_ids;
  std::vector<std::pair<std::string, std::string>> ineligibility;
};
// contractData (10) laid out for `server_version`: a version field (8) before
// 164, lastTradeDate from 182, mdSizeMultiplier from 110 to 163, sizeMinTick
// at 163, the size rules from 164, fund fields for FUND from 179, the
// ineligibility reasons from 186.
FakeFields fake_contract_data(int server_version, const std::string& req_id, const FakeContractDetails& d);
// contractDataEnd (52): version, reqId.
FakeFields fake_contract_data_end(const std::string& req_id);

// A port on 127.0.0.1 that refuses connections: bound, never listening, held
// for the fixture's life so no one else takes it.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  std::uint16_t port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

// A listener on 127.0.0.1 whose accept queue is full: new connection attempts
// get no answer, as with a host that drops packets. `works()` tells whether
// this system behaves so (a test skips when not).
class FullListener {
 public:
  FullListener();
  ~FullListener();
  std::uint16_t port() const { return port_; }
  bool works() const { return works_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  bool works_ = false;
};

// A request's contract block and parameters, read by name.
struct FakeRequest {
  std::string id;  // reqId
  std::string con_id, symbol, sec_type, month, strike, right, multiplier, exchange, primary_exchange, currency,
      local_symbol, trading_class;
  // reqHistoricalData: includeExpired, endDateTime, barSize, duration, useRTH,
  // whatToShow, formatDate, keepUpToDate, chartOptions.
  // reqHeadTimestamp: includeExpired, useRTH, whatToShow, formatDate.
  // reqMktData: deltaNeutral, genericTickList, snapshot, regulatorySnapshot, options.
  // reqContractDetails: version, includeExpired, secIdType, secId and, from
  // server version 176, issuerId.
  std::map<std::string, std::string> params;
};
// Reads a reqHistoricalData (20), reqHeadTimestamp (87), reqMktData (1) or
// reqContractDetails (9); nothing for other messages or a short one.
std::optional<FakeRequest> read_fake_request(const FakeFields& fields);

}  // namespace vm::test
