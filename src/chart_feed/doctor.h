#pragma once
// The connection doctor (`ib_doctor_check`): for a host and a list of ports,
// whether a plain TCP connection is accepted, whether the API handshake
// completes, and whether one small history request gives bars. It works on
// connections of its own and leaves the application's shared client alone;
// every connection it opens is closed before it answers.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "chart_feed/command_args.h"
#include "chart_feed/limits.h"
#include "chart_feed/tcp_probe.h"
#include "core/bar.h"
#include "core/result.h"

namespace vm {

class TwsClient;

inline constexpr const char* kDoctorNoBars = "IB returned no bars for the request.";
inline constexpr const char* kDoctorTimedOut = "The data request timed out.";

struct IbPortProbe {
  std::uint16_t port = 0;
  std::string tcp;                       // "accepted", "refused", "timeout" or "error"
  std::optional<std::string> handshake;  // "ok", "timeout" or "failed", when tried
  std::optional<std::string> raw;        // the text of a TCP error or a failed handshake
};

struct IbBarCheck {
  bool ok = false;
  std::optional<std::string> raw;  // why not, when not ok
};

struct IbDoctorReport {
  std::vector<IbPortProbe> ports;
  std::optional<IbBarCheck> bar_check;
  std::string os;
  std::optional<std::string> local_address;
};

// {ports, barCheck?, os, localAddress?}; rows {port, tcp, handshake?, raw?};
// the bar check {ok, raw?}. Absent values are left out.
nlohmann::ordered_json to_json(const IbDoctorReport& r);

// "{os} ({architecture})" of this build, e.g. "windows (x86_64)", "linux (x86_64)".
std::string build_platform_text();

// The bar check's request: one day of one-minute TRADES bars of the dated
// contract, all hours, ending now. The converted bars, or the client's error.
boost::asio::awaitable<Result<std::vector<Bar>>> ib_history_probe(std::shared_ptr<TwsClient> client, std::string symbol,
                                                                  std::string exchange, std::uint16_t year,
                                                                  std::uint8_t month);

// The whole check with the given limits.
boost::asio::awaitable<IbDoctorReport> ib_doctor_run(IbDoctorArgs args, IbLimits limits);

}  // namespace vm
