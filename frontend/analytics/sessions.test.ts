import { runInNewContext } from "node:vm";
import { setFlagsFromString } from "node:v8";
import { describe, expect, it } from "vitest";
import { sessionDayKey, tradingDayKey } from "./exchangeTime";
import { EMPTY_BARS, isClosedDaySession, sessionBars, splitSessions, type Session } from "./sessions";
import type { Bar } from "./types";

const NY = "America/New_York";
const MIN = 60_000;
const edt = (local: string) => Date.parse(`${local}:00-04:00`);
const bar = (time: number, price = 100): Bar => ({
  time,
  open: price,
  high: price + 1,
  low: price - 1,
  close: price,
  volume: 10,
});

/** One bar per minute over [from, to). */
function minutes(from: number, to: number): Bar[] {
  const out: Bar[] = [];
  for (let t = from; t < to; t += MIN) out.push(bar(t));
  return out;
}

// Sunday 18:00 to Thursday 17:00 exchange time, every minute (the daily pause included).
const week = minutes(edt("2026-06-14T18:00"), edt("2026-06-18T17:00"));
const days = splitSessions(week, {}, 960);
const tuesday = days.findIndex((s) => s.key === "2026-06-16");

describe("splitSessions", () => {
  it("keys whole trading days at the 16:00 roll, in key order, labelled", () => {
    expect(days.map((s) => s.key)).toEqual(["2026-06-15", "2026-06-16", "2026-06-17", "2026-06-18", "2026-06-19"]);
    expect(days[0].label).toBe("Jun 15");
    expect(days[1].bars[0].time).toBe(edt("2026-06-15T16:00"));
    expect(days[1].bars[days[1].bars.length - 1].time).toBe(edt("2026-06-16T15:59"));
    expect(days[1].bars.length).toBe(1440);
  });

  it("answers the identical list for the same bar list, and splits a new list anew", () => {
    expect(splitSessions(week, {}, 960)).toBe(days);
    const copy = [...week];
    const again = splitSessions(copy, {}, 960);
    expect(again).not.toBe(days);
    expect(again.map((s) => s.bars.length)).toEqual(days.map((s) => s.bars.length));
  });

  it("a new list of the same bars answers the earlier days; a changed last bar rebuilds only its day", () => {
    const again = splitSessions([...week], {}, 960);
    again.forEach((s, i) => expect(s).toBe(days[i]));
    const live = [...week];
    live[live.length - 1] = { ...live[live.length - 1], volume: 11 };
    const updated = splitSessions(live, {}, 960);
    updated.slice(0, -1).forEach((s, i) => expect(s).toBe(days[i]));
    expect(updated[updated.length - 1]).not.toBe(days[days.length - 1]);
    expect(updated[updated.length - 1].bars).toEqual(live.slice(-updated[updated.length - 1].bars.length));
  });

  // Edits to a new list of the week's bars: every day that still holds the same bar
  // objects answers its earlier session, every other day a new one, and the split
  // equals that of a list of fresh bars.
  const tuesdayEnd = week.findIndex((b) => b.time === edt("2026-06-16T16:00"));
  it.each<[string, (bars: Bar[]) => void, readonly string[]]>([
    [
      "a bar appended to Tuesday",
      (b) => b.splice(tuesdayEnd, 0, bar(edt("2026-06-16T15:59") + 30_000)),
      ["2026-06-16"],
    ],
    ["Tuesday's last bar removed", (b) => b.splice(tuesdayEnd - 1, 1), ["2026-06-16"]],
    ["a bar inside Tuesday replaced", (b) => (b[tuesdayEnd - 500] = { ...b[tuesdayEnd - 500] }), ["2026-06-16"]],
    ["Wednesday's first bar removed", (b) => b.splice(tuesdayEnd, 1), ["2026-06-17"]],
    ["Tuesday's bars replaced by Wednesday's", (b) => b.splice(tuesdayEnd - 1440, 1440), ["2026-06-16"]],
    // Edits at the end, where a live list changes: the list before shares every bar up to them.
    ["a bar appended to the newest day", (b) => b.push(bar(edt("2026-06-18T17:00"))), ["2026-06-19"]],
    ["the newest day's last bar removed", (b) => b.pop(), ["2026-06-19"]],
    ["the newest day removed", (b) => b.splice(b.length - 60), []],
    [
      "a bar of a new day appended",
      (b) => b.push(bar(edt("2026-06-19T16:00"))),
      [sessionDayKey(edt("2026-06-19T16:00"), 960)],
    ],
  ])("%s: only the days it touched are new", (_name, edit, touched) => {
    const before = splitSessions([...week], {}, 960);
    const edited = [...week];
    edit(edited);
    const split = splitSessions(edited, {}, 960);
    const fresh = splitSessions(
      edited.map((b) => ({ ...b })),
      {},
      960,
    );
    expect(split.map((s) => [s.key, s.bars])).toEqual(fresh.map((s) => [s.key, s.bars]));
    for (const s of split) {
      const earlier = before.find((d) => d.key === s.key);
      if (touched.includes(s.key)) expect(s).not.toBe(earlier);
      else expect(s).toBe(earlier);
    }
  });

  it("a wrapping window gives after-midnight bars to the previous evening's session", () => {
    const utc = minutes(Date.UTC(2026, 5, 15, 20), Date.UTC(2026, 5, 16, 8));
    const sessions = splitSessions(utc, { sessionStartMinuteUtc: 22 * 60, sessionEndMinuteUtc: 5 * 60 });
    expect(sessions.map((s) => [s.key, s.bars.length])).toEqual([["2026-06-15", 7 * 60]]);
  });

  it("keys every bar of a sorted series across the spring change like tradingDayKey, and an unsorted one alike", () => {
    const series = minutes(Date.parse("2026-03-06T12:00:00-05:00"), Date.parse("2026-03-10T12:00:00-04:00"));
    const split = splitSessions(series, {}, 960);
    expect(split.map((s) => s.key)).toEqual(["2026-03-06", "2026-03-07", "2026-03-08", "2026-03-09", "2026-03-10"]);
    expect(split.flatMap((s) => s.bars)).toEqual(series);
    for (const s of split) for (const b of s.bars) expect(tradingDayKey(b.time)).toBe(s.key);
    const reversed = splitSessions([...series].reverse(), {}, 960);
    expect(reversed.map((s) => [s.key, s.bars.length])).toEqual(split.map((s) => [s.key, s.bars.length]));
    expect(reversed[0].bars[0].time).toBeGreaterThan(reversed[0].bars[1].time); // the order given is kept
  });

  // Bars every 7 minutes (and half a millisecond) across both clock changes, split
  // at boundaries on either side of the changes' hours, at the day's edges and past
  // them: each day is exactly the bars whose key it is, in order.
  const across = (from: string, to: string) =>
    minutes(Date.parse(from), Date.parse(to))
      .filter((_, i) => i % 7 === 0)
      .map((b, i) => (i % 3 === 0 ? { ...b, time: b.time + 0.5 } : b));
  const changeWeeks = [
    across("2026-03-06T12:00:00-05:00", "2026-03-10T12:00:00-04:00"),
    across("2026-10-30T12:00:00-04:00", "2026-11-03T12:00:00-05:00"),
  ];
  it.each([undefined, 0, 30, 60, 90, 150, 960, 960.5, 1439, 1440, 2000, -30])(
    "a sorted series across the clock changes split at %s holds each bar in its key's day",
    (boundary) => {
      for (const series of changeWeeks) {
        const byKey = new Map<string, Bar[]>();
        for (const b of series) {
          const key = sessionDayKey(b.time, boundary);
          byKey.set(key, [...(byKey.get(key) ?? []), b]);
        }
        const want = [...byKey].sort((a, b) => (a[0] < b[0] ? -1 : 1));
        expect(splitSessions(series, {}, boundary).map((s) => [s.key, s.bars])).toEqual(want);
      }
    },
  );

  it("leaves out bars without a finite time", () => {
    const sessions = splitSessions([bar(NaN), bar(Date.UTC(2026, 5, 15, 1))]);
    expect(sessions.map((s) => s.key)).toEqual(["2026-06-15"]);
  });
});

describe("days of a sorted split", () => {
  // A new list of new bars per case, so that no earlier read has copied a day out.
  const weekBars = () => minutes(edt("2026-06-14T18:00"), edt("2026-06-18T17:00"));

  it("read as plain records: bars an own enumerable field, the same list on every read, kept by copies", () => {
    const day = splitSessions(weekBars(), {}, 960)[1];
    expect(Object.keys(day)).toEqual(["key", "label", "bars"]);
    const bars = day.bars;
    expect(day.bars).toBe(bars);
    expect(bars).toHaveLength(1440);
    expect({ ...day }).toEqual({ key: "2026-06-16", label: "Jun 16", bars });
    expect(JSON.parse(JSON.stringify(day)).bars).toHaveLength(1440);
    expect(structuredClone(day).bars).toEqual(bars);
  });

  it("selections made before a day's bars are read answer the same lists after, a neighbour copied included", () => {
    const split = splitSessions(weekBars(), {}, 960);
    const eth = sessionBars(split, tuesday, 1080, 1020, NY);
    const late = sessionBars(split, tuesday, 570, 1020, NY);
    const friday = sessionBars(split, split.length - 1, 1080, 1020, NY);
    const closed = split.map(isClosedDaySession);
    for (const s of split) expect(s.bars.length).toBeGreaterThan(0);
    expect(split.map(isClosedDaySession)).toEqual(closed);
    expect(sessionBars(split, tuesday, 1080, 1020, NY)).toBe(eth);
    expect(sessionBars(split, split.length - 1, 1080, 1020, NY)).toBe(friday);
    const rebuilt: Session[] = split.map((s, i) => (i === tuesday + 1 ? { ...s, bars: [...s.bars] } : s));
    expect(sessionBars(rebuilt, tuesday, 1080, 1020, NY)).toBe(eth);
    expect(sessionBars(rebuilt, tuesday, 570, 1020, NY)).toBe(late);
    // The same selections over days whose bars were read before any selection.
    const read = splitSessions(weekBars(), {}, 960);
    for (const s of read) void s.bars;
    expect(sessionBars(read, tuesday, 1080, 1020, NY)).toEqual(eth);
    expect(sessionBars(read, tuesday, 570, 1020, NY)).toEqual(late);
    expect(sessionBars(read, read.length - 1, 1080, 1020, NY)).toEqual(friday);
  });

  it("live updates of the newest day keep none of the older lists", async () => {
    setFlagsFromString("--expose-gc");
    const gc = runInNewContext("gc") as () => void;
    const chart = (split: readonly Session[]) => {
      for (let i = 0; i < split.length; i++) sessionBars(split, i, 1080, 1020, NY);
    };
    let list = weekBars();
    chart(splitSessions(list, {}, 960));
    const older: WeakRef<Bar[]>[] = [];
    for (let update = 0; update < 4; update++) {
      older.push(new WeakRef(list));
      const next = [...list];
      next[next.length - 1] = { ...next[next.length - 1], volume: 20 + update };
      list = next;
      chart(splitSessions(list, {}, 960));
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    gc();
    expect(older.filter((ref) => ref.deref() !== undefined)).toHaveLength(0);
  });

  it("a day found again in a newer list reads its bars from there, so the older list is not kept", () => {
    const older = weekBars();
    const first = splitSessions(older, {}, 960);
    const newer = [...older];
    const again = splitSessions(newer, {}, 960);
    expect(again[tuesday]).toBe(first[tuesday]);
    // Emptied to show that nothing reads the older list any more.
    older.length = 0;
    const from = newer.findIndex((b) => b.time === edt("2026-06-15T16:00"));
    expect(again[tuesday].bars).toEqual(newer.slice(from, from + 1440));
    expect(sessionBars(again, tuesday + 1, 1080, 1020, NY)).toHaveLength(22 * 60 + 60);
  });
});

describe("sessionBars", () => {
  it.each([
    ["no window", undefined, undefined],
    ["overnight 16:00-09:30", 960, 570],
    ["regular 09:30-16:00", 570, 960],
    ["whole day 0-1440", 0, 1440],
  ])("%s answers the session's own bars", (_name, start, end) => {
    expect(sessionBars(days, tuesday, start, end, NY)).toBe(days[tuesday].bars);
  });

  it("18:00-17:00 takes this session from the evening before, then the next session's first hour", () => {
    const got = sessionBars(days, tuesday, 1080, 1020, NY);
    expect(got.length).toBe(22 * 60 + 60);
    expect(got[0].time).toBe(edt("2026-06-15T18:00"));
    expect(got[22 * 60 - 1].time).toBe(edt("2026-06-16T15:59"));
    expect(got[22 * 60].time).toBe(edt("2026-06-16T16:00"));
    expect(got[got.length - 1].time).toBe(edt("2026-06-16T16:59"));
    expect(sessionBars(days, tuesday, 1080, 1020, NY)).toBe(got);
  });

  it("09:30-17:00 adds the next session's bars of the same date up to 17:00", () => {
    const got = sessionBars(days, tuesday, 570, 1020, NY);
    expect(got.length).toBe(390 + 60);
    expect(got[0].time).toBe(edt("2026-06-16T09:30"));
    expect(got[got.length - 1].time).toBe(edt("2026-06-16T16:59"));
    expect(sessionBars(days, tuesday, 570, 1020, NY)).toBe(got);
  });

  it("reuses the joined list when the next session is a new list of the same bars", () => {
    const first = sessionBars(days, tuesday, 570, 1020, NY);
    const rebuilt: Session[] = days.map((s, i) => (i === tuesday + 1 ? { ...s, bars: [...s.bars] } : s));
    expect(sessionBars(rebuilt, tuesday, 570, 1020, NY)).toBe(first);
    const changed: Session[] = days.map((s, i) =>
      i === tuesday + 1 ? { ...s, bars: s.bars.map((b) => ({ ...b })) } : s,
    );
    const other = sessionBars(changed, tuesday, 570, 1020, NY);
    expect(other).not.toBe(first);
    expect(other.length).toBe(first.length);
  });

  it("keeps the joined selections of two windows of one session apart, also over a new split of the same bars", () => {
    const bars = minutes(edt("2026-06-14T18:00"), edt("2026-06-18T17:00"));
    const own = splitSessions(bars, {}, 960);
    const eth = sessionBars(own, tuesday, 1080, 1020, NY);
    const late = sessionBars(own, tuesday, 570, 1020, NY);
    const again = splitSessions([...bars], {}, 960);
    expect(sessionBars(again, tuesday, 1080, 1020, NY)).toBe(eth);
    expect(sessionBars(again, tuesday, 570, 1020, NY)).toBe(late);
    expect(sessionBars(again, tuesday, 1080, 1020, NY)).toBe(eth);
  });

  it("a live append to the newest session keeps the older days' selections, three-session ones included", () => {
    const eth = sessionBars(days, tuesday, 1080, 1020, NY);
    const late = sessionBars(days, tuesday - 1, 570, 1020, NY);
    const last = days[days.length - 1];
    const appended: Session[] = [...days.slice(0, -1), { ...last, bars: [...last.bars, last.bars[0]] }];
    expect(tuesday + 1).toBeLessThan(days.length - 1);
    expect(sessionBars(appended, tuesday - 1, 570, 1020, NY)).toBe(late);
    expect(sessionBars(appended, tuesday, 1080, 1020, NY)).toBe(eth);
    expect(sessionBars(appended, days.length - 1)).toBe(appended[days.length - 1].bars);
  });

  it("answers the shared empty list for a missing session or an empty selection", () => {
    expect(sessionBars(days, 99, 570, 960, NY)).toBe(EMPTY_BARS);
    const eveningOnly = splitSessions(minutes(edt("2026-06-15T16:00"), edt("2026-06-15T17:00")), {}, 960);
    expect(sessionBars(eveningOnly, 0, 570, 1020, NY)).toBe(EMPTY_BARS);
  });

  it("a session whose key does not parse answers its own bars", () => {
    const odd: Session[] = [{ key: "someday", label: "someday", bars: days[1].bars }];
    expect(sessionBars(odd, 0, 1080, 1020, NY)).toBe(days[1].bars);
    expect(sessionBars(odd, 0, 570, 1020, NY)).toBe(days[1].bars);
  });
});

describe("closed-day sessions", () => {
  const friday = minutes(edt("2026-06-19T15:00"), edt("2026-06-19T17:00"));
  const split = splitSessions(friday, {}, 960);
  const saturday = split.find((s) => s.key === "2026-06-20")!;

  it("a Saturday session of Friday-evening bars is closed and skipped", () => {
    expect(saturday.bars.length).toBe(60);
    expect(isClosedDaySession(saturday)).toBe(true);
    expect(sessionBars(split, split.indexOf(saturday), undefined, undefined, NY, true)).toBe(EMPTY_BARS);
    expect(sessionBars(split, split.indexOf(saturday), undefined, undefined, NY, false)).toBe(saturday.bars);
  });

  it("a Saturday session with a bar on Saturday itself is not, wherever the bar is in the list", () => {
    const onSaturday = bar(edt("2026-06-20T00:30"));
    expect(isClosedDaySession({ ...saturday, bars: [...saturday.bars, onSaturday] })).toBe(false);
    expect(isClosedDaySession({ ...saturday, bars: [onSaturday, ...saturday.bars] })).toBe(false);
    const middle = [...saturday.bars];
    middle.splice(30, 0, onSaturday);
    expect(isClosedDaySession({ ...saturday, bars: middle })).toBe(false);
  });

  it("the evening before Christmas Day is a closed-day session; an ordinary weekday is not", () => {
    const eve = splitSessions(
      minutes(Date.parse("2026-12-24T16:00:00-05:00"), Date.parse("2026-12-24T16:30:00-05:00")),
      {},
      960,
    );
    expect(eve[0].key).toBe("2026-12-25");
    expect(isClosedDaySession(eve[0])).toBe(true);
    expect(isClosedDaySession(days[1])).toBe(false);
    expect(isClosedDaySession({ key: "", label: "", bars: days[1].bars })).toBe(false);
  });
});
