// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Bar } from "../analytics/types";
import { tradingDayStartMs } from "../market/contracts";
import {
  addNewBars,
  barDays,
  clearBlockedReason,
  clearChoices,
  daySummariesFor,
  historyCoverage,
  retentionChoices,
  retentionCutoff,
  unchangedDays,
  type ClearFlags,
  type StoredDay,
} from "./retention";

const bar = (time: number, close = 100): Bar => ({ time, open: close, high: close, low: close, close, volume: 1 });

describe("retention", () => {
  it("offers the four choices, and All days for a clear", () => {
    expect(retentionChoices.map((c) => [c.id, c.label, c.months])).toEqual([
      ["3m", "3 months", 3],
      ["6m", "6 months", 6],
      ["1y", "1 year", 12],
      ["3y", "3 years", 36],
    ]);
    expect(clearChoices.map((c) => c.id)).toEqual(["3m", "6m", "1y", "3y", "all"]);
    expect(clearChoices[4]).toEqual({ id: "all", label: "All days" });
  });

  it.each<[string, number, string, string]>([
    ["3 months from 31 May rolls into March", Date.UTC(2026, 4, 31, 12), "3m", "2026-03-03"],
    ["1 year from 31 March", Date.UTC(2026, 2, 31, 12), "1y", "2025-03-31"],
    ["6 months from 31 August", Date.UTC(2026, 7, 31, 12), "6m", "2026-03-03"],
    ["3 years from 29 February", Date.UTC(2028, 1, 29, 12), "3y", "2025-03-01"],
    ["all before 16:00 New York", Date.UTC(2026, 5, 16, 19, 59), "all", "2026-06-16"],
    ["all after 16:00 New York: the day has rolled", Date.UTC(2026, 5, 16, 20, 0), "all", "2026-06-17"],
  ])("%s", (_name, now, id, keep) => {
    expect(retentionCutoff(now, id)).toEqual({ keepFromDay: keep, cutoffMs: tradingDayStartMs(keep) });
  });

  it("refuses an id that is not a clear choice", () => {
    expect(() => retentionCutoff(Date.UTC(2026, 0, 5), "2y")).toThrow('"2y" is not a retention choice.');
    expect(() => retentionCutoff(NaN, "3m")).toThrow(RangeError);
  });
});

describe("clear blocked", () => {
  it.each<[string, string, ClearFlags, string | null]>([
    ["a clear running", "daily", { purgeBusy: true }, "A clear is still running. Try again when it finishes."],
    [
      "another confirmation open",
      "bars",
      { otherConfirmOpen: true, tickFillRunning: true },
      "Finish the other clear first: press Delete or Cancel there.",
    ],
    ["daily while fills run", "daily", { tickFillRunning: true, backfillRunning: true, tickFeed: "Rithmic" }, null],
    [
      "tick while reading Databento",
      "tick",
      { tickFeed: "Databento", tickFillRunning: true },
      "This chart is reading Databento. Disconnect Databento in Connections, then clear.",
    ],
    [
      "bars while a tick fill runs",
      "bars",
      { tickFeed: "Databento", tickFillRunning: true },
      "Tick history is still downloading. Try again when it finishes.",
    ],
    [
      "bars during the backfill",
      "bars",
      { backfillRunning: true },
      "The IB backfill is still running. Try again when it finishes.",
    ],
    ["nothing in the way", "tick", { tickFeed: null }, null],
  ])("%s", (_name, scope, flags, text) => {
    expect(clearBlockedReason(scope, flags)).toBe(text);
  });
});

describe("coverage", () => {
  const fri = "2026-06-12";
  const mon = "2026-06-15";
  const tue = "2026-06-16";
  const s = (day: string, barCount = 100) => ({ day, barCount });

  it.each<[string, { day: string; barCount: number }[], (d: string) => boolean, string[]]>([
    ["Monday a closed holiday", [s(fri), s(tue)], (d) => d === mon, []],
    ["Monday an ordinary day", [s(fri), s(tue)], () => false, [mon]],
    ["Monday stored without bars", [s(fri), s(mon, 0), s(tue)], () => false, [mon]],
  ])("Friday and Tuesday with %s", (_name, summaries, closed, gaps) => {
    expect(historyCoverage(summaries, "2026-06-20", closed)).toEqual({ days: 2, gaps, firstDay: fri, lastDay: tue });
  });

  it("never counts weekends, today or the exchange's closed days as gaps", () => {
    expect(historyCoverage([s("2026-06-05"), s("2026-06-10")], "2026-06-09").gaps).toEqual(["2026-06-08"]);
    // Christmas Day 2026 is a Friday the exchange is closed.
    expect(historyCoverage([s("2026-12-24"), s("2026-12-28")], "2027-01-04").gaps).toEqual([]);
  });

  it("a single day and no days", () => {
    expect(historyCoverage([s(fri), s(fri)], tue)).toEqual({ days: 1, gaps: [], firstDay: fri, lastDay: fri });
    expect(historyCoverage([s(fri, 0)], tue)).toEqual({ days: 0, gaps: [], firstDay: null, lastDay: null });
  });
});

describe("unchanged days and bar maps", () => {
  it("unchangedDays keeps stored matches in fresh order, never today", () => {
    const stored = new Map<string, StoredDay>([
      ["2026-06-15", { barCount: 10, lastT: 5 }],
      ["2026-06-16", { barCount: 10, lastT: 5 }],
      ["2026-06-12", { barCount: 10, lastT: 5 }],
      ["2026-06-11", { barCount: 0, lastT: 0 }],
    ]);
    const fresh = [
      { day: "2026-06-16", barCount: 10, lastT: 5 },
      { day: "2026-06-15", barCount: 10, lastT: 5 },
      { day: "2026-06-12", barCount: 10, lastT: 6 },
      { day: "2026-06-11", barCount: 0, lastT: 0 },
      { day: "2026-06-10", barCount: 10, lastT: 5 },
    ];
    expect(unchangedDays(stored, fresh, "2026-06-16")).toEqual(["2026-06-15"]);
  });

  it("addNewBars keeps what is there; barDays and daySummariesFor by trading day", () => {
    const t1 = Date.UTC(2026, 5, 15, 14); // 10:00 New York, Monday
    const t2 = Date.UTC(2026, 5, 15, 20, 30); // 16:30: the next trading day
    const map = new Map<number, Bar>([[t1, bar(t1, 1)]]);
    expect(addNewBars(map, [bar(t1, 2), bar(t2, 3), bar(t2, 4)])).toBe(1);
    expect(map.get(t1)!.close).toBe(1);
    expect(map.get(t2)!.close).toBe(3);
    expect([...barDays(map.values())]).toEqual(["2026-06-15", "2026-06-16"]);
    expect(daySummariesFor(map, "ES:202609", "1m", new Set(["2026-06-16"]))).toEqual([
      {
        contract: "ES:202609",
        tf: "1m",
        day: "2026-06-16",
        barCount: 1,
        volume: 1,
        firstT: t2,
        lastT: t2,
        complete: false,
      },
    ]);
    expect(daySummariesFor(map, "ES:202609", "1m", new Set())).toEqual([]);
  });
});
