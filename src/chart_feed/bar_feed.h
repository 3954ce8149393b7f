#pragma once
// One contract's streaming one-minute bars, shared between the registry and
// the task that fills it, and the pure steps both sides take on it.

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chart_feed/contracts.h"
#include "core/bar.h"

namespace vm {

enum class FeedStatus { loading, live, error };

// "loading", "live", "error".
const char* feed_status_text(FeedStatus s);

struct IbBarFeed {
  std::vector<Bar> bars;                                // in order of first arrival
  std::unordered_map<std::int64_t, std::size_t> index;  // start second -> position in `bars`
  FeedStatus status = FeedStatus::loading;
  std::optional<std::string> error;             // set only while in error
  std::chrono::steady_clock::time_point since;  // creation; serves the restart rule only
};

struct IbBarsSnapshot {
  std::string contract;
  FeedStatus status = FeedStatus::loading;
  std::optional<std::string> error;
  std::uint64_t count = 0;  // every bar held, whatever the filter
  std::vector<Bar> bars;
};

// {contract, status, error (left out when none), count, bars}.
nlohmann::ordered_json to_json(const IbBarsSnapshot& s);

// The bars with `time` >= `since_ms` (all of them when `since_ms` < 1).
IbBarsSnapshot ib_bars_snapshot_from_feed(const IbBarFeed& feed, std::string key, std::int64_t since_ms);
IbBarsSnapshot ib_bars_error_snapshot(std::string key, std::string message);

// Overwrites the bar of the same start second in place, or appends a new one.
void upsert_feed_bar(IbBarFeed& feed, const Bar& bar);

// The day count of a streaming request: 0 asks for 5, else 1 to 30.
std::int64_t ib_bars_day_count(std::int64_t days);

// One item of a streaming history request, as the client splits its replies.
struct IbHistoryItem {
  enum class Kind {
    rows,    // the initial history
    end,     // the initial history is complete
    update,  // one bar of the keep-up-to-date stream; `update` is none when its date was unreadable
    ended,   // the request has no further items
    error,   // the gateway refused the request or the connection ended; `text` says why
  };
  Kind kind = Kind::ended;
  std::vector<IbHistoryRow> rows;
  std::optional<IbHistoryRow> update;
  std::string text;
};

// What the feed's task does after an item was applied.
struct IbBarStep {
  std::optional<Bar> event;  // emit `vm-bar` with this bar
  bool stop = false;         // the feed is in error: drop the request and end
};

// Applies one item to the locked feed (the task's step 6).
IbBarStep ib_bar_feed_apply(IbBarFeed& feed, const IbHistoryItem& item);

// The errors the task writes when its time limit passes.
inline constexpr const char* kIbBarsNoFirstAnswer =
    "IB did not answer the history request in 10 minutes; asking again.";
inline constexpr const char* kIbBarsQuiet = "Bar stream went quiet; resubscribing.";
inline constexpr const char* kIbBarsClosed = "Bar stream closed.";

// Puts the feed in error with `text`.
void ib_bar_feed_fail(IbBarFeed& feed, std::string text);

}  // namespace vm
