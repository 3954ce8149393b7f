#pragma once
// The plain TCP probe of the Interactive Brokers feed: resolve, connect within
// a limit, read the local end and close at once. The connection uses it to
// catch a host that never answers before the API handshake; the doctor
// reports its outcome per port.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/limits.h"

namespace vm {

// The plain TCP probe's outcome.
struct TcpProbeOutcome {
  std::string tcp;                           // "accepted", "refused", "timeout" or "error"
  std::optional<std::string> raw;            // with "error"
  std::optional<std::string> local_address;  // with "accepted", when the local end could be read
};

// A failed connect by its kind: "refused" for a refused connection, else
// "error" with the platform's text.
TcpProbeOutcome classify_connect_failure(const boost::system::error_code& ec);

// "192.168.1.20:51312"; an IPv6 address in brackets: "[::1]:51312".
std::string socket_address_text(const boost::asio::ip::tcp::endpoint& ep);

// Within `limit`; an attempt abandoned at the limit closes its socket.
boost::asio::awaitable<TcpProbeOutcome> tcp_probe(std::string host, std::uint16_t port, Duration limit);

}  // namespace vm
