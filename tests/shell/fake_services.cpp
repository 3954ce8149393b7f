// The local fakes for the desktop check: a Databento live gateway that streams
// a trade every 200 ms of the session's second subscription (the chart's, after
// the check's own first one) and, once the grid's roots subscribed, trades of
// theirs too; a second gateway for the picker's profile whose sessions stream a
// trade every 200 ms of their first subscription (the main chart a pick
// booted); a Databento historical API that prices and serves tick days; a TWS
// that answers streaming and ranged minute history (with a hole in the recent
// days for the backfill to repair) and an update server whose manifest offers
// version 99.0.0 for this computer, all on 127.0.0.1. Writes
// {"databentoLivePort", "databentoPickedLivePort", "databentoHistoricalUrl",
// "databentoCaFile", "twsPort", "updaterEndpoint", "updaterCaFile",
// "updateVersion"} to the file named by its argument, then serves until its
// standard input closes (or ten minutes pass: the four runs of the check on a
// slow two-core machine).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chart_feed/tws_fake.h"
#include "databento/http_form.h"
#include "databento_live/dbn_decoder.h"
#include "databento_live/gateway_fake.h"
#include "support/https_fake.h"
#include "support/serve_until_closed.h"
#include "updater/manifest.h"

namespace {

using namespace std::chrono_literals;

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

namespace dbt = vm::db::testing;

// The grid's roots and the prices their trades walk from (near the minutes the
// check stores for them).
struct GridRoot {
  const char* root;
  std::int64_t price_nanos;
};
constexpr GridRoot kGridRoots[] = {
    {"ES", 4500'000000000}, {"NQ", 18000'000000000}, {"YM", 39000'000000000}, {"RTY", 2000'000000000}};
// How long the fakes serve at most (the four runs of the check), and the ES
// trades a gateway session sends (one every 200 ms: five minutes).
constexpr auto kLifetime = 600s;
constexpr int kTrades = 1500;
// The ES trades the chart check needs come before the gateway waits for the grid.
constexpr int kGridAfterTrades = 25;
// The check's own subscription, the chart's and at least two of the grid's (the
// grid's ES may share the chart's contract); the grid's later ones still learn
// their ids from the mappings sent again below.
constexpr std::size_t kGridSubscriptions = 4;

// The quarterly contract of this month or the next, and the one after it, as
// Databento's raw symbols ("ESZ6", "ESH7"): the grid reads one of them.
std::vector<std::string> grid_codes(const std::string& root) {
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  int year = utc.tm_year + 1900;
  int month = ((utc.tm_mon / 3) + 1) * 3;  // 3, 6, 9 or 12
  std::vector<std::string> out;
  for (int k = 0; k < 2; ++k) {
    const char code = "HMUZ"[month / 3 - 1];
    out.push_back(root + code + std::to_string(year % 10));
    month += 3;
    if (month > 12) {
      month -= 12;
      year += 1;
    }
  }
  return out;
}

// Maps every candidate code of the grid's roots to an instrument id of its own (21 on).
void add_grid_mappings(dbt::ConnScript& script) {
  std::uint32_t id = 21;
  for (const auto& r : kGridRoots)
    for (const auto& code : grid_codes(r.root))
      script.steps.push_back(dbt::Step::send(dbt::symbol_mapping_record(2, id++, code)));
}

// One trade for each candidate code of the grid's roots, timed `at` (nanoseconds).
void add_grid_trades(dbt::ConnScript& script, std::uint64_t at, int i) {
  std::uint32_t id = 21;
  for (const auto& r : kGridRoots) {
    const std::int64_t step = r.price_nanos / 20000;
    const std::int64_t price = r.price_nanos + ((i % 40) < 20 ? i % 20 : 20 - i % 20) * step;
    for (std::size_t k = 0; k < grid_codes(r.root).size(); ++k)
      script.steps.push_back(dbt::Step::send(dbt::trade_record(
          {.instrument_id = id++, .ts_event = at, .price = price, .size = 1, .side = i % 2 ? 'A' : 'B'})));
  }
}

// A session of the picker's gateway (the chart a pick booted): a trade every
// 200 ms of its first subscription, from where the historical days end.
dbt::ConnScript booted_chart_script() {
  dbt::ConnScript script;
  script.steps.push_back(dbt::Step::map_subscription(0, 31));
  const std::uint64_t start = now_ns();
  for (int i = 0; i < kTrades; ++i) {
    script.steps.push_back(dbt::Step::send(dbt::trade_record({.instrument_id = 31,
                                                              .ts_event = start + std::uint64_t(i) * 200'000'000,
                                                              .price = 4512250000000 + std::int64_t{i % 40} * 250000000,
                                                              .size = 1,
                                                              .side = i % 2 ? 'A' : 'B'})));
    // Today's replay is over with the first trade: the gateway says so, as it does
    // when a subscription's replay reaches the present.
    if (i == 0)
      script.steps.push_back(dbt::Step::send(dbt::system_record(2, "Finished replay", vm::db::kSystemReplayCompleted)));
    script.steps.push_back(dbt::Step::pause(200ms));
  }
  return script;
}

// --- The Databento historical API --------------------------------------------
// metadata.get_dataset_range ends 10 minutes ago; metadata.get_cost prices a
// window that ends in the last 15 minutes (today's part so far) at nothing and
// earlier ones at $0.04 a day; timeseries.get_range answers CSV: trades every
// 10 s and their minute bars over 30 minutes, from 09:30 New York (17.5 h after
// the trading day's start) of a past day and up to the end of today's part.
// Any other key than the test key is refused as Databento refuses it.

constexpr std::int64_t kMinuteMs = 60'000;

std::string url_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::map<std::string, std::string> form_fields(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos) out[url_decoded(pair.substr(0, eq))] = url_decoded(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return out;
}

// Epoch milliseconds of an ISO time "YYYY-MM-DDTHH:MM:SS[.mmm]Z"; 0 when unreadable.
std::int64_t iso_ms(const std::string& text) {
  std::tm t{};
  int ms = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec, &ms) < 6)
    return 0;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&t)) * 1000 + ms;
}

std::string iso_text(std::int64_t ms) {
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &t);
  return buf;
}

std::int64_t wall_ms() { return static_cast<std::int64_t>(now_ns() / 1'000'000); }

// The CSV of one schema over [from, to): a trade every 10 s walking a few ticks.
std::string day_csv(const std::string& schema, const std::string& symbol, std::int64_t from, std::int64_t to) {
  const double base = symbol.rfind("NQ", 0) == 0 ? 18000.0 : symbol.rfind("ES", 0) == 0 ? 4500.0 : 100.0;
  const bool bars = schema == "ohlcv-1m";
  std::string out = bars ? "ts_event,open,high,low,close,volume\n" : "ts_event,price,size,side\n";
  char line[128];
  double open = 0, high = 0, low = 0, close = 0;
  std::int64_t volume = 0, minute = -1;
  auto flush_bar = [&] {
    if (!bars || minute < 0) return;
    std::snprintf(line, sizeof line, "%lld000000,%.2f,%.2f,%.2f,%.2f,%lld\n", static_cast<long long>(minute), open,
                  high, low, close, static_cast<long long>(volume));
    out += line;
  };
  int i = 0;
  for (std::int64_t t = from; t < to; t += 10'000, ++i) {
    const double price = base + 0.25 * ((i % 24) < 12 ? i % 12 : 12 - i % 12);
    const std::int64_t size = 1 + i % 4;
    if (!bars) {
      std::snprintf(line, sizeof line, "%lld000000,%.2f,%lld,%c\n", static_cast<long long>(t), price,
                    static_cast<long long>(size), i % 2 ? 'A' : 'B');
      out += line;
      continue;
    }
    const std::int64_t m = t - t % kMinuteMs;
    if (m != minute) {
      flush_bar();
      minute = m;
      open = high = low = close = price;
      volume = 0;
    }
    high = std::max(high, price);
    low = std::min(low, price);
    close = price;
    volume += size;
  }
  flush_bar();
  return out;
}

vm::test::FakeReply historical_reply(const vm::test::RecordedRequest& r) {
  vm::test::FakeReply reply;
  if (r.authorization != vm::basic_authorization(dbt::kTestKey)) {
    reply.status = 401;
    reply.body = R"({"detail":"Authentication failed."})";
    return reply;
  }
  const auto q = r.target.find('?');
  const std::string path = r.target.substr(0, q);
  const auto fields = form_fields(r.method == "POST"       ? std::string_view(r.body)
                                  : q == std::string::npos ? std::string_view()
                                                           : std::string_view(r.target).substr(q + 1));
  const auto field = [&](const char* k) {
    auto it = fields.find(k);
    return it == fields.end() ? std::string() : it->second;
  };
  const std::int64_t now = wall_ms();
  const std::int64_t available = now - 10 * kMinuteMs;
  if (path == "/v0/metadata.get_dataset_range") {
    const std::string end = iso_text(available);
    reply.body = nlohmann::json{{"dataset", "GLBX.MDP3"},
                                {"start", "2010-06-06T00:00:00Z"},
                                {"end", end},
                                {"schema",
                                 {{"trades", {{"start", "2010-06-06T00:00:00Z"}, {"end", end}}},
                                  {"ohlcv-1m", {{"start", "2010-06-06T00:00:00Z"}, {"end", end}}}}}}
                     .dump();
    return reply;
  }
  const std::int64_t start = iso_ms(field("start")), end = iso_ms(field("end"));
  if (path == "/v0/metadata.get_cost") {
    const double days = std::ceil(static_cast<double>(std::max<std::int64_t>(0, end - start)) / 86'400'000.0);
    char price[32];
    std::snprintf(price, sizeof price, "%.2f", end > now - 15 * kMinuteMs ? 0.0 : 0.04 * days);
    reply.body = price;
    return reply;
  }
  if (path == "/v0/timeseries.get_range") {
    const std::int64_t to = std::min(end, available);
    // A past day trades from 09:30 New York; today's part up to its end.
    const std::int64_t open = start + 17 * 60 * kMinuteMs + 30 * kMinuteMs;
    const std::int64_t from = end > now - 15 * kMinuteMs ? std::max(start, to - 30 * kMinuteMs) : open;
    reply.body = day_csv(field("schema"), field("symbols"), from, std::min(to, from + 30 * kMinuteMs));
    return reply;
  }
  reply.status = 404;
  reply.body = R"({"detail":"Not found."})";
  return reply;
}

// Half an hour of minute bars from 14:30 UTC of the UTC day holding `day_start_s`.
std::vector<vm::test::FakeBar> half_hour_at(std::int64_t day_start_s, double base) {
  std::vector<vm::test::FakeBar> bars;
  for (int i = 0; i < 30; ++i) {
    const double o = base + 0.25 * (i % 7);
    bars.push_back({std::to_string(day_start_s + 14 * 3600 + 1800 + i * 60), std::to_string(o), std::to_string(o + 1.0),
                    std::to_string(o - 0.75), std::to_string(o + 0.25), "12"});
  }
  return bars;
}

// The gateway's minute history for the chart's IB history check. The chart's own
// request (no end: the recent days, kept up to date) gets half an hour on each of
// the last five weekdays but the third, a hole the backfill's gap repair fills;
// a range request (an end "yyyymmdd-hh:mm:ss", one day) gets half an hour of the
// day it ends on. Daily and other requests get the one bar they always had.
std::vector<vm::test::FakeFields> answer_history(const vm::test::FakeFields& f) {
  using vm::test::FakeBar;
  const std::string& req_id = f.size() > 1 ? f[1] : std::string("0");
  std::size_t at = 0;
  while (at < f.size() && f[at] != "1 min") ++at;
  if (at == f.size() || at == 0)
    return {
        vm::test::fake_historical_data(req_id, {FakeBar{"1704205800", "4750", "4751.5", "4749.75", "4750.25", "12"}})};
  constexpr std::int64_t kDay = 86400;
  const std::string& end = f[at - 1];
  std::vector<FakeBar> bars;
  if (end.empty()) {
    const std::int64_t today = std::time(nullptr) / kDay;
    int weekdays = 0;
    for (std::int64_t d = today - 1; weekdays < 5; --d) {
      const std::int64_t weekday = (d + 4) % 7;  // 1970-01-01 was a Thursday; 0 is Sunday
      if (weekday == 0 || weekday == 6) continue;
      ++weekdays;
      if (weekdays == 3) continue;
      for (auto& b : half_hour_at(d * kDay, 4800.0 + 2.0 * weekdays)) bars.push_back(std::move(b));
    }
  } else if (end.size() >= 8) {
    std::tm tm{};
    tm.tm_year = std::atoi(end.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(end.substr(4, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(end.substr(6, 2).c_str());
    const std::int64_t day = static_cast<std::int64_t>(timegm(&tm));
    bars = half_hour_at(day, 4790.0);
  }
  // Oldest first, as the gateway sends them.
  std::sort(bars.begin(), bars.end(),
            [](const FakeBar& a, const FakeBar& b) { return std::stoll(a.date) < std::stoll(b.date); });
  return {vm::test::fake_historical_data(req_id, bars)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fake_services <ports file>\n";
    return 2;
  }
  dbt::ConnScript script;
  script.steps.push_back(dbt::Step::map_subscription(0, 12));
  script.steps.push_back(dbt::Step::map_subscription(1, 11));
  const std::uint64_t start = now_ns();
  // Five minutes of trades, a tick apart, walking 4512.25 to 4662.00 and again.
  for (int i = 0; i < kTrades; ++i) {
    script.steps.push_back(
        dbt::Step::send(dbt::trade_record({.instrument_id = 11,
                                           .ts_event = start + std::uint64_t(i) * 1000000,
                                           .price = 4512250000000 + std::int64_t{i % 600} * 250000000,
                                           .size = 1,
                                           .side = 'B'})));
    script.steps.push_back(dbt::Step::pause(200ms));
    if (i == kGridAfterTrades) script.steps.push_back(dbt::Step::await_subscriptions(kGridSubscriptions));
    if (i >= kGridAfterTrades) {
      // Mapped again now and then: a subscription made later still learns its id.
      if ((i - kGridAfterTrades) % 10 == 0) add_grid_mappings(script);
      add_grid_trades(script, start + std::uint64_t(i) * 200'000'000, i);
    }
  }
  dbt::GatewayFake gateway({script}, dbt::kTestKey, kLifetime);
  // Its own gateway: the walk's sessions (the connect screen's, the chart's) are
  // counted apart and never take this script.
  dbt::GatewayFake picked_gateway({booted_chart_script()}, dbt::kTestKey, kLifetime);
  vm::test::HttpsFake historical(historical_reply, kLifetime);
  vm::test::TwsFakeOptions options;
  options.lifetime = kLifetime;
  vm::test::TwsFake tws(options);
  tws.answer("20", answer_history);
  // The check only reads the offer; nothing is downloaded, so the file's
  // address answers 404 and its signature is a placeholder.
  const std::string update_version = "99.0.0";
  std::atomic<std::uint16_t> update_port = 0;
  vm::test::HttpsFake updates(
      [&](const vm::test::RecordedRequest& r) {
        vm::test::FakeReply reply;
        if (r.target != "/updates/latest.json") {
          reply.status = 404;
          return reply;
        }
        nlohmann::json m = {{"version", update_version},
                            {"notes", "Charts open faster.\nThe value area follows the session's own hours."},
                            {"pub_date", "2026-10-05T12:00:00Z"}};
        m["platforms"][vm::current_platform_key()] = {
            {"url", "https://127.0.0.1:" + std::to_string(update_port.load()) + "/download/vellamont"},
            {"signature", "bm90IGEgc2lnbmF0dXJl"}};
        reply.body = m.dump();
        return reply;
      },
      kLifetime);
  update_port = updates.port();
  {
    std::ofstream out(argv[1]);
    out << nlohmann::json{{"databentoLivePort", gateway.port()},
                          {"databentoPickedLivePort", picked_gateway.port()},
                          {"databentoHistoricalUrl", historical.base_url()},
                          {"databentoCaFile", historical.ca_file().string()},
                          {"twsPort", tws.port()},
                          {"updaterEndpoint", updates.base_url() + "/updates/latest.json"},
                          {"updaterCaFile", updates.ca_file().string()},
                          {"updateVersion", update_version}}
               .dump()
        << "\n";
  }
  vm::test::serve_until_input_closes(kLifetime);
}
