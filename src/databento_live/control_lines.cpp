/*
 * Builds and reads the gateway's text lines and drives the login. Each received line is split into
 * fields and handed to a small state machine, which answers the challenge with an auth line and
 * then judges the reply. The builders insert their values unescaped, so callers must first refuse
 * text that holds separators.
 */
#include "databento_live/control_lines.h"

#include <algorithm>

#include "databento_live/cram.h"

namespace vm::db {

// Each field is split at its first '=', so "a=1|b=x=y" gives a with "1" and b with "x=y". A '|' at
// the very end adds no empty field, but "a||b" keeps one in the middle.
ControlFields parse_control_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ControlFields fields;
  while (!line.empty()) {
    auto bar = line.find('|');
    std::string_view field = line.substr(0, bar);
    auto eq = field.find('=');
    if (eq == std::string_view::npos)
      fields.emplace_back(std::string(field), std::string());
    else
      fields.emplace_back(std::string(field.substr(0, eq)), std::string(field.substr(eq + 1)));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return fields;
}

// With a repeated key the first field wins. A key present without a value gives an empty string,
// not none.
std::optional<std::string> control_value(const ControlFields& fields, std::string_view key) {
  for (const auto& [k, v] : fields)
    if (k == key) return v;
  return std::nullopt;
}

bool holds_control_separator(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == ',' || c == '|' || c == '=' || c == '\r' || c == '\n'; });
}

std::string to_decimal(EpochNanos v) {
  if (v == 0) return "0";
  bool negative = v < 0;
  // Work on the negative side so the smallest value does not overflow.
  std::string digits;
  // The remainder of a number at or below zero is never positive, so negating it gives the digit.
  // For -120 the loop collects "0", "2", "1", then the sign is added and the reversal yields
  // "-120".
  EpochNanos n = negative ? v : -v;
  while (n != 0) {
    int d = static_cast<int>(-(n % 10));
    digits.push_back(static_cast<char>('0' + d));
    n /= 10;
  }
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string auth_line(std::string_view challenge, std::string_view key, std::string_view dataset,
                      std::uint64_t heartbeat_secs) {
  std::string line = "auth=" + cram_response(challenge, key);
  line += "|dataset=";
  line += dataset;
  line += "|encoding=dbn|ts_out=0";
  // Zero leaves the field out altogether.
  if (heartbeat_secs > 0) line += "|heartbeat_interval_s=" + std::to_string(heartbeat_secs);
  line += '\n';
  return line;
}

std::string subscription_line(std::string_view symbol, std::optional<EpochNanos> start) {
  std::string line = "schema=trades|stype_in=raw_symbol|symbols=";
  line += symbol;
  // Tests for presence, not for a non-zero value: a start of 0 is sent as "start=0".
  if (start) line += "|start=" + to_decimal(*start);
  line += '\n';
  return line;
}

std::string start_session_line() { return "start_session=1\n"; }

// Moves from greeting to reply to finished and never back. A default Step means "need another
// line", which is also the answer once finished, so callers should stop at done or failed.
AuthExchange::Step AuthExchange::on_line(std::string_view line) {
  using Kind = Step::Kind;
  auto fields = parse_control_line(line);
  switch (state_) {
    case State::greeting: {
      // The gateway first names its version ("lsg_version=..."), then sends the
      // challenge; anything before the challenge is only informative.
      auto cram = control_value(fields, "cram");
      if (!cram) return {};
      state_ = State::reply;
      Step s;
      s.kind = Kind::send;
      s.text = auth_line(*cram, key_, dataset_, heartbeat_secs_);
      return s;
    }
    case State::reply: {
      auto success = control_value(fields, "success");
      if (!success) {
        // An empty line is skipped, while any other line without "success" ends the exchange.
        if (fields.empty()) return {};  // blank line
        state_ = State::finished;
        Step s;
        s.kind = Kind::failed;
        s.error = client_error(ClientErrorKind::internal, "the gateway answered the authentication without a result");
        return s;
      }
      state_ = State::finished;
      Step s;
      // Only the exact text "1" counts as success. A missing session id is passed on as empty and
      // does not fail the login.
      if (*success == "1") {
        s.kind = Kind::done;
        s.session_id = control_value(fields, "session_id").value_or("");
        return s;
      }
      s.kind = Kind::failed;
      auto why = control_value(fields, "error");
      s.error = client_error(ClientErrorKind::auth_failed,
                             why && !why->empty() ? *why : std::string("the gateway gave no reason"));
      return s;
    }
    case State::finished:
      break;
  }
  return {};
}

}  // namespace vm::db
