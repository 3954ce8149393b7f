#pragma once
// The TWS API socket client: one connection to TWS or IB Gateway, shared by
// every command and stream of the Interactive Brokers feed.
//
//   auto c = co_await TwsClient::connect(host, port, client_id);  // handshake to nextValidId
//   auto id = client->next_request_id();
//   auto req = client->start_request(id, request_fields, cancel_fields);
//   TwsItem item = co_await req->next();   // messages, notices and errors of this request
//   req->finish();                         // got the last answer: no cancel on drop
//
// Incoming messages are routed to their request by id; errors too, where the
// data-farm notices arrive as notices, not errors. When the socket fails or the
// gateway closes it, every pending request gets an error item at once and
// later ones are refused, so nothing waits on a dead connection. Dropping a
// request handle that did not finish sends its cancel message. Dropping the
// last reference to the client closes the connection.
//
// Thread-safe: any thread may start, await or drop requests.

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "chart_feed/tws_codec.h"
#include "chart_feed/tws_time.h"
#include "core/result.h"

namespace vm {

struct TwsItem {
  enum class Kind { message, notice, error };
  Kind kind = Kind::message;
  TwsFields fields;  // the whole message (Kind::message)
  int code = 0;      // the gateway's code; 0 for the client's own failures (lost connection)
  std::string text;  // notice or error text

  bool is_message() const { return kind == Kind::message; }
  bool is_error() const { return kind == Kind::error; }
};

namespace detail {
class TwsConnection;
class TwsRequestQueue;
}  // namespace detail

class TwsClient;

class TwsRequest {
 public:
  TwsRequest() = default;
  TwsRequest(TwsRequest&&) noexcept = default;
  TwsRequest& operator=(TwsRequest&& other) noexcept;
  TwsRequest(const TwsRequest&) = delete;
  TwsRequest& operator=(const TwsRequest&) = delete;
  ~TwsRequest();

  std::int64_t id() const { return id_; }
  // The next item. Waits until one comes; after the connection ended it answers
  // the connection's error item again and again. A cancelled wait throws
  // boost::system::system_error(operation_aborted) and loses no item.
  boost::asio::awaitable<TwsItem> next();
  // The request has had its last answer: dropping the handle sends no cancel.
  void finish();

 private:
  friend class TwsClient;
  void release();
  std::shared_ptr<detail::TwsConnection> conn_;
  std::shared_ptr<detail::TwsRequestQueue> queue_;
  std::int64_t id_ = -1;
  TwsFields cancel_;
  bool finished_ = false;
};

class TwsClient {
 public:
  // Resolves `host`, connects, sends the hello and startApi and waits for
  // nextValidId. No time limit of its own: the caller bounds it, and cancelling
  // the wait abandons the attempt and closes its socket. Fails with one
  // sentence (the operating system's text for a failed connect, the gateway's
  // error for a refused client id, ...).
  static boost::asio::awaitable<Result<std::shared_ptr<TwsClient>>> connect(std::string host, std::uint16_t port,
                                                                            std::int32_t client_id);
  ~TwsClient();
  TwsClient(const TwsClient&) = delete;
  TwsClient& operator=(const TwsClient&) = delete;

  bool is_connected() const;
  int server_version() const { return server_version_; }
  // The connection time the handshake reported; none when its text could not be read.
  const std::optional<TwsConnectionTime>& connection_time() const { return connection_time_; }
  const std::string& connection_time_text() const { return connection_time_text_; }
  const std::string& managed_accounts() const { return accounts_; }
  std::int32_t client_id() const { return client_id_; }
  // Why the connection ended; empty while it is up.
  std::string closed_reason() const;

  // The order id that nextValidId handed out (this application places no orders).
  std::int64_t next_order_id() const { return next_order_id_; }
  // A fresh request id for market data, history and contract requests.
  std::int64_t next_request_id() { return next_id_.fetch_add(1); }
  // Registers the request under `id` and sends `request`. `cancel` is sent when
  // the handle is dropped before finish(); empty for requests without a cancel.
  Result<TwsRequest> start_request(std::int64_t id, const TwsFields& request, TwsFields cancel = {});
  // Sends a message that expects no answer of its own.
  Status send(const TwsFields& message);

 private:
  explicit TwsClient(std::shared_ptr<detail::TwsConnection> conn) : conn_(std::move(conn)) {}
  std::shared_ptr<detail::TwsConnection> conn_;
  int server_version_ = 0;
  std::int32_t client_id_ = 0;
  std::optional<TwsConnectionTime> connection_time_;
  std::string connection_time_text_;
  std::string accounts_;
  std::int64_t next_order_id_ = 0;
  std::atomic<std::int64_t> next_id_{1};
};

}  // namespace vm
