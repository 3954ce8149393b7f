import { describe, expect, it } from "vitest";
import { splitSessions, type Bar, type Session } from "../../analytics";
import {
  aggregateDailyByPeriod,
  aggregateMinutes,
  buildTimeframeSeries,
  createTimeframeBuilder,
  type TimeframeDataset,
} from "./timeframeSeries";
import {
  approxBarDelta,
  deltaCandles,
  globexDayKey,
  periodBarTime,
  periodKeyOf,
  timeframeOf,
  timeframes,
} from "./timeframes";

const MIN = 60_000;
/** An instant given as New York wall time in summer (EDT). */
const edt = (local: string) => Date.parse(`${local}:00-04:00`);
const bar = (time: number, o: number, h: number, l: number, c: number, v = 10): Bar => ({
  time,
  open: o,
  high: h,
  low: l,
  close: c,
  volume: v,
});
const flat = (time: number, price = 100, v = 10) => bar(time, price, price, price, price, v);

function minutes(from: number, to: number, price = (i: number) => 100 + (i % 7)): Bar[] {
  const out: Bar[] = [];
  for (let t = from, i = 0; t < to; t += MIN, i++) {
    const p = price(i);
    out.push(bar(t, p, p + 1, p - 1, p + 0.5, 5 + (i % 3)));
  }
  return out;
}

describe("timeframes", () => {
  it("lists the eleven timeframes in menu order; an unknown id reads as 5m", () => {
    expect(timeframes.map((t) => `${t.id}:${t.label}:${t.kind}:${t.minutes}`)).toEqual([
      "1m:1m:intraday:1",
      "2m:2m:intraday:2",
      "5m:5m:intraday:5",
      "15m:15m:intraday:15",
      "30m:30m:intraday:30",
      "1h:1h:intraday:60",
      "2h:2h:intraday:120",
      "4h:4h:intraday:240",
      "1D:D:day:null",
      "1W:W:week:null",
      "1M:M:month:null",
    ]);
    expect(timeframeOf("3m").id).toBe("5m");
    expect(timeframeOf("").id).toBe("5m");
  });
});

describe("approxBarDelta and delta candles", () => {
  it.each([
    ["flat bar", bar(0, 5, 5, 5, 5, 100), 0],
    ["closes on its high: all buying", bar(0, 1, 3, 1, 3, 40), 40],
    ["closes on its low: all selling", bar(0, 3, 3, 1, 1, 40), -40],
    ["closes in the middle", bar(0, 1, 3, 1, 2, 40), 0],
    ["a quarter from the high", bar(0, 0, 4, 0, 3, 40), 20],
  ])("%s", (_name, b, expected) => {
    expect(approxBarDelta(b)).toBe(expected);
  });

  it("an output bar's delta candle holds the running sum's extremes, both starting at 0", () => {
    const t0 = Date.UTC(2026, 5, 15, 14, 0);
    const bars = [bar(t0, 1, 3, 1, 3, 10), bar(t0 + MIN, 3, 3, 1, 1, 30), bar(t0 + 2 * MIN, 1, 3, 1, 3, 5)];
    const { bars: out, deltas } = aggregateMinutes(bars, 5);
    expect(out).toEqual([bar(t0, 1, 3, 1, 3, 45)]);
    expect(deltaCandles(deltas)).toEqual([{ open: 0, high: 10, low: -20, close: -15 }]);
  });
});

describe("buckets and period keys", () => {
  it("09:31 and 09:34 share the 5m bucket that starts at 09:30", () => {
    const { bars } = aggregateMinutes([flat(edt("2026-06-15T09:31"), 1), flat(edt("2026-06-15T09:34"), 2)], 5);
    expect(bars.map((b) => [b.time, b.open, b.close, b.volume])).toEqual([[edt("2026-06-15T09:30"), 1, 2, 20]]);
  });

  it("4h bars start at whole multiples of four hours UTC", () => {
    const src = minutes(Date.UTC(2026, 5, 15, 2, 0), Date.UTC(2026, 5, 15, 13, 0));
    const { bars } = aggregateMinutes(src, 240);
    expect(bars.map((b) => new Date(b.time).toISOString().slice(11, 16))).toEqual(["00:00", "04:00", "08:00", "12:00"]);
    expect(bars.map((b) => b.volume)).toEqual([0, 1, 2, 3].map((i) => sumVol(src, i)));
  });

  it("one minute returns the bars themselves", () => {
    const src = minutes(0, 5 * MIN);
    expect(aggregateMinutes(src, 1).bars).toBe(src);
  });

  it.each([
    ["17:00 starts the next Globex day", edt("2026-06-15T17:00"), "2026-06-16"],
    ["16:59 is still today", edt("2026-06-15T16:59"), "2026-06-15"],
    ["an 18:30 daily bar is the next day", edt("2026-06-15T18:30"), "2026-06-16"],
    ["Sunday 18:00 is Monday", edt("2026-06-14T18:00"), "2026-06-15"],
  ])("%s", (_name, time, key) => {
    expect(globexDayKey(time)).toBe(key);
  });

  it.each([
    ["day", "2026-06-17", "day", "2026-06-17", "2026-06-17T12:00:00.000Z"],
    ["week of a Wednesday", "2026-06-17", "week", "2026-06-15", "2026-06-15T12:00:00.000Z"],
    ["week of a Sunday: the Monday before", "2026-06-21", "week", "2026-06-15", "2026-06-15T12:00:00.000Z"],
    ["week across a month end", "2026-07-02", "week", "2026-06-29", "2026-06-29T12:00:00.000Z"],
    ["month", "2026-06-17", "month", "2026-06", "2026-06-01T12:00:00.000Z"],
  ] as const)("%s", (_name, day, kind, key, stamp) => {
    expect(periodKeyOf(day, kind)).toBe(key);
    expect(new Date(periodBarTime(key, kind)).toISOString()).toBe(stamp);
  });
});

function sumVol(src: readonly Bar[], bucket: number): number {
  const period = 240 * MIN;
  const first = Math.floor(src[0].time / period);
  return src.filter((b) => Math.floor(b.time / period) - first === bucket).reduce((s, b) => s + b.volume, 0);
}

describe("buildTimeframeSeries", () => {
  // Sunday 18:00 to Friday 17:00: one Globex week of minutes, split at the 16:00 roll.
  const week = minutes(edt("2026-06-14T18:00"), edt("2026-06-19T17:00"));
  const live: TimeframeDataset = { sessions: splitSessions(week, {}, 960) };

  it("an empty or missing dataset gives nothing on an intraday timeframe", () => {
    for (const ds of [null, { sessions: [] }]) {
      expect(buildTimeframeSeries(ds, "1m", null)).toEqual({
        bars: [],
        deltas: { length: 0, high: new Float64Array(0), low: new Float64Array(0), close: new Float64Array(0) },
        tf: timeframeOf("1m"),
        label: "",
        windowed: false,
      });
    }
  });

  it("a live dataset is not windowed, labelled by its number of days, one delta per bar", () => {
    const s = buildTimeframeSeries(live, "15m", null);
    expect(s.windowed).toBe(false);
    expect(s.label).toBe(`${live.sessions.length} days`);
    expect(s.deltas.length).toBe(s.bars.length);
    expect(s.bars[0].time).toBe(edt("2026-06-14T18:00"));
    expect(s.bars.reduce((n, b) => n + b.volume, 0)).toBe(week.reduce((n, b) => n + b.volume, 0));
  });

  it("a windowed dataset keeps only bars inside the window and never its overnight bars", () => {
    const day = minutes(edt("2026-06-15T09:00"), edt("2026-06-15T16:30"));
    const session: Session = {
      key: "2026-06-15",
      label: "Jun 15",
      bars: day,
      overnight: minutes(edt("2026-06-14T18:00"), edt("2026-06-15T09:30")),
    };
    const sample: TimeframeDataset = {
      sessions: [session],
      window: { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: "America/New_York" },
    };
    const s = buildTimeframeSeries(sample, "1m", null);
    expect(s.windowed).toBe(true);
    expect(s.label).toBe("Jun 15");
    expect(s.bars.length).toBe(390);
    expect(s.bars[0].time).toBe(edt("2026-06-15T09:30"));
    expect(s.bars[389].time).toBe(edt("2026-06-15T15:59"));
    // Day timeframes built from the sessions use the window too, and are never flagged.
    const d = buildTimeframeSeries(sample, "1D", null);
    expect(d.windowed).toBe(false);
    expect(d.bars.map((b) => b.volume)).toEqual([s.bars.reduce((n, b) => n + b.volume, 0)]);
  });

  it("a Sunday-evening-to-Friday week is one bar keyed by its Monday, stamped 12:00 UTC", () => {
    const s = buildTimeframeSeries(live, "1W", null);
    expect(s.bars.map((b) => new Date(b.time).toISOString())).toEqual(["2026-06-15T12:00:00.000Z"]);
    expect(s.label).toBe("1 weeks");
    expect(s.bars[0].open).toBe(week[0].open);
    expect(s.bars[0].close).toBe(week[week.length - 1].close);
  });

  it("day bars from sessions follow the 17:00 Globex day", () => {
    const s = buildTimeframeSeries(live, "1D", null);
    expect(s.bars.map((b) => new Date(b.time).toISOString().slice(0, 10))).toEqual([
      "2026-06-15",
      "2026-06-16",
      "2026-06-17",
      "2026-06-18",
      "2026-06-19",
    ]);
    expect(s.label).toBe("5 days");
  });

  it("daily bars are shown as they are, sorted, even without an intraday dataset", () => {
    const daily = [flat(Date.UTC(2026, 5, 16, 22), 2), flat(Date.UTC(2026, 5, 15, 22), 1)];
    const s = buildTimeframeSeries(null, "1D", daily);
    expect(s.bars).toEqual([daily[1], daily[0]]);
    expect(s.label).toBe("2 days");
    const m = buildTimeframeSeries({ sessions: [] }, "1M", daily);
    expect(m.bars.map((b) => [new Date(b.time).toISOString(), b.open, b.close])).toEqual([
      ["2026-06-01T12:00:00.000Z", 1, 2],
    ]);
    expect(aggregateDailyByPeriod(daily, "week").bars.length).toBe(1);
  });

  it("a daily bar stamped 18:30 exchange time counts for the next date's week and month", () => {
    const sundayNoon = flat(edt("2026-06-21T12:00"), 1);
    const sundayEvening = flat(edt("2026-06-21T18:30"), 2);
    expect(
      aggregateDailyByPeriod([sundayNoon, sundayEvening], "week").bars.map((b) => [
        new Date(b.time).toISOString().slice(0, 10),
        b.close,
      ]),
    ).toEqual([
      ["2026-06-15", 1],
      ["2026-06-22", 2],
    ]);
    const monthEnd = flat(edt("2026-06-30T18:30"), 3);
    expect(aggregateDailyByPeriod([monthEnd], "month").bars.map((b) => new Date(b.time).toISOString())).toEqual([
      "2026-07-01T12:00:00.000Z",
    ]);
  });
});

describe("createTimeframeBuilder", () => {
  const week = minutes(edt("2026-06-14T18:00"), edt("2026-06-17T12:00"));
  const sessions = splitSessions(week, {}, 960);

  const withLast = (list: readonly Session[], bars: Bar[]): Session[] => [
    ...list.slice(0, -1),
    { ...list[list.length - 1], bars },
  ];

  it("re-buckets only from the output bar holding the first changed minute", () => {
    const b = createTimeframeBuilder();
    const first = b.update({ sessions }, "5m", null);
    const n = first.bars.length;
    const lastBars = sessions[sessions.length - 1].bars;
    const replaced = [...lastBars.slice(0, -1), flat(lastBars[lastBars.length - 1].time, 500)];
    const second = b.update({ sessions: withLast(sessions, replaced) }, "5m", null);
    expect(second.changedFrom).toBe(n - 1);
    expect(second.revision).toBe(first.revision + 1);
    expect(second.bars[n - 1].high).toBe(500);
    // The same minutes again, in the same or in new lists: the same answer.
    expect(b.update({ sessions: withLast(sessions, replaced) }, "5m", null)).toBe(second);
    expect(b.update({ sessions: withLast(sessions, [...replaced]) }, "5m", null)).toBe(second);
  });

  it("live changes of a minute that opened its bar keep the bar before it and match a full build", () => {
    const b = createTimeframeBuilder();
    const lastBars = sessions[sessions.length - 1].bars;
    // 12:00 opens a 5-minute bar of its own.
    const opening = [...lastBars, flat(edt("2026-06-17T12:00"), 90)];
    const first = b.update({ sessions: withLast(sessions, opening) }, "5m", null);
    const n = first.bars.length;
    const before = first.bars[n - 2];
    const changed = [...lastBars, flat(edt("2026-06-17T12:00"), 95)];
    const second = b.update({ sessions: withLast(sessions, changed) }, "5m", null);
    expect(second.changedFrom).toBe(n - 1);
    expect(second.bars[n - 2]).toBe(before);
    const next = [...changed, flat(edt("2026-06-17T12:01"), 97)];
    const third = b.update({ sessions: withLast(sessions, next) }, "5m", null);
    expect(third.changedFrom).toBe(n - 1);
    const whole = createTimeframeBuilder().update({ sessions: withLast(sessions, next) }, "5m", null);
    expect(third.bars).toEqual(whole.bars);
    expect(Array.from(third.deltas.close)).toEqual(Array.from(whole.deltas.close));
  });

  it("an appended minute resumes at the end; a changed timeframe builds anew", () => {
    const b = createTimeframeBuilder();
    const first = b.update({ sessions }, "1m", null);
    const n = first.bars.length;
    const lastBars = sessions[sessions.length - 1].bars;
    const appended = [...lastBars, flat(lastBars[lastBars.length - 1].time + MIN, 99)];
    const next = b.update({ sessions: withLast(sessions, appended) }, "1m", null);
    expect(next.changedFrom).toBe(n);
    expect(next.bars.length).toBe(n + 1);
    expect(b.update({ sessions: withLast(sessions, appended) }, "2m", null).changedFrom).toBe(0);
  });
});
