/*
 * Reads a gateway's local date, clock time and zone text into a UTC instant with its offset, and
 * prints such an instant back as local text. parse_tws_connection_time checks the parts by hand,
 * has resolve_tws_zone turn the zone text into a zone name, and then lets the time zone database
 * convert the wall time. Unreadable input gives an empty optional, and so do lookups and
 * conversions that throw inside the date library. Formatting needs no zone lookup, because the
 * offset travels with the instant.
 */
#include "chart_feed/tws_time.h"

#include <date/date.h>
#include <date/tz.h>

#include <cctype>
#include <cstdio>
#include <exception>

#include "core/tz_aliases.h"

namespace vm {

namespace {

struct Abbreviation {
  std::string_view name;
  std::string_view zone;
};

// Abbreviations of the United States and Europe that gateways print. Each maps
// to a zone whose rules give the offset the abbreviation stands for whenever it
// is in use. Texts that name different zones around the world (IST, AST) are
// left out: guessing there would shift the time by hours.
constexpr Abbreviation kClientAbbreviations[] = {
    {"EST", "America/New_York"},
    {"EDT", "America/New_York"},
    {"CST", "America/Chicago"},
    {"CDT", "America/Chicago"},
    {"MST", "America/Denver"},
    {"MDT", "America/Denver"},
    {"PST", "America/Los_Angeles"},
    {"PDT", "America/Los_Angeles"},
    {"AKST", "America/Anchorage"},
    {"AKDT", "America/Anchorage"},
    {"HST", "Pacific/Honolulu"},
    {"GMT", "Etc/UTC"},
    {"UTC", "Etc/UTC"},
    {"BST", "Europe/London"},
    {"WET", "Europe/Lisbon"},
    {"WEST", "Europe/Lisbon"},
    {"CET", "Europe/Paris"},
    {"CEST", "Europe/Paris"},
    {"MET", "Europe/Paris"},
    {"MEST", "Europe/Paris"},
    {"EET", "Europe/Athens"},
    {"EEST", "Europe/Athens"},
    {"MSK", "Europe/Moscow"},
};

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks neither characters nor overflow: callers pass text that digits() has accepted, at most
// four characters long.
int num(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

const date::time_zone* find_zone(const std::string& name) {
  try {
    // locate_zone reports an unknown name by throwing; null lets callers treat that as an ordinary
    // outcome.
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::optional<std::string> resolve_tws_zone(std::string_view zone) {
  zone = trim(zone);
  if (zone.empty()) return std::nullopt;
  if (auto alias = lookup_tz_alias(zone)) return alias;
  for (const auto& a : kClientAbbreviations)
    if (a.name == zone) return std::string(a.zone);
  std::string name(zone);
  if (find_zone(name)) return name;
  return std::nullopt;
}

std::optional<TwsConnectionTime> parse_tws_connection_time(std::string_view text) {
  text = trim(text);
  auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view day = text.substr(0, space);
  // The remainder still begins with the blank that was found, and trimming it also removes extra
  // ones. Whatever follows the clock is later taken whole as the zone, inner blanks included.
  std::string_view rest = trim(text.substr(space));
  space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view clock = rest.substr(0, space);
  std::string_view zone_text = trim(rest.substr(space));

  // The exact lengths checked here and on the next line keep the fixed substr and index positions
  // below within bounds.
  if (day.size() != 8 || !digits(day)) return std::nullopt;
  if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
  std::string_view hh = clock.substr(0, 2), mm = clock.substr(3, 2), ss = clock.substr(6, 2);
  if (!digits(hh) || !digits(mm) || !digits(ss)) return std::nullopt;
  int h = num(hh), m = num(mm), s = num(ss);
  // Second 60 is let through for leap seconds and rolls over in the sum below: 23:59:60 becomes
  // 00:00:00 of the next day.
  if (h > 23 || m > 59 || s > 60) return std::nullopt;

  date::year_month_day ymd{date::year{num(day.substr(0, 4))}, date::month{static_cast<unsigned>(num(day.substr(4, 2)))},
                           date::day{static_cast<unsigned>(num(day.substr(6, 2)))}};
  if (!ymd.ok()) return std::nullopt;

  auto zone_name = resolve_tws_zone(zone_text);
  if (!zone_name) return std::nullopt;
  // An alias or abbreviation comes back from resolve_tws_zone without a database check, so the
  // lookup can still fail here.
  const date::time_zone* zone = find_zone(*zone_name);
  if (!zone) return std::nullopt;

  auto local = date::local_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{m} + std::chrono::seconds{s};
  try {
    // A wall time in a spring-forward gap or a fall-back overlap: take the
    // earlier reading rather than refuse a time the gateway really printed.
    auto sys = zone->to_sys(local, date::choose::earliest);
    // Asked with the UTC instant, which has exactly one offset, while a local time in an overlap
    // has two. For 01:30:00 on 20251102 in America/New_York the earlier reading is 05:30 UTC, with
    // offset -14400.
    auto info = zone->get_info(sys);
    TwsConnectionTime t;
    t.utc_seconds = sys.time_since_epoch().count();
    t.offset_seconds = static_cast<std::int32_t>(info.offset.count());
    return t;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string format_connection_time(const TwsConnectionTime& t) {
  using namespace std::chrono;
  // Adding the offset makes the calendar arithmetic below yield local fields, although the type
  // still says system time.
  auto local = sys_seconds{seconds{t.utc_seconds + t.offset_seconds}};
  auto days = date::floor<date::days>(local);
  date::year_month_day ymd{days};
  date::hh_mm_ss<seconds> tod{local - days};

  // Adding 1000000000 and cutting off the leading 1 keeps the zeros in front: 5000000 nanoseconds
  // give "005000000", then "005" after the loop.
  std::string frac = std::to_string(1000000000LL + (t.nanos % 1000000000)).substr(1);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();

  int off = t.offset_seconds;
  char sign = off < 0 ? '-' : '+';
  // The sign is split off first so that no part prints its own minus: -5400 becomes '-' with
  // 01:30:00.
  if (off < 0) off = -off;

  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %d:%02d:%02d.%s %c%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                static_cast<int>(tod.seconds().count()), frac.c_str(), sign, off / 3600, (off / 60) % 60, off % 60);
  return buf;
}

}  // namespace vm
