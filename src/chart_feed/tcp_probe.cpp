/*
 * Tests whether a TCP port answers by connecting once and closing at once. The lookup and connect
 * run in a spawned task while tcp_probe waits on it with a timeout, and that task's result, its
 * failure or the timeout is folded into one outcome value. Failed lookups and failed connects pass
 * through the same classifier.
 */
#include "chart_feed/tcp_probe.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/deadline.h"
#include "runtime/task.h"

namespace vm {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

asio::awaitable<TcpProbeOutcome> connect_once(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] =
      co_await resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable));
  // An unknown host name ends here, as "error" with the resolver's text.
  if (rec) co_return classify_connect_failure(rec);
  tcp::socket socket(ex);
  // Tries the resolved endpoints in turn until one connects; cec is set only when none did.
  auto [cec, ep] = co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  (void)ep;
  if (cec) co_return classify_connect_failure(cec);
  TcpProbeOutcome out;
  out.tcp = "accepted";
  // With an error code instead of an exception, an unreadable local end still counts as
  // "accepted", only without local_address.
  boost::system::error_code lec;
  auto local = socket.local_endpoint(lec);
  if (!lec) out.local_address = socket_address_text(local);
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return out;
}

}  // namespace

TcpProbeOutcome classify_connect_failure(const boost::system::error_code& ec) {
  TcpProbeOutcome out;
  if (ec == asio::error::connection_refused) {
    out.tcp = "refused";
  } else {
    out.tcp = "error";
    out.raw = ec.message();
  }
  return out;
}

std::string socket_address_text(const tcp::endpoint& ep) {
  const auto a = ep.address();
  const std::string port = std::to_string(ep.port());
  if (a.is_v6()) return "[" + a.to_string() + "]:" + port;
  return a.to_string() + ":" + port;
}

asio::awaitable<TcpProbeOutcome> tcp_probe(std::string host, std::uint16_t port, Duration limit) {
  // A task of its own, so that a resolver that ignores cancellation cannot
  // stretch the limit; an abandoned attempt closes its socket as it unwinds.
  auto ex = co_await asio::this_coro::executor;
  auto attempt = spawn_task(ex, connect_once(std::move(host), port));
  auto waited = co_await with_timeout(limit, attempt.wait());
  if (waited.timed_out()) {
    attempt.abort();
    co_return TcpProbeOutcome{"timeout", std::nullopt, std::nullopt};
  }
  auto& outcome = waited.value();
  // A task that ended without a result still gives an outcome: its own error text, or a fixed
  // sentence when it left none.
  if (!outcome.returned() || !outcome.value)
    co_return TcpProbeOutcome{
        "error", outcome.error.empty() ? std::string("The connection attempt ended.") : outcome.error, std::nullopt};
  co_return *outcome.value;
}

}  // namespace vm
