/*
 * Words a client error according to its kind and decides which kinds end a task.
 */
#include "databento_live/client_error.h"

namespace vm::db {

std::string ClientError::display() const {
  switch (kind) {
    case ClientErrorKind::bad_argument:
      return "bad argument `" + param + "`: " + detail;
    case ClientErrorKind::io:
      return "I/O error: " + detail;
    case ClientErrorKind::internal:
      return "internal error: " + detail;
    case ClientErrorKind::dbn:
      return "DBN error: " + detail;
    case ClientErrorKind::auth_failed:
      return "authentication failed: " + detail;
    case ClientErrorKind::heartbeat_timeout:
      // For the timeout kinds detail has to be a length of time, since it completes the sentence.
      return "heartbeat timeout: no data received for " + detail;
    case ClientErrorKind::connect_timeout:
      return "connect timeout: failed to connect within " + detail;
    case ClientErrorKind::auth_timeout:
      return "auth timeout: authentication did not complete within " + detail;
  }
  // A kind that matches no case is worded as internal, so a sentence comes back for it too.
  return "internal error: " + detail;
}

bool ClientError::ends_task() const {
  // A timeout during authentication counts like a failed login, while connect and heartbeat
  // timeouts return false.
  return kind == ClientErrorKind::bad_argument || kind == ClientErrorKind::auth_failed ||
         kind == ClientErrorKind::auth_timeout;
}

}  // namespace vm::db
