/*
 * Checks how a bar feed takes in history and live updates, and how it is written out as JSON.
 * Small helpers build the items, ib_bar_feed_apply changes the feed in place, and the tests read
 * both the returned step and the feed. The first test is one running sequence on a single feed, so
 * its steps depend on their order.
 */
#include "chart_feed/bar_feed.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vm {
namespace {

// Splits the seconds into a UTC date and a time of day; meant for zero or later, as a negative
// remainder would not fit the unsigned fields. 1704205800 is day 19724 with 52200 seconds left,
// which gives 2024-01-02 14:30:00.
IbHistoryRow minute(std::int64_t unix_seconds, double close) {
  auto day = unix_seconds / 86400;
  auto tod = unix_seconds % 86400;
  auto ymd = date::year_month_day{date::sys_days{date::days{day}}};
  IbHistoryRow r;
  r.time = IbDateTime{static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()),
                      static_cast<std::uint32_t>(tod / 3600),
                      static_cast<std::uint32_t>(tod / 60 % 60),
                      static_cast<std::uint32_t>(tod % 60),
                      0};
  r.open = r.high = r.low = 1;
  r.close = close;
  r.volume = 5;
  return r;
}

IbHistoryItem rows(std::vector<IbHistoryRow> r) { return {IbHistoryItem::Kind::rows, std::move(r), std::nullopt, {}}; }
IbHistoryItem update(std::optional<IbHistoryRow> r) { return {IbHistoryItem::Kind::update, {}, std::move(r), {}}; }
IbHistoryItem of(IbHistoryItem::Kind k, std::string text = {}) { return {k, {}, std::nullopt, std::move(text)}; }

constexpr std::int64_t kT0 = 1704205800;

TEST(IbBarFeedApply, EachKindOfItem) {
  IbBarFeed feed;
  // History fills quietly and leaves the feed loading.
  auto step = ib_bar_feed_apply(feed, rows({minute(kT0, 10), minute(kT0 + 60, 11), minute(kT0 + 60, 12)}));
  EXPECT_FALSE(step.event);
  EXPECT_FALSE(step.stop);
  EXPECT_EQ(feed.status, FeedStatus::loading);
  ASSERT_EQ(feed.bars.size(), 2u) << "a repeated minute replaces its bar";
  EXPECT_EQ(feed.bars[1].close, 12);

  ib_bar_feed_apply(feed, of(IbHistoryItem::Kind::end));
  EXPECT_EQ(feed.status, FeedStatus::live);

  // An update of a held minute: in place, one event.
  step = ib_bar_feed_apply(feed, update(minute(kT0, 9.5)));
  ASSERT_TRUE(step.event);
  EXPECT_EQ(step.event->close, 9.5);
  EXPECT_EQ(feed.bars.size(), 2u);
  EXPECT_EQ(feed.bars[0].close, 9.5);
  EXPECT_EQ(feed.bars[0].time, kT0 * 1000);

  // An update at the epoch: no bar, no event, but the stream is live.
  feed.status = FeedStatus::loading;
  // The status was set back to loading so that live can come only from this update, not from the
  // earlier end item.
  step = ib_bar_feed_apply(feed, update(minute(0, 1)));
  EXPECT_FALSE(step.event);
  EXPECT_EQ(feed.bars.size(), 2u);
  EXPECT_EQ(feed.status, FeedStatus::live);
  step = ib_bar_feed_apply(feed, update(std::nullopt));  // an unreadable date
  EXPECT_FALSE(step.event);
  EXPECT_EQ(feed.status, FeedStatus::live);

  // The two ends: the bars stay.
  step = ib_bar_feed_apply(feed, of(IbHistoryItem::Kind::error, "IB error 162: cancelled"));
  EXPECT_TRUE(step.stop);
  EXPECT_EQ(feed.status, FeedStatus::error);
  EXPECT_EQ(feed.error, "IB error 162: cancelled");
  EXPECT_EQ(feed.bars.size(), 2u);
  // A fresh feed, so the closing text cannot be left over from the error above.
  IbBarFeed other;
  step = ib_bar_feed_apply(other, of(IbHistoryItem::Kind::ended));
  EXPECT_TRUE(step.stop);
  EXPECT_EQ(other.error, "Bar stream closed.");

  // Going live clears an error.
  ib_bar_feed_apply(feed, of(IbHistoryItem::Kind::end));
  EXPECT_EQ(feed.status, FeedStatus::live);
  EXPECT_FALSE(feed.error);
}

TEST(IbBarFeedUpsert, NewSecondsAppendAndKnownOnesReplaceInPlace) {
  IbBarFeed feed;
  upsert_feed_bar(feed, Bar{120000, 1, 1, 1, 1, 1});
  upsert_feed_bar(feed, Bar{60000, 2, 2, 2, 2, 2});   // older, but new: appended in arrival order
  upsert_feed_bar(feed, Bar{120999, 3, 3, 3, 3, 3});  // the same start second as the first
  ASSERT_EQ(feed.bars.size(), 2u);
  // 120000 and 120999 both fall in second 120. The replacement takes the whole new bar, its time
  // included, but keeps the old position.
  EXPECT_EQ(feed.bars[0], (Bar{120999, 3, 3, 3, 3, 3}));
  EXPECT_EQ(feed.bars[1].time, 60000);
  upsert_feed_bar(feed, Bar{-1500, 4, 4, 4, 4, 4});
  upsert_feed_bar(feed, Bar{-1999, 5, 5, 5, 5, 5});  // -1 s, truncated toward zero
  // Both negative times give second -1, so the pair adds one bar, not two.
  ASSERT_EQ(feed.bars.size(), 3u);
  EXPECT_EQ(feed.bars[2].open, 5);
}

// The extremes catch narrowing before the clamp: cut to 32 bits, INT64_MIN would become 0 and
// answer 5, and INT64_MAX would become -1 and answer 1.
TEST(IbBarsDayCount, ZeroIsFiveAndTheRestIsClamped) {
  struct Case {
    std::int64_t days, want;
  } cases[] = {{0, 5}, {1, 1}, {45, 30}, {-3, 1}, {30, 30}, {10, 10}, {INT64_MIN, 1}, {INT64_MAX, 30}};
  for (const auto& c : cases) EXPECT_EQ(ib_bars_day_count(c.days), c.want) << c.days;
}

TEST(IbBarsSnapshot, JsonForms) {
  IbBarFeed feed;
  feed.bars = {Bar{60000, 1, 2, 0.5, 1.5, 3}, Bar{120000, 1, 2, 0.5, 1.5, 3}};
  feed.status = FeedStatus::live;
  // The start time trims the list but not the count: the bar at 60000 is left out, the one at
  // 120000 stays, and count still says 2. Comparing the dumped text also pins the key order and
  // the absence of an error key.
  EXPECT_EQ(
      to_json(ib_bars_snapshot_from_feed(feed, "ES:202609", 120000)).dump(),
      R"({"contract":"ES:202609","status":"live","count":2,"bars":[{"time":120000,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":3.0}]})");
  EXPECT_EQ(to_json(ib_bars_error_snapshot("NQ:202612", "Bar stream closed.")).dump(),
            R"({"contract":"NQ:202612","status":"error","error":"Bar stream closed.","count":0,"bars":[]})");
}

}  // namespace
}  // namespace vm
