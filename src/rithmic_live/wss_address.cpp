/*
 * Splits a gateway address into host, port and request target without connecting. The text after
 * the scheme is cut at the first '/', '?' or '#': the part before it gives host and port, the rest
 * the target. The result holds either an address or an error, and port 443 and target "/" stay
 * when the text names none.
 */
#include "rithmic_live/wss_address.h"

#include <charconv>

namespace vm {

namespace {

RthClientError bad_argument(std::string detail) { return {RthErrorKind::invalid_argument, std::move(detail), {}}; }

}  // namespace

WssAddressResult parse_wss_address(std::string_view url) {
  constexpr std::string_view scheme = "wss://";
  if (url.substr(0, scheme.size()) != scheme)
    return {std::nullopt, bad_argument("the gateway address must start with wss://")};
  std::string_view rest = url.substr(scheme.size());
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  WssAddress a;
  if (end != std::string_view::npos) {
    std::string_view tail = rest.substr(end);
    // A fragment is dropped and a bare query gets a leading slash: "/a?x=1#f" gives "/a?x=1",
    // "?x=1" gives "/?x=1", and "#f" gives "/".
    if (tail.front() == '#') tail = {};
    std::string target(tail.substr(0, tail.find('#')));
    a.target = target.empty() ? "/" : target.front() == '/' ? target : "/" + target;
  }
  if (authority.find('@') != std::string_view::npos)
    return {std::nullopt, bad_argument("the gateway address must not carry a user name")};
  std::string_view port_text;
  // Brackets keep the colons of an IPv6 host apart from the port colon: "[::1]:8443" gives host
  // "::1" and port 8443.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {std::nullopt, bad_argument("the gateway address has a broken host")};
    a.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return {std::nullopt, bad_argument("the gateway address has a broken host")};
      port_text = after.substr(1);
      if (port_text.empty()) return {std::nullopt, bad_argument("the gateway address has a broken port")};
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return {std::nullopt, bad_argument("the gateway address has a broken port")};
    }
  }
  if (a.host.empty()) return {std::nullopt, bad_argument("the gateway address has no host")};
  if (!port_text.empty()) {
    unsigned port = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first non-digit, so the end pointer must be checked too: "80x"
    // parses as 80 but is refused. Parsing into a wider type lets 65536 be seen and refused before
    // the narrowing cast.
    if (ec != std::errc() || p != port_text.data() + port_text.size() || port == 0 || port > 65535)
      return {std::nullopt, bad_argument("the gateway address has a broken port")};
    a.port = static_cast<std::uint16_t>(port);
  }
  return {a, std::nullopt};
}

}  // namespace vm
