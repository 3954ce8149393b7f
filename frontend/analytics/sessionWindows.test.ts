import { describe, expect, it } from "vitest";
import { exchangeTimeZone } from "./exchangeTime";
import type { Session } from "./sessions";
import {
  clipSessionsAt,
  dateRangeBounds,
  filterSessionsByRange,
  lastBarTime,
  migrateMinuteSettings,
  migrateTabStates,
  resolveSessionWindow,
  type LoadRange,
  type ProfileSetWindow,
} from "./sessionWindows";

const set = (id: string, sessionStart: number, sessionEnd: number, over: Partial<ProfileSetWindow> = {}) => ({
  id,
  enabled: true,
  sessionStart,
  sessionEnd,
  periodMinutes: 30,
  ticksPerLevel: 1,
  ...over,
});
const rth = set("rth", 570, 960);
const on = set("on", 960, 570);
const open = set("open", 570, 630);
const globex = set("globex", 1080, 1020);
const single = { start: 540, end: 900, period: 15, ticks: 2 };

// Wednesday 2026-06-17, New York on summer time (UTC-4).
const ny = (h: number, m = 0) => Date.UTC(2026, 5, 17, h + 4, m);

describe("resolveSessionWindow", () => {
  it.each([
    ["10:00 with RTH and ON", [rth, on], ny(10), "live", "rth"],
    ["17:00 with RTH and ON", [rth, on], ny(17), "live", "on"],
    ["10:00, the shortest window holding it wins", [rth, on, open], ny(10), "live", "open"],
    ["10:00, equal windows: the first in list order", [set("a", 570, 960), rth], ny(10), "live", "a"],
    // Neither holds 17:30: the set that ended most recently (18:00-17:00 ended 30 minutes before).
    ["17:30 with 18:00-17:00 and 09:30-16:00", [globex, rth], ny(17, 30), "live", "globex"],
    // 09:00: ON has not ended yet today, RTH ended at 16:00 yesterday.
    ["closed at 09:00", [rth, on], ny(9), "closed", "rth"],
    // A set ending later in the day than the instant ended yesterday (a true modulo, never negative).
    ["closed at 09:00, ends 10:00 and 08:00", [set("ten", 0, 600), set("eight", 0, 480)], ny(9), "closed", "eight"],
    ["closed at 16:05", [on, rth], ny(16, 5), "closed", "rth"],
    ["no instant: the first enabled set", [set("off", 0, 60, { enabled: false }), on, rth], null, "live", "on"],
  ] as const)("%s", (_name, sets, instant, mode, id) => {
    const w = resolveSessionWindow({ single, mode, sets, nowMs: instant, zone: exchangeTimeZone, tickMult: 1 });
    expect(w.setId).toBe(id);
  });

  it("uses the single settings without an enabled set, their ticks not multiplied", () => {
    const sets = [set("off", 570, 960, { enabled: false })];
    expect(
      resolveSessionWindow({ single, mode: "live", sets, nowMs: ny(10), zone: exchangeTimeZone, tickMult: 4 }),
    ).toEqual({ setId: null, ...single });
  });

  it("multiplies a set's ticks by the rounded multiplier (2 ticks at 2.4 give 4)", () => {
    const w = resolveSessionWindow({
      single,
      mode: "live",
      sets: [set("rth", 570, 960, { ticksPerLevel: 2, periodMinutes: 5 })],
      nowMs: ny(10),
      zone: exchangeTimeZone,
      tickMult: 2.4,
    });
    expect(w).toEqual({ setId: "rth", start: 570, end: 960, period: 5, ticks: 4 });
  });
});

describe("date ranges", () => {
  const keys = ["2026-04-29", "2026-06-14", "2026-06-15", "2026-06-16", "2026-06-17"];
  const sessions = keys.map((key) => ({ key }));
  // The day rolls at 18:00 exchange time.
  it.each([
    ["all", { mode: "all" }, ny(12), null],
    ["week on a Wednesday: from Monday", { mode: "week" }, ny(12), { lo: "2026-06-15" }],
    [
      "week on Sunday evening after 18:00: that Monday",
      { mode: "week" },
      Date.UTC(2026, 5, 14, 22, 30),
      { lo: "2026-06-15" },
    ],
    [
      "week on Sunday before 18:00: the Monday before",
      { mode: "week" },
      Date.UTC(2026, 5, 14, 21, 30),
      { lo: "2026-06-08" },
    ],
    ["month", { mode: "month" }, ny(12), { lo: "2026-06-01" }],
    ["2months on 12-31", { mode: "2months" }, Date.UTC(2026, 11, 31, 17), { lo: "2026-10-31" }],
    ["2months on 04-30: 30 February rolls over", { mode: "2months" }, Date.UTC(2026, 3, 30, 16), { lo: "2026-03-02" }],
    ["custom with only an end", { mode: "custom", end: "2026-06-15" }, ny(12), { lo: "0000-01-01", hi: "2026-06-15" }],
    ["custom with a start", { mode: "custom", start: "2026-06-16" }, ny(12), { lo: "2026-06-16" }],
  ] as const)("%s", (_name, range, now, bounds) => {
    expect(dateRangeBounds(range as LoadRange, now)).toEqual(bounds);
  });

  it("keeps the sessions inside the bounds, and the list itself when it keeps all", () => {
    expect(filterSessionsByRange(sessions, { mode: "week" }, ny(12)).map((s) => s.key)).toEqual(keys.slice(2));
    expect(filterSessionsByRange(sessions, { mode: "custom", end: "2026-06-15" }, ny(12))).toHaveLength(3);
    expect(filterSessionsByRange(sessions, { mode: "all" }, ny(12))).toBe(sessions);
    expect(filterSessionsByRange(sessions, { mode: "2months" }, ny(12))).toBe(sessions);
  });
});

const bar = (time: number) => ({ time, open: 1, high: 1, low: 1, close: 1, volume: 1 });
const day = (key: string, times: number[]): Session => ({ key, label: key, bars: times.map(bar) });

describe("lastBarTime and clipSessionsAt", () => {
  const a = day("2026-06-15", [100, 200]);
  const b = day("2026-06-16", [1000, 60_000 + 1000, 120_000 + 1000]);
  const c = day("2026-06-17", [500_000]);

  it("takes the newest session with bars that is not skipped", () => {
    expect(lastBarTime([a, b, day("x", [])])).toBe(121_000);
    expect(lastBarTime([a, b, c], (s) => s === c)).toBe(121_000);
    expect(lastBarTime([])).toBeNull();
  });

  it("sees the sessions as at the instant: earlier whole, the clipped day up to the ended bars, later ones empty", () => {
    const clipped = clipSessionsAt([a, b, c], 1000, 121_000);
    expect(clipped[0]).toBe(a);
    expect(clipped[1].bars.map((x) => x.time)).toEqual([1000, 61_000]);
    expect(clipped[2].bars).toEqual([]);
    expect(clipSessionsAt([a, b], 1000, 10_000_000)[1]).toBe(b);
  });
});

describe("the minute-settings migration", () => {
  const summer = Date.UTC(2026, 5, 17, 12);
  const winter = Date.UTC(2026, 0, 14, 12);

  it("shifts UTC minutes into exchange time, sets included, other fields as they were", () => {
    const stored = {
      sessionStart: 810,
      sessionEnd: 1200,
      compositeWinStart: 100,
      compositeWinEnd: "x",
      vaPercent: 70,
      profileSets: [{ id: "rth", sessionStart: 810, sessionEnd: 1200 }, "junk"],
    };
    expect(migrateMinuteSettings(stored, exchangeTimeZone, summer)).toEqual({
      sessionStart: 570,
      sessionEnd: 960,
      compositeWinStart: 1300,
      compositeWinEnd: "x",
      vaPercent: 70,
      profileSets: [{ id: "rth", sessionStart: 570, sessionEnd: 960 }, "junk"],
    });
    expect(migrateMinuteSettings({ sessionStart: 870 }, exchangeTimeZone, winter)).toEqual({ sessionStart: 570 });
  });

  it("migrates each workspace's state and its look, leaving other entries alone", () => {
    const list = [{ name: "a", state: { sessionStart: 810, look: { sessionEnd: 1200 } } }, { name: "b" }, 3];
    expect(migrateTabStates(list, exchangeTimeZone, summer)).toEqual([
      { name: "a", state: { sessionStart: 570, look: { sessionEnd: 960 } } },
      { name: "b" },
      3,
    ]);
    expect(migrateTabStates("nope", exchangeTimeZone, summer)).toBe("nope");
  });
});
