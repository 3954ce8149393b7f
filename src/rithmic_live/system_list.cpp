/*
 * Asks a gateway which systems it serves, over a connection opened for that one question. The
 * address is settled first, then a configuration is built, a ticker plant connected, the question
 * put and the connection closed. Connecting and asking have separate time limits, and the failures
 * checked here come back as error text in the Result.
 */
#include "rithmic_live/system_list.h"

#include "core/echo.h"
#include "core/unicode_text.h"
#include "rithmic_live/feed_logic.h"
#include "rithmic_live/history_plant.h"
#include "rithmic_live/login.h"
#include "rithmic_live/rprotocol_client.h"
#include "runtime/deadline.h"

namespace vm {

namespace asio = boost::asio;

nlohmann::ordered_json to_ordered_json(const RthSystemList& l) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["systems"] = l.systems;
  nlohmann::ordered_json flags = nlohmann::ordered_json::array();
  for (bool b : l.aggregated) flags.push_back(b);
  j["aggregated"] = std::move(flags);
  return j;
}

Result<std::string> rth_system_list_address(const std::optional<std::string>& url, std::string_view default_url) {
  std::string address = url ? trim_space(*url) : std::string();
  if (address.empty()) return std::string(default_url);
  if (address.size() < 6 || address.compare(0, 6, "wss://") != 0)
    return fail("The Rithmic gateway address must start with wss://.");
  return address;
}

asio::awaitable<Result<RthSystemList>> rth_fetch_system_list(const AppHandle* app, std::optional<std::string> url,
                                                             RthLimits limits) {
  const std::string fallback = app ? rth_default_gateway(*app) : std::string(kRthDefaultGateway);
  auto address = rth_system_list_address(url, fallback);
  if (!address) co_return std::move(address).take_error();

  // No login is made: the login only has to satisfy the configuration, and
  // the password placeholder is never sent.
  auto config = rth_build_config(RthLogin{"-", "-", "Rithmic Test", *address});
  if (!config) co_return std::move(config).take_error();

  const RpTransport transport = rth_transport(app, limits);
  // Two layers come back: the outer one tells whether the limit passed, the inner one whether
  // connecting worked. The time-out must be ruled out first, because value() has nothing to give
  // after one.
  auto connected = co_await with_timeout(limits.connect, RthPlant::connect(*config, rp::InfraType::ticker, transport));
  if (connected.timed_out()) co_return fail("Connecting to " + echo(*address) + " timed out.");
  if (!connected.value().ok()) co_return fail(connected.value().error().text());
  std::shared_ptr<RthPlant> plant = connected.value().value();

  auto reply = co_await with_timeout(limits.system_list, plant->system_info());
  // Closing before the reply is examined means that each return below leaves the connection
  // closed.
  plant->close();
  if (reply.timed_out()) co_return fail("Rithmic did not answer the system list in time.");
  if (!reply.value().ok()) co_return fail(reply.value().error().text());
  const rp::Message& m = reply.value().value();
  if (m.error) co_return fail("Rithmic: " + reply_detail(m.rp_code, *m.error));
  const auto* info = m.as<rp::SystemInfo>();
  if (!info) co_return fail("Rithmic answered the system list with an unexpected message.");
  co_return RthSystemList{info->system_name, info->has_aggregated_quotes};
}

}  // namespace vm
