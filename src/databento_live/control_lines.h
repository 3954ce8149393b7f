#pragma once
// The gateway's text control lines: key=value fields joined by '|', each line
// ending in '\n'. Used for the greeting, authentication, subscriptions and the
// start of the session; everything after the start is binary DBN.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "databento_live/client_error.h"

namespace vm::db {

using ControlFields = std::vector<std::pair<std::string, std::string>>;

// Splits one line (without its '\n'; a trailing '\r' is dropped) into fields.
// A field without '=' is kept with an empty value.
ControlFields parse_control_line(std::string_view line);
std::optional<std::string> control_value(const ControlFields& fields, std::string_view key);

// True when `text` holds ',', '|', '=', CR or LF: characters that would split a
// symbol list, a field or a whole line of the control protocol.
bool holds_control_separator(std::string_view text);

// Signed 128-bit nanoseconds since the Unix epoch (replay starts can reach the
// year -9999, beyond 64 bits).
using EpochNanos = __int128;
std::string to_decimal(EpochNanos v);

std::string auth_line(std::string_view challenge, std::string_view key, std::string_view dataset,
                      std::uint64_t heartbeat_secs);
// Live trades of one raw symbol; with `start` the gateway replays from there first.
std::string subscription_line(std::string_view symbol, std::optional<EpochNanos> start);
std::string start_session_line();

// The authentication exchange, fed one control line at a time.
class AuthExchange {
 public:
  struct Step {
    enum class Kind { need_line, send, done, failed } kind = Kind::need_line;
    std::string text;        // for send: the line to write
    std::string session_id;  // for done
    ClientError error;       // for failed
  };

  AuthExchange(std::string_view key, std::string dataset, std::uint64_t heartbeat_secs)
      : key_(key), dataset_(std::move(dataset)), heartbeat_secs_(heartbeat_secs) {}

  Step on_line(std::string_view line);
  bool finished() const { return state_ == State::finished; }

 private:
  enum class State { greeting, reply, finished };
  std::string_view key_;
  std::string dataset_;
  std::uint64_t heartbeat_secs_;
  State state_ = State::greeting;
};

}  // namespace vm::db
