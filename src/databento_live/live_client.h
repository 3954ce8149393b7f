#pragma once
// The live gateway client: a thin Asio shell over the control-line exchange and
// the DBN decoder. One client is one connection; the session task builds a new
// one for every connection attempt.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "databento_live/client_error.h"
#include "databento_live/control_lines.h"
#include "databento_live/dbn_decoder.h"

namespace vm::db {

// Every time limit of the client.
struct ClientLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  // From the established connection to the gateway's answer to our key.
  std::chrono::milliseconds auth{std::chrono::seconds(10)};
  // Writing one control line.
  std::chrono::milliseconds write{std::chrono::seconds(10)};
  // Waiting for the DBN metadata after the start of the session: the
  // heartbeat interval plus this grace.
  std::chrono::milliseconds heartbeat_grace{std::chrono::seconds(5)};
};

struct GatewayAddress {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const GatewayAddress&) const = default;
};

inline constexpr std::uint16_t kLiveGatewayPort = 13000;

// The dataset's gateway: lower case, '.' -> '-', then ".lsg.databento.com",
// port 13000. Settings "databentoLiveHost" and "databentoLivePort" override it.
GatewayAddress gateway_address(std::string_view dataset, const nlohmann::json& settings);

// "10s", or "250ms" for a limit that is not whole seconds.
std::string limit_text(std::chrono::milliseconds d);

struct ClientSettings {
  std::string key;
  std::string dataset;
  std::uint64_t heartbeat_secs = 10;
  GatewayAddress address;
  ClientLimits limits;
};

// Refuses settings the gateway could never accept (a key of the wrong form, a
// dataset that would break the control line) as bad-argument errors.
std::optional<ClientError> check_client_settings(const ClientSettings& s);

struct NextRecord {
  enum class Kind { record, end, timed_out, error } kind = Kind::timed_out;
  DbnRecord record;
  ClientError error;
};

class LiveClient {
 public:
  LiveClient(boost::asio::any_io_executor ex, ClientSettings settings);
  ~LiveClient();
  LiveClient(const LiveClient&) = delete;
  LiveClient& operator=(const LiveClient&) = delete;

  // Connects and authenticates; none on success.
  boost::asio::awaitable<std::optional<ClientError>> connect();
  // One subscription to the trades of `symbol` by raw symbol; with `start` the
  // gateway first replays from there. A start is refused once the session runs.
  boost::asio::awaitable<std::optional<ClientError>> subscribe(std::string_view symbol,
                                                               std::optional<EpochNanos> start);
  // Starts the session and reads the DBN metadata.
  boost::asio::awaitable<std::optional<ClientError>> start();
  // The next record, waiting at most `wait`.
  boost::asio::awaitable<NextRecord> next_record(std::chrono::milliseconds wait);

  bool started() const;
  const std::string& session_id() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vm::db
