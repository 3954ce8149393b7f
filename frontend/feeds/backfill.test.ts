import { describe, expect, it } from "vitest";
import {
  backfillEmptyLimit,
  buildWalkSegments,
  dayEndUtcMs,
  defaultHistoryDays,
  gapRepairTargets,
  historySpanChoices,
  ibBackfillPaceMs,
  ibLoadEstimate,
  ibRangeRequestDays,
  isNoDataAnswer,
  maxHistoryDays,
  needsHistoryFill,
  newDaysInSegment,
  openSegment,
  orderFeeds,
  parseHistoryDays,
  quickTickers,
  runFillWalk,
  startFillSchedule,
  stepFillSchedule,
  walkScheduleSpan,
  walkSegmentsOf,
  type WalkAnswer,
  type WalkSegment,
  type WalkState,
} from "./backfill";
import { rollSchedule } from "../market/contracts";
import { tradingDayKey } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";

const DAY = 86_400_000;
const HOUR = 3_600_000;
// Noon New York (EDT) of an April or June 2026 date.
const noon = (key: string) => dayEndUtcMs(key) - 5 * HOUR;
const EMPTY: WalkAnswer = { firstMs: null, newDayCount: 0 };

// Newest first: the June contract over a long stretch, the March contract before it.
const SEGMENTS: WalkSegment[] = [
  { contract: "202606", fromDay: "2026-03-16", toDay: "2026-06-14", entryCursorMs: dayEndUtcMs("2026-04-10") },
  { contract: "202603", fromDay: "2026-03-01", toDay: "2026-03-15", entryCursorMs: dayEndUtcMs("2026-03-15") },
];
const NOW = noon("2026-04-13");

function bars(...times: number[]): Bar[] {
  return times.map((time) => ({ time, open: 1, high: 1, low: 1, close: 1, volume: 1 }));
}

function walk(state: WalkState, answers: WalkAnswer[], target = 21, segments = SEGMENTS): WalkState[] {
  const out: WalkState[] = [];
  for (const a of answers) {
    state = stepFillSchedule(state, segments, a, target);
    out.push(state);
  }
  return out;
}

describe("constants", () => {
  it("pins the walk's production limits and the picker's spans", () => {
    expect([ibRangeRequestDays, backfillEmptyLimit, ibBackfillPaceMs, defaultHistoryDays, maxHistoryDays]).toEqual([
      1, 5, 12_000, 21, 400,
    ]);
    expect(historySpanChoices).toEqual([
      { label: "1 week", days: 5 },
      { label: "1 month", days: 21 },
      { label: "3 months", days: 63 },
      { label: "6 months", days: 126 },
    ]);
    expect(quickTickers).toEqual(["ES", "NQ", "YM", "RTY", "CL", "GC"]);
  });
});

describe("startFillSchedule", () => {
  it("is done at once without segments", () => {
    expect(startFillSchedule([], NOW)).toEqual({
      cursorMs: NOW,
      segIndex: 0,
      daysAdded: 0,
      consecutiveEmpty: 0,
      done: "schedule-end",
    });
  });

  it("starts at the earlier of now and the newest segment's entry", () => {
    expect(startFillSchedule(SEGMENTS, NOW).cursorMs).toBe(SEGMENTS[0].entryCursorMs);
    const early = noon("2026-04-01");
    expect(startFillSchedule(SEGMENTS, early)).toMatchObject({ cursorMs: early, segIndex: 0, done: null });
  });

  it("skips a segment whose stored bars already reach its first day", () => {
    const segs = [{ ...SEGMENTS[0], entryCursorMs: noon("2026-03-14") }, SEGMENTS[1]];
    expect(startFillSchedule(segs, NOW)).toMatchObject({
      cursorMs: SEGMENTS[1].entryCursorMs,
      segIndex: 1,
      done: null,
    });
    const past = [{ ...SEGMENTS[1], entryCursorMs: noon("2026-02-20") }];
    expect(startFillSchedule(past, NOW)).toMatchObject({ segIndex: 0, done: "schedule-end" });
  });
});

describe("stepFillSchedule", () => {
  const start = startFillSchedule(SEGMENTS, NOW);

  it("resets the empty count when bars come and adds their new days", () => {
    const first = noon("2026-04-08");
    const states = walk(start, [EMPTY, EMPTY, { firstMs: first, newDayCount: 1 }]);
    expect(states.map((s) => [s.consecutiveEmpty, s.daysAdded, s.done])).toEqual([
      [1, 0, null],
      [2, 0, null],
      [0, 1, null],
    ]);
    expect(states[0].cursorMs).toBe(start.cursorMs - DAY);
    expect(states[1].cursorMs).toBe(start.cursorMs - 2 * DAY);
    expect(states[2].cursorMs).toBe(first - 1);
  });

  it("ends as exhausted after five empty answers in one segment", () => {
    const states = walk(start, Array(5).fill(EMPTY));
    expect(states.map((s) => s.done)).toEqual([null, null, null, null, "exhausted"]);
    expect(states[4]).toMatchObject({ consecutiveEmpty: 5, segIndex: 0 });
    // A finished walk stays as it is.
    expect(stepFillSchedule(states[4], SEGMENTS, { firstMs: noon("2026-04-01"), newDayCount: 9 }, 21)).toBe(states[4]);
  });

  it("restarts the count on moving into the next segment", () => {
    // 21:00 UTC is 17:00 New York time in summer: the cursor's trading day is the next date.
    const nearStart = { ...start, cursorMs: dayEndUtcMs("2026-03-19") };
    const states = walk(nearStart, Array(6).fill(EMPTY));
    // Four empty answers stay in the June contract; the fifth moves into March.
    expect(states.map((s) => [s.segIndex, s.consecutiveEmpty, s.done])).toEqual([
      [0, 1, null],
      [0, 2, null],
      [0, 3, null],
      [0, 4, null],
      [1, 0, null],
      [1, 1, null],
    ]);
    expect(states[4].cursorMs).toBe(SEGMENTS[1].entryCursorMs);
  });

  it("stops at the target without changing segment", () => {
    const state = { ...start, daysAdded: 20 };
    const firstMs = noon("2026-03-10"); // would move into the March contract
    const next = stepFillSchedule(state, SEGMENTS, { firstMs, newDayCount: 3 }, 21);
    expect(next).toEqual({ cursorMs: firstMs - 1, segIndex: 0, daysAdded: 23, consecutiveEmpty: 0, done: "target" });
  });

  it("moves the cursor back at least 1 ms when the first bar lies after it", () => {
    const next = stepFillSchedule(start, SEGMENTS, { firstMs: start.cursorMs + HOUR, newDayCount: 0 }, 21);
    expect(next.cursorMs).toBe(start.cursorMs - 1);
    const nan = stepFillSchedule(start, SEGMENTS, { firstMs: NaN, newDayCount: 4 }, 21);
    expect(nan).toMatchObject({ cursorMs: start.cursorMs - DAY, consecutiveEmpty: 1, daysAdded: 0 });
    const negative = stepFillSchedule(start, SEGMENTS, { firstMs: noon("2026-04-09"), newDayCount: -2 }, 21);
    expect(negative.daysAdded).toBe(0);
  });

  it("ends at the schedule's end when the last segment is walked past", () => {
    const last = { ...start, segIndex: 1, cursorMs: noon("2026-03-02") };
    const states = walk(last, [EMPTY, EMPTY]);
    expect(states.map((s) => [s.segIndex, s.done])).toEqual([
      [1, null],
      [1, "schedule-end"],
    ]);
  });
});

describe("walk planning", () => {
  it("looks at 2N + 30 days of the schedule", () => {
    expect(walkScheduleSpan(21, NOW)).toEqual({ fromDay: "2026-01-31", toDay: "2026-04-13" });
  });

  it("enters each segment just before its first stored bar, newest first", () => {
    const schedule = rollSchedule("ES", "2026-03-01", "2026-04-13");
    const stored: Record<string, { day: string; barCount: number; firstT: number }[]> = {
      "202606": [
        { day: "2026-04-08", barCount: 1380, firstT: noon("2026-04-07") + 4 * HOUR },
        { day: "2026-04-09", barCount: 1380, firstT: noon("2026-04-08") + 4 * HOUR },
        { day: "2026-03-12", barCount: 10, firstT: noon("2026-03-12") }, // outside the segment
        { day: "2026-04-01", barCount: 0, firstT: noon("2026-04-01") }, // empty day
      ],
    };
    const segs = walkSegmentsOf(schedule, "202606", NOW, (c) => stored[c] ?? []);
    expect(segs).toEqual([
      {
        contract: "202606",
        fromDay: "2026-03-16",
        toDay: "2026-04-13",
        entryCursorMs: noon("2026-04-07") + 4 * HOUR - 1,
      },
      { contract: "202603", fromDay: "2026-03-01", toDay: "2026-03-15", entryCursorMs: dayEndUtcMs("2026-03-15") },
    ]);
    expect(walkSegmentsOf(null, "202603", NOW, () => [])).toEqual([openSegment("202603", NOW)]);
  });

  it("reads the stored days per contract and falls back to an open segment", async () => {
    const asked: string[] = [];
    const cache = {
      async getDaySummaries(contract: string, tf: string) {
        asked.push(`${contract} ${tf}`);
        if (contract === "ES:202603") throw new Error("database is locked");
        return [];
      },
    };
    const segs = await buildWalkSegments(cache, "ES", "202606", 5, NOW);
    expect(asked).toEqual(["ES:202603 1m", "ES:202606 1m"]);
    expect(segs.map((s) => s.contract)).toEqual(["202606", "202603"]);
    const open = await buildWalkSegments(cache, "ZC", "202607", 5, NOW);
    expect(open).toEqual([{ contract: "202607", fromDay: "0000-01-01", toDay: "9999-12-31", entryCursorMs: NOW }]);
  });

  it("counts new days inside the segment only", () => {
    const seg = SEGMENTS[1];
    const b = bars(
      noon("2026-03-10"),
      noon("2026-03-10") + HOUR,
      noon("2026-03-11"),
      noon("2026-03-12"),
      noon("2026-03-17"),
    );
    expect(newDaysInSegment(b, new Set(["2026-03-11"]), seg)).toBe(2);
  });
});

describe("runFillWalk", () => {
  function driver(answers: (Bar[] | Error)[], extra: { connecting?: boolean[]; stopAfter?: number } = {}) {
    const requests: { contract: string; endMs: number }[] = [];
    const sleeps: number[] = [];
    const connecting = [...(extra.connecting ?? [])];
    let i = 0;
    return {
      requests,
      sleeps,
      run: (targetDays: number) =>
        runFillWalk({
          segments: SEGMENTS,
          targetDays,
          now: () => NOW,
          request: async (seg, endMs) => {
            requests.push({ contract: seg.contract, endMs });
            const a = answers[i++] ?? [];
            if (a instanceof Error) throw a;
            return a;
          },
          absorb: async (seg, got) => newDaysInSegment(got, new Set(), seg),
          sleep: async (ms) => {
            sleeps.push(ms);
          },
          isConnecting: () => connecting.shift() ?? false,
          shouldStop: () => extra.stopAfter !== undefined && requests.length >= extra.stopAfter,
        }),
    };
  }

  it("walks day by day, treats no-data answers as empty and paces every request", async () => {
    const d = driver([
      new Error("Historical data error: HMDS query returned no data: ESM6@CME Trades"),
      bars(noon("2026-04-08"), noon("2026-04-08") + HOUR),
      bars(noon("2026-04-07")),
    ]);
    const out = await d.run(2);
    expect(out).toMatchObject({ stopped: false, state: { done: "target", daysAdded: 2 } });
    expect(out.error).toBeUndefined();
    expect(d.requests).toEqual([
      { contract: "202606", endMs: dayEndUtcMs("2026-04-10") },
      { contract: "202606", endMs: dayEndUtcMs("2026-04-09") },
      { contract: "202606", endMs: noon("2026-04-08") - 1 },
    ]);
    expect(d.sleeps).toEqual([12_000, 12_000]);
  });

  it("ends with the error of any other failure", async () => {
    const d = driver([new Error("Not connected to IB Gateway.")]);
    expect(await d.run(5)).toMatchObject({ stopped: false, error: "Not connected to IB Gateway." });
    expect(d.sleeps).toEqual([]);
  });

  it("waits while the connection is still connecting, and stops on request", async () => {
    const d = driver([], { connecting: [true, true], stopAfter: 2 });
    const out = await d.run(5);
    expect(out.stopped).toBe(true);
    expect(d.requests).toHaveLength(2);
    expect(d.sleeps).toEqual([2_000, 2_000, 12_000]);
  });

  it("ends exhausted after five empty answers", async () => {
    const d = driver([]);
    const out = await d.run(5);
    expect(out.state).toMatchObject({ done: "exhausted", consecutiveEmpty: 5 });
    expect(d.requests).toHaveLength(5);
    expect(d.sleeps).toHaveLength(4);
  });
});

describe("small helpers", () => {
  it("puts a day's request end at 21:00 UTC and lists gaps newest first", () => {
    expect(dayEndUtcMs("2026-04-08")).toBe(Date.UTC(2026, 3, 8, 21));
    expect(dayEndUtcMs("April 8")).toBeNaN();
    expect(gapRepairTargets(["2026-04-06", "2026-04-08", "2026-04-07", "2026-04-08"])).toEqual([
      { day: "2026-04-08", endMs: Date.UTC(2026, 3, 8, 21) },
      { day: "2026-04-07", endMs: Date.UTC(2026, 3, 7, 21) },
      { day: "2026-04-06", endMs: Date.UTC(2026, 3, 6, 21) },
    ]);
  });

  it.each([
    ["HMDS query returned no data: ESM6", true],
    [new Error("Historical Market Data Service error message:HMDS query returned no data"), true],
    ["pacing violation", false],
    [undefined, false],
  ])("isNoDataAnswer(%s) is %s", (err, yes) => {
    expect(isNoDataAnswer(err)).toBe(yes);
  });

  it.each([
    ["0", null],
    ["12", 12],
    [" 12.9 ", 12],
    ["999", 400],
    ["", null],
    ["   ", null],
    ["ten", null],
    ["-3", null],
  ])("parseHistoryDays(%j) is %s", (text, days) => {
    expect(parseHistoryDays(text)).toBe(days);
  });

  it.each([
    [5, "about 1 min to load"],
    [21, "about 6 min to load"],
    [126, "about 35 min to load"],
    [0, "about 1 min to load"],
  ])("ibLoadEstimate(%s) is %s", (days, text) => {
    expect(ibLoadEstimate(days)).toBe(text);
  });

  it("orders feeds by preference, once each", () => {
    expect(orderFeeds(["ib", "databento", "rithmic"], ["rithmic", "ib"])).toEqual(["rithmic", "ib", "databento"]);
    expect(orderFeeds(["ib", "databento"], ["rithmic", "databento", "databento"])).toEqual(["databento", "ib"]);
    const records = [{ id: "ib" }, { id: "rithmic" }];
    expect(orderFeeds(records, ["rithmic"], (r) => r.id)).toEqual([{ id: "rithmic" }, { id: "ib" }]);
  });
});

describe("needsHistoryFill", () => {
  type Day = { complete: boolean; barCount: number };
  function cacheWith(days: Record<string, Day[]>, asked: string[] = []) {
    return {
      async getDaySummaries(contract: string, tf: string) {
        asked.push(`${contract} ${tf}`);
        if (contract === "broken") throw new Error("disk I/O error");
        return days[`${contract} ${tf}`] ?? [];
      },
    };
  }

  it("is false without a cache and true for an unknown or unscheduled symbol", async () => {
    expect(await needsHistoryFill(null, "ES", "ib", NOW)).toBe(false);
    expect(await needsHistoryFill(cacheWith({}), "FOO", "databento", NOW)).toBe(true);
    expect(await needsHistoryFill(cacheWith({}), "ZC", "rithmic", NOW)).toBe(true);
    expect(await needsHistoryFill(cacheWith({}), "AAPL", "ib", NOW)).toBe(true);
  });

  it("finds a complete Databento day of an older contract within 600 days", async () => {
    const asked: string[] = [];
    const cache = cacheWith({ "ES:202509 tick-1m": [{ complete: true, barCount: 1380 }] }, asked);
    expect(await needsHistoryFill(cache, "ES", "databento", NOW)).toBe(false);
    expect(asked[0]).toBe("ES:202409 tick-1m");
    expect(asked).toContain("ES:202509 tick-1m");
    expect(tradingDayKey(NOW - 600 * DAY)).toBe("2024-08-21");
  });

  it("needs complete days with bars; partial or empty days do not count", async () => {
    const cache = cacheWith({
      "ES:202606 1m": [
        { complete: false, barCount: 900 },
        { complete: true, barCount: 0 },
      ],
    });
    expect(await needsHistoryFill(cache, "ES", "ib", NOW)).toBe(true);
    const filled = cacheWith({ "ES:202606 1m": [{ complete: true, barCount: 1380 }] });
    expect(await needsHistoryFill(filled, "ES", "ib", NOW)).toBe(false);
    expect(await needsHistoryFill(filled, "es", "ib", NOW)).toBe(false);
  });
});
