/*
 * Turns the answer's bytes into bars. LineSplitter holds the only lasting state, the bytes not yet
 * handed out; read_history_line then sorts each line into skip, bar, end or fail, using the strict
 * date and decimal readers. A data line that does not parse is skipped, while invalid UTF-8 or a
 * reported error fails the request.
 */
#include "iqfeed/history_lines.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/unicode_text.h"
#include "core/utf8.h"

namespace vm {

namespace {

// Keeps empty fields so that positions stay fixed: "a,,b" gives three fields and an empty text
// gives one. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_commas(std::string_view s) {
  std::vector<std::string_view> fields;
  for (;;) {
    auto comma = s.find(',');
    fields.push_back(s.substr(0, comma));
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return fields;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Lowers only `a`, and only ASCII letters, so `b` must be passed in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Reads `width_min`..`width_max` digits at `pos` into `value`.
bool read_number(std::string_view s, std::size_t& pos, std::size_t width_min, std::size_t width_max, int& value) {
  std::size_t n = 0;
  value = 0;
  // Stopping at width_max leaves further digits for the next check to refuse; the widest read here
  // is four digits, so the int cannot overflow. `pos` moves even when the answer is false.
  while (pos < s.size() && n < width_max && is_digit(s[pos])) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n >= width_min;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that the leap day falls at the end: January and February belong to
  // the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: January of year 0
  // becomes y = -1, era -1, year 399 of that era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, era 4 gives 584388 and doe is 135080,
  // together 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(int y, int m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month indexes the table directly and must already be known to lie in 1 to 12.
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

// An empty line comes back as an empty string; nullopt means that no complete line is waiting.
// Handed-out bytes are erased only then, so a block of many lines is moved once, not once per
// line.
std::optional<std::string> LineSplitter::next() {
  auto lf = pending_.find('\n', start_);
  if (lf == std::string::npos) {
    // Keep the buffer small: drop what has been handed out already.
    pending_.erase(0, start_);
    start_ = 0;
    return std::nullopt;
  }
  std::size_t end = lf;
  // The comparison with start_ keeps an empty line from looking at a byte before its own start.
  if (end > start_ && pending_[end - 1] == '\r') --end;
  std::string line = pending_.substr(start_, end - start_);
  start_ = lf + 1;
  return line;
}

// Call it once next() has answered nullopt; before that it would return all waiting lines as one.
// A trailing carriage return is kept.
std::optional<std::string> LineSplitter::rest() {
  if (start_ >= pending_.size()) return std::nullopt;
  std::string line = pending_.substr(start_);
  pending_.clear();
  start_ = 0;
  return line;
}

std::optional<double> parse_decimal(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  // The sign is taken off by hand because from_chars refuses a leading "+". A second sign, as in
  // "+-1", then fails for lack of digits.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_ignoring_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [ "." digits ] or "." digits, then [ e|E [sign] digits ]
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  // Refuses an empty text, "." and "e5", while "5." and ".5" pass.
  if (int_digits + frac_digits == 0) return std::nullopt;
  std::size_t mantissa_end = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    // from_chars would read "1e" as 1 and stop at the "e", so an exponent without digits is
    // refused here.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, by the decimal
    // magnitude of the text.
    std::int64_t magnitude = 0;
    // Finds the first nonzero digit; if there is none before the exponent, the value is zero
    // whatever the exponent says.
    std::size_t first = s.find_first_not_of("0.");
    if (first == std::string_view::npos || first >= mantissa_end) {
      value = 0;
    } else {
      std::size_t dot = s.substr(0, mantissa_end).find('.');
      if (dot == std::string_view::npos) dot = mantissa_end;
      // Counts the digits from the first nonzero one to the point, or minus the zeros after the
      // point. "123e400" gives 3 + 400 = 403, so infinity; "0.001e-400" gives -2 - 400 = -402, so
      // zero.
      magnitude = first < dot ? static_cast<std::int64_t>(dot - first) : -static_cast<std::int64_t>(first - dot - 1);
      if (mantissa_end < s.size()) {
        std::string_view exp = s.substr(mantissa_end + 1);
        bool exp_negative = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
        std::int64_t e = 0;
        // The cap keeps an exponent of any length from overflowing the integer.
        for (char c : exp) e = std::min<std::int64_t>(e * 10 + (c - '0'), 1'000'000'000);
        magnitude += exp_negative ? -e : e;
      }
      value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> parse_utc_datetime_ms(std::string_view s) {
  std::size_t pos = 0;
  int year, month, day, hour, minute, second;
  // The chain runs left to right, each step moving `pos`. Only the year has a fixed width, so
  // "2024-1-2 9:31:00" is read too; the last test refuses trailing text.
  if (!read_number(s, pos, 4, 4, year) || !expect(s, pos, '-') || !read_number(s, pos, 1, 2, month) ||
      !expect(s, pos, '-') || !read_number(s, pos, 1, 2, day) || !expect(s, pos, ' ') ||
      !read_number(s, pos, 1, 2, hour) || !expect(s, pos, ':') || !read_number(s, pos, 1, 2, minute) ||
      !expect(s, pos, ':') || !read_number(s, pos, 1, 2, second) || pos != s.size())
    return std::nullopt;
  // The month is tested before days_in_month uses it as an index. No sign is ever read, so the
  // time parts need only upper bounds.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // 1970-01-02 00:01:02 gives (1 * 24 * 60 + 1) * 60000 + 2000 = 86462000.
  return ((days * 24 + hour) * 60 + minute) * 60'000 + static_cast<std::int64_t>(second) * 1000;
}

HistoryLine read_history_line(std::string_view raw) {
  HistoryLine out;
  // Comes first because the error texts below quote the line as it is.
  if (!is_valid_utf8(raw)) {
    out.kind = HistoryLine::Kind::fail;
    out.error = "IQFeed sent a line that is not valid UTF-8.";
    return out;
  }
  // `line` and later `fields` are views into this string, so it must live until the return.
  const std::string trimmed = trim_space(raw);
  std::string_view line = trimmed;
  if (line.empty()) return out;
  // Looked for anywhere in the line and ahead of the error forms, so it wins over them.
  if (line.find("!ENDMSG!") != std::string_view::npos) {
    out.kind = HistoryLine::Kind::end;
    return out;
  }
  // IQConnect reports errors as "E,{message}," or, carrying the request id, as
  // "TP,E,{message},". Every line of the first form fails the request. In
  // the second, the message "!NO_DATA!" is an empty answer: the bars so far
  // (the same text elsewhere in an error is part of the error).
  if (line.starts_with("E,")) {
    out.kind = HistoryLine::Kind::fail;
    out.error = "IQFeed error: " + std::string(line);
    return out;
  }
  if (line.starts_with("TP,E,")) {
    std::string_view rest = line.substr(5);
    // Compares the whole message up to its comma: "TP,E,!NO_DATA!," ends the answer, "TP,E,got
    // !NO_DATA!," fails it.
    if (rest.substr(0, rest.find(',')) == "!NO_DATA!") {
      out.kind = HistoryLine::Kind::end;
    } else {
      out.kind = HistoryLine::Kind::fail;
      out.error = "IQFeed error: " + std::string(line);
    }
    return out;
  }

  std::vector<std::string_view> fields = split_commas(line);
  // Protocol 6.2 puts "LH" after the request id; every later field moves by one.
  std::size_t at = fields.size() >= 2 && fields[1] == "LH" ? 1 : 0;
  // The highest field read is 7 + at, so a shorter line is skipped.
  if (fields.size() < 8 + at) return out;
  auto time = parse_utc_datetime_ms(trim_space(fields[1 + at]));
  if (!time) return out;
  auto high = parse_decimal(fields[2 + at]);
  auto low = parse_decimal(fields[3 + at]);
  auto open = parse_decimal(fields[4 + at]);
  auto close = parse_decimal(fields[5 + at]);
  if (!high || !low || !open || !close) return out;
  // A volume that is not a number (unreadable, or "nan") counts as none.
  double volume = parse_decimal(fields[7 + at]).value_or(0.0);
  if (std::isnan(volume)) volume = 0.0;
  out.kind = HistoryLine::Kind::bar;
  // The wire order is high, low, open, close, while the bar starts with open. The volume is the
  // period's, from field 7 + at; the total before it is passed over.
  out.bar = IqfeedBar{*time, *open, *high, *low, *close, volume};
  return out;
}

}  // namespace vm
