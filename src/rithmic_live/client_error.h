#pragma once
// Errors of the R|Protocol client as the feed sees them: a kind, and the text
// the client renders for it. Five kinds mean the connection is no longer
// usable (the "reconnect" kinds); the feed gives such a connection up.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

enum class RthErrorKind {
  connection_failed,  // "connection failed: {detail}"      reconnect
  connection_closed,  // "connection closed"                 reconnect
  send_failed,        // "WebSocket send failed or timed out" reconnect
  empty_response,     // "empty response"
  request_timed_out,  // "request timed out"
  request_rejected,   // "request rejected" / "request rejected: {rejection detail}"
  protocol_error,     // "protocol error: {detail}"
  invalid_argument,   // "invalid argument: {detail}"
  no_trade_route,     // "no trade route for exchange {detail}"
  heartbeat_timeout,  // "heartbeat timeout"                 reconnect
  forced_logout,      // "forced logout: {detail}"           reconnect
};

struct RthClientError {
  RthErrorKind kind = RthErrorKind::protocol_error;
  // The detail of the kinds that carry one; for request_rejected the text part.
  std::string detail;
  // request_rejected only: Rithmic's response code, when the rejection had one.
  std::optional<std::string> code;

  // The client's text for the error.
  std::string text() const;
  bool is_reconnect_kind() const;
  // request_rejected: "[code] text", "[code]", "text" or "" from the parts present.
  std::string rejection_detail() const;
};

// What a reply that carries an error says: the second `rp_code` entry when
// there are at least two, otherwise the error's text.
std::string reply_detail(const std::vector<std::string>& rp_code, const RthClientError& error);

// The text for a login refused by the client: for a rejection its detail
// ("Rithmic rejected the login: {}" or "Rithmic rejected the login."), for
// any other kind "Rithmic rejected the login: {}" with the error's text.
std::string login_rejected_text(const RthClientError& error);

}  // namespace vm
