#pragma once
// The answer lines of an IQConnect interval-history request, without I/O:
// cutting the byte stream into lines and reading one line into a bar.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bar.h"

namespace vm {

// The IQFeed client answers the shared bar record.
using IqfeedBar = Bar;

// Cuts bytes into lines as they arrive: a line ends at a line feed, which is
// dropped together with a carriage return right before it.
class LineSplitter {
 public:
  void feed(std::string_view bytes) { pending_.append(bytes); }
  // The next complete line, if one has arrived.
  std::optional<std::string> next();
  // At the end of the stream: the last line when it had no line feed.
  std::optional<std::string> rest();

 private:
  std::string pending_;
  std::size_t start_ = 0;
};

struct HistoryLine {
  enum class Kind {
    skip,  // nothing to take from it
    bar,   // `bar` holds it
    end,   // the answer is complete with the bars so far
    fail,  // the command fails with `error`
  };
  Kind kind = Kind::skip;
  IqfeedBar bar;
  std::string error;
};

// Reads one line (its line end already removed). Bars come in either of the
// two layouts IQConnect uses:
//   TP,2024-01-02 09:31:00,high,low,open,close,total volume,period volume,...
//   TP,LH,2024-01-02 09:31:00,high,low,open,close,total volume,period volume,...
// (the second is protocol 6.2's, with the "LH" field after the request id).
HistoryLine read_history_line(std::string_view line);

// Strict decimal reading used for the prices and the volume: an optional sign,
// digits with an optional fraction and exponent, or inf, infinity or nan in
// any case; nothing else, no blanks, no hexadecimal.
std::optional<double> parse_decimal(std::string_view text);

// "%Y-%m-%d %H:%M:%S" as UTC, the whole text; milliseconds since the epoch.
std::optional<std::int64_t> parse_utc_datetime_ms(std::string_view text);

}  // namespace vm
