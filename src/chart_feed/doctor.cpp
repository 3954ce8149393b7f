/*
 * Probes the given ports one after another and reports what each one answered. A port that accepts
 * TCP also gets an API handshake, until one succeeds; that client then fetches a day of minute
 * bars if a symbol, an exchange and a readable month were given. The run opens its own connection
 * and uses no shared feed state. Failures become fields of the report rather than ending the run,
 * and to_json leaves out whatever was not tried.
 */
#include "chart_feed/doctor.h"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "chart_feed/contracts.h"
#include "chart_feed/ib_requests.h"
#include "chart_feed/tws_client.h"
#include "core/unicode_text.h"
#include "runtime/deadline.h"
#include "runtime/task.h"

namespace vm {

namespace asio = boost::asio;

namespace {

// Carries over only the TCP outcome; the handshake field stays unset until one is attempted.
IbPortProbe probe_row(std::uint16_t port, const TcpProbeOutcome& tcp) {
  IbPortProbe row;
  row.port = port;
  row.tcp = tcp.tcp;
  row.raw = tcp.raw;
  return row;
}

}  // namespace

// Optional values are left out rather than written as null, so a missing "handshake" means that
// none was tried on that port.
nlohmann::ordered_json to_json(const IbDoctorReport& r) {
  using oj = nlohmann::ordered_json;
  oj j = oj::object();
  oj ports = oj::array();
  for (const auto& p : r.ports) {
    oj row = oj::object();
    row["port"] = p.port;
    row["tcp"] = p.tcp;
    if (p.handshake) row["handshake"] = *p.handshake;
    if (p.raw) row["raw"] = *p.raw;
    ports.push_back(std::move(row));
  }
  j["ports"] = std::move(ports);
  // A missing "barCheck" means the check did not run, which differs from one present with "ok"
  // false.
  if (r.bar_check) {
    oj check = oj::object();
    check["ok"] = r.bar_check->ok;
    if (r.bar_check->raw) check["raw"] = *r.bar_check->raw;
    j["barCheck"] = std::move(check);
  }
  j["os"] = r.os;
  if (r.local_address) j["localAddress"] = *r.local_address;
  return j;
}

// The preprocessor picks both names, so the text describes the target of the build, e.g. "linux
// (x86_64)", not the machine it happens to run on.
std::string build_platform_text() {
#if defined(_WIN32)
  const char* os = "windows";
#elif defined(__APPLE__)
  const char* os = "macos";
#elif defined(__linux__)
  const char* os = "linux";
#elif defined(__FreeBSD__)
  const char* os = "freebsd";
#else
  const char* os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const char* arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const char* arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  const char* arch = "x86";
#elif defined(__arm__) || defined(_M_ARM)
  const char* arch = "arm";
#else
  const char* arch = "unknown";
#endif
  return std::string(os) + " (" + arch + ")";
}

asio::awaitable<Result<std::vector<Bar>>> ib_history_probe(std::shared_ptr<TwsClient> client, std::string symbol,
                                                           std::string exchange, std::uint16_t year,
                                                           std::uint8_t month) {
  TwsHistoryParams params;
  params.contract = ib_futures_contract_for_month(std::move(symbol), std::move(exchange), year, month);
  params.end = "";  // the history ends now
  params.duration = "1 D";
  params.bar_size = "1 min";
  params.what_to_show = "TRADES";
  params.use_rth = false;
  // Epoch times parse to date-times. Rows with a date alone would all be dropped by the intraday
  // conversion below.
  params.format_date = kTwsDateEpoch;
  params.keep_up_to_date = false;
  auto rows = co_await fetch_history(std::move(client), std::move(params));
  if (!rows) co_return std::move(rows).take_error();
  // An empty list is a valid result here; the caller decides what it means.
  co_return ib_intraday_bars_to_bars(*rows);
}

asio::awaitable<IbDoctorReport> ib_doctor_run(IbDoctorArgs args, IbLimits limits) {
  auto ex = co_await asio::this_coro::executor;
  IbDoctorReport report;
  report.ports.reserve(args.ports.size());
  // The client of the first handshake that completed; it serves the bar check
  // and is dropped (its connection closed) before the answer.
  std::shared_ptr<TwsClient> client;

  // Ports are handled in turn, so rows keep the order of the arguments and the time limits add up
  // over the list.
  for (const std::uint16_t port : args.ports) {
    const TcpProbeOutcome tcp = co_await tcp_probe(args.host, port, limits.doctor_tcp);
    // The first probe that learned a local address sets it; later ones do not overwrite it.
    if (!report.local_address) report.local_address = tcp.local_address;
    IbPortProbe row = probe_row(port, tcp);

    // Once a client exists, the remaining ports get the TCP probe only and their rows carry no
    // handshake result.
    if (tcp.tcp == "accepted" && !client) {
      // Run as a task of its own so that it can be aborted when the limit passes.
      auto shake = spawn_task(ex, TwsClient::connect(args.host, port, args.client_id));
      auto waited = co_await with_timeout(limits.doctor_handshake, shake.wait());
      if (waited.timed_out()) {
        // Abandoned: the attempt unwinds and closes its socket. Should it have
        // finished in the same instant, its client dies with the task handle.
        shake.abort();
        row.handshake = "timeout";
      } else {
        auto& outcome = waited.value();
        // Three things must hold: the task ran to its end, it left a result, and that result is a
        // client rather than an error.
        if (outcome.returned() && outcome.value && outcome.value->ok()) {
          client = std::move(**outcome.value);
          row.handshake = "ok";
        } else {
          row.handshake = "failed";
          // A task that ended without a result has only its own error text, which may be empty;
          // otherwise the connect call's error is reported.
          if (!outcome.returned() || !outcome.value)
            row.raw = outcome.error.empty() ? std::string("The connection attempt ended.") : outcome.error;
          else
            row.raw = outcome.value->error();
        }
      }
    }
    // Reached on every path, so each port asked for gets exactly one row, repeats included.
    report.ports.push_back(std::move(row));
  }

  // All three values are needed to name a contract; lacking one, or a client, the report has no
  // bar check.
  if (client && args.symbol && args.exchange && args.contract_month) {
    // A month that does not parse only skips the check.
    if (auto month = parse_contract_month(trim_space(*args.contract_month)); month.ok()) {
      std::string symbol = trim_upper(*args.symbol);
      std::string exchange = trim_upper(*args.exchange);
      // Abandoned when the limit passes: dropping the request cancels it.
      auto bars = co_await with_timeout(
          limits.doctor_bar_check,
          ib_history_probe(client, std::move(symbol), std::move(exchange), month->year, month->month));
      IbBarCheck check;
      if (bars.timed_out()) {
        check.raw = kDoctorTimedOut;
      } else if (!bars.value()) {
        check.raw = bars.value().error();
      } else if (bars.value()->empty()) {
        // A reply without bars counts as a failed check, told apart from an error by its own text.
        check.raw = kDoctorNoBars;
      } else {
        check.ok = true;
      }
      report.bar_check = std::move(check);
    }
  }

  report.os = build_platform_text();
  client.reset();  // closes the doctor's API connection
  co_return report;
}

}  // namespace vm
