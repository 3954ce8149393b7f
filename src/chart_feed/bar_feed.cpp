/*
 * Applies the items of a streaming history request to a feed and copies the feed out as snapshots
 * that become JSON. ib_bar_feed_apply sets the status and error and stores bars through
 * upsert_feed_bar, which keeps the bar vector and its index by second in step. Nothing here takes
 * a lock, so the caller has to hold the feed's lock for writes and snapshots alike.
 */
#include "chart_feed/bar_feed.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vm {

const char* feed_status_text(FeedStatus s) {
  switch (s) {
    case FeedStatus::loading:
      return "loading";
    case FeedStatus::live:
      return "live";
    case FeedStatus::error:
      return "error";
  }
  return "error";
}

nlohmann::ordered_json to_json(const IbBarsSnapshot& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["contract"] = s.contract;
  j["status"] = feed_status_text(s.status);
  if (s.error) j["error"] = *s.error;
  j["count"] = s.count;
  j["bars"] = bars_to_json(s.bars);
  return j;
}

IbBarsSnapshot ib_bars_snapshot_from_feed(const IbBarFeed& feed, std::string key, std::int64_t since_ms) {
  IbBarsSnapshot s;
  s.contract = std::move(key);
  s.status = feed.status;
  s.error = feed.error;
  // Counted before the filter: bars at 0 and 60000 with since_ms 60000 give a count of 2 but one
  // bar.
  s.count = feed.bars.size();
  if (since_ms < 1) {
    s.bars = feed.bars;
  } else {
    for (const auto& b : feed.bars)
      if (b.time >= since_ms) s.bars.push_back(b);
  }
  return s;
}

IbBarsSnapshot ib_bars_error_snapshot(std::string key, std::string message) {
  IbBarsSnapshot s;
  s.contract = std::move(key);
  s.status = FeedStatus::error;
  s.error = std::move(message);
  return s;
}

void upsert_feed_bar(IbBarFeed& feed, const Bar& bar) {
  // Times 60000 and 60999 both give second 60, so the later arrival replaces the earlier one.
  std::int64_t second = bar.time / 1000;  // truncated toward zero
  // The size before the push is the position the new bar will take. Stored positions hold only
  // while bars are never removed or reordered.
  auto [it, added] = feed.index.try_emplace(second, feed.bars.size());
  if (added)
    feed.bars.push_back(bar);
  else
    feed.bars[it->second] = bar;
}

std::int64_t ib_bars_day_count(std::int64_t days) {
  // Tested before the clamp, which would turn 0 into 1. Otherwise -3 gives 1 and 90 gives 30.
  if (days == 0) return 5;
  return std::clamp<std::int64_t>(days, 1, 30);
}

void ib_bar_feed_fail(IbBarFeed& feed, std::string text) {
  feed.status = FeedStatus::error;
  feed.error = std::move(text);
}

IbBarStep ib_bar_feed_apply(IbBarFeed& feed, const IbHistoryItem& item) {
  IbBarStep step;
  switch (item.kind) {
    case IbHistoryItem::Kind::ended:
      ib_bar_feed_fail(feed, kIbBarsClosed);
      step.stop = true;
      break;
    case IbHistoryItem::Kind::error:
      ib_bar_feed_fail(feed, item.text);
      step.stop = true;
      break;
    case IbHistoryItem::Kind::rows:
      // History bars fill the feed quietly: the windows read them by snapshot.
      for (const auto& row : item.rows)
        if (auto bar = ib_intraday_bar_to_bar(row)) upsert_feed_bar(feed, *bar);
      break;
    case IbHistoryItem::Kind::end:
      feed.status = FeedStatus::live;
      feed.error.reset();
      break;
    case IbHistoryItem::Kind::update: {
      std::optional<Bar> bar;
      if (item.update) bar = ib_intraday_bar_to_bar(*item.update);
      if (bar) upsert_feed_bar(feed, *bar);
      // An update proves the stream is current even when its bar is unusable.
      feed.status = FeedStatus::live;
      feed.error.reset();
      // Stays empty when the bar was unusable, so the feed can turn live without an event.
      step.event = bar;
      break;
    }
  }
  return step;
}

}  // namespace vm
