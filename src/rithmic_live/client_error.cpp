#include "rithmic_live/client_error.h"

namespace vm {

std::string RthClientError::rejection_detail() const {
  std::string out;
  if (code && !code->empty()) out = "[" + *code + "]";
  if (!detail.empty()) {
    if (!out.empty()) out += " ";
    out += detail;
  }
  return out;
}

std::string RthClientError::text() const {
  switch (kind) {
    case RthErrorKind::connection_failed:
      return "connection failed: " + detail;
    case RthErrorKind::connection_closed:
      return "connection closed";
    case RthErrorKind::send_failed:
      return "WebSocket send failed or timed out";
    case RthErrorKind::empty_response:
      return "empty response";
    case RthErrorKind::request_timed_out:
      return "request timed out";
    case RthErrorKind::request_rejected: {
      std::string d = rejection_detail();
      return d.empty() ? "request rejected" : "request rejected: " + d;
    }
    case RthErrorKind::protocol_error:
      return "protocol error: " + detail;
    case RthErrorKind::invalid_argument:
      return "invalid argument: " + detail;
    case RthErrorKind::no_trade_route:
      return "no trade route for exchange " + detail;
    case RthErrorKind::heartbeat_timeout:
      return "heartbeat timeout";
    case RthErrorKind::forced_logout:
      return "forced logout: " + detail;
  }
  return detail;
}

bool RthClientError::is_reconnect_kind() const {
  switch (kind) {
    case RthErrorKind::connection_failed:
    case RthErrorKind::connection_closed:
    case RthErrorKind::send_failed:
    case RthErrorKind::heartbeat_timeout:
    case RthErrorKind::forced_logout:
      return true;
    default:
      return false;
  }
}

std::string reply_detail(const std::vector<std::string>& rp_code, const RthClientError& error) {
  if (rp_code.size() >= 2) return rp_code[1];
  return error.text();
}

std::string login_rejected_text(const RthClientError& error) {
  if (error.kind == RthErrorKind::request_rejected) {
    std::string d = error.rejection_detail();
    return d.empty() ? std::string("Rithmic rejected the login.") : "Rithmic rejected the login: " + d;
  }
  return "Rithmic rejected the login: " + error.text();
}

}  // namespace vm
