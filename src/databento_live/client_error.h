#pragma once
// Failures of the live gateway client. Each kind has its own display text, and
// three of them mean that retrying cannot help (the session task ends).

#include <string>

namespace vm::db {

enum class ClientErrorKind {
  bad_argument,
  io,
  internal,
  dbn,
  auth_failed,
  heartbeat_timeout,
  connect_timeout,
  auth_timeout,
};

struct ClientError {
  ClientErrorKind kind = ClientErrorKind::internal;
  // For bad_argument the parameter's name; unused otherwise.
  std::string param;
  // The detail that fills the kind's text (for the time-outs the limit, e.g. "10s").
  std::string detail;

  std::string display() const;
  bool ends_task() const;
  bool operator==(const ClientError&) const = default;
};

inline ClientError client_error(ClientErrorKind kind, std::string detail) {
  return ClientError{kind, {}, std::move(detail)};
}
inline ClientError bad_argument(std::string param, std::string detail) {
  return ClientError{ClientErrorKind::bad_argument, std::move(param), std::move(detail)};
}

}  // namespace vm::db
