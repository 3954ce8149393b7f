#pragma once
// The long-running task of a Rithmic live session: connect the ticker plant,
// log in, subscribe every entry of the session's list, route trades and
// flush them as `vm-rth-trades` batches; reconnect with a back-off; end on a
// refused login or configuration, a forced logout or a stop.
//
// The task reaches the plant only through RthTickerConnector / RthTickerLink,
// so the whole state machine runs against an in-memory client in tests; the
// real connector wraps the R|Protocol client.

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/result.h"
#include "rithmic_live/feed_logic.h"
#include "rithmic_live/rprotocol_client.h"
#include "rithmic_live/state.h"
#include "rithmic_live/stored_login.h"
#include "runtime/clock.h"

namespace vm {

// One ticker-plant connection with its message stream (opened before the login).
class RthTickerLink {
 public:
  virtual ~RthTickerLink() = default;
  virtual boost::asio::awaitable<RthPlant::Reply> login() = 0;
  virtual boost::asio::awaitable<RthPlant::Reply> logout() = 0;
  virtual boost::asio::awaitable<RthPlant::Reply> subscribe(std::string symbol, std::string exchange) = 0;
  virtual boost::asio::awaitable<RpStream::Item> next() = 0;
  virtual void close() = 0;
  // The client handle that `RthShared::ticker` carries for the commands (null
  // for a client that has none).
  virtual std::shared_ptr<RthPlant> handle() = 0;
};

class RthTickerConnector {
 public:
  virtual ~RthTickerConnector() = default;
  virtual boost::asio::awaitable<RpResult<std::shared_ptr<RthTickerLink>>> connect(RthClientConfig config) = 0;
};

// The R|Protocol client behind the connector.
std::shared_ptr<RthTickerConnector> rth_client_connector(RpTransport transport);

// What the task uses of the world besides the plant; tests replace each part.
struct RthTaskHooks {
  std::shared_ptr<RthTickerConnector> connector;  // null: the R|Protocol client
  // The back-off sleep; null: a real (abortable) timer.
  std::function<boost::asio::awaitable<void>(Duration)> sleep;
  // Wall and monotonic time; null: the system clocks.
  std::shared_ptr<Clock> clock;
  // Saves the login after its first acceptance; null: the saved-login file.
  std::function<Status(const StoredLogin&)> save;
};

// The text that a forced logout leaves in `lastError`.
inline constexpr std::string_view kRthForcedLogoutText =
    "Your Rithmic login opened a data session somewhere else, so Rithmic ended this one. Rithmic allows one "
    "data session per login unless your broker raises it. Close the other session, then press Connect.";

struct RthTaskInputs {
  AppHandle* app = nullptr;  // events; the saved-login place
  const ManagedStates* states = nullptr;
  RthLogin login;
  std::shared_ptr<RthShared> shared;
  std::optional<StoredLogin> save;
  RthLimits limits;
  RthTaskHooks hooks;
};

boost::asio::awaitable<void> rth_live_session_task(RthTaskInputs in);

// One subscribe pass over the entries that are neither subscribed nor
// refused; an error text means the connection must be given up.
boost::asio::awaitable<std::optional<std::string>> rth_live_subscribe_symbol(RthTickerLink& link, RthShared& shared,
                                                                             Duration limit);

}  // namespace vm
