import { describe, expect, it } from "vitest";
import { buildProfile } from "./profile";
import type { VapSource } from "./profileConfig";
import { testBars } from "./testProfiles";
import type { Bar, VapRow } from "./types";
import { anchoredVwapLabel, periodVwapSteps, vwapFromPeriod, vwapPocSentence } from "./vwapSteps";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 13, 30);
const bar = (minute: number, price: number, volume: number): Bar => ({
  time: T0 + minute * MIN,
  open: price,
  high: price,
  low: price,
  close: price,
  volume,
});
// Two-minute periods A, B, C.
const periods = ["A", "B", "C"].map((letter, i) => ({
  letter,
  startTime: T0 + 2 * i * MIN,
  endTime: T0 + 2 * (i + 1) * MIN,
}));

describe("periodVwapSteps", () => {
  it("records the VWAP at each period's end and the current VWAP with its deviation", () => {
    const bars = [bar(0, 100, 10), bar(1, 102, 10), bar(2, 104, 20), bar(3, 104, 0)];
    const r = periodVwapSteps(bars, periods);
    // B has ended only once a later bar exists.
    expect(r.steps).toEqual([{ letter: "A", endTime: T0 + 2 * MIN, vwap: 101 }]);
    expect(r.current).toBeCloseTo(102.5, 12);
    // E[x^2] - mean^2 = 10509 - 10506.25
    expect(r.sd).toBeCloseTo(Math.sqrt(2.75), 9);
    const later = periodVwapSteps([...bars, bar(4, 106, 40)], periods);
    expect(later.steps.map((s) => [s.letter, s.vwap])).toEqual([
      ["A", 101],
      ["B", 102.5],
    ]);
  });

  it("records no step before any volume and answers null without volume", () => {
    const r = periodVwapSteps([bar(0, 100, 0), bar(2, 101, 10), bar(4, 102, 10)], periods);
    expect(r.steps.map((s) => s.letter)).toEqual(["B"]);
    expect(periodVwapSteps([bar(0, 100, 0)], periods)).toEqual({ steps: [], current: null, sd: null });
    expect(periodVwapSteps([], periods)).toEqual({ steps: [], current: null, sd: null });
  });

  it("weights the volume-at-price rows of a minute instead of the typical price", () => {
    const rows: Record<number, VapRow[]> = {
      [T0]: [
        { t: T0, p: 400, v: 5, bv: 5, av: 0 }, // 100.00
        { t: T0, p: 408, v: 15, bv: 0, av: 15 }, // 102.00
        { t: T0, p: 412, v: -1, bv: 0, av: 0 }, // skipped
      ],
    };
    const vap: VapSource = { key: "k", at: (t) => rows[t] };
    const bars = [{ time: T0, open: 100, high: 103, low: 100, close: 100, volume: 20 }];
    expect(periodVwapSteps(bars, periods, { tickSize: 0.25, vap }).current).toBeCloseTo(101.5, 12);
    expect(periodVwapSteps(bars, periods).current).toBeCloseTo(101, 12); // (103 + 100 + 100) / 3
  });

  it("filters outlier bars and bars without a time only with a configuration", () => {
    const bars = [bar(0, 100, 10), bar(1, 100, 10), { ...bar(2, 100, 10), time: NaN }, bar(3, 100 + 20_000, 20)];
    expect(periodVwapSteps(bars, periods, { tickSize: 0.25 }).current).toBe(100);
    expect(periodVwapSteps([bars[0], bars[1], bars[3]], periods).current).toBe(10100);
  });

  it("matches the profile's own VWAP over the session", () => {
    const bars = testBars(0, [
      [100, 101, 99.5, 100.5],
      [100.5, 102, 100.25, 101.75],
    ]);
    const profile = buildProfile(bars, { tickSize: 0.25 });
    expect(periodVwapSteps(bars, profile.periods, profile.config).current).toBeCloseTo(profile.vwap, 9);
  });
});

describe("vwapFromPeriod", () => {
  const bars = [bar(0, 100, 10), bar(2, 110, 10), bar(4, 120, 30)];

  it.each([
    [1, 114],
    [2, 117.5],
    [3, 120],
    [9, 120], // beyond the last period
    [0, 114], // not a period number: from the first
    [NaN, 114],
    [2.7, 117.5],
  ])("from period %d", (n, vwap) => {
    expect(vwapFromPeriod(bars, periods, n, { tickSize: 0.25 })).toBeCloseTo(vwap, 12);
  });

  it("is null without periods or volume and labels the line", () => {
    expect(vwapFromPeriod(bars, [], 1)).toBeNull();
    expect(vwapFromPeriod([bar(0, 100, 0)], periods, 1)).toBeNull();
    expect(anchoredVwapLabel(3)).toBe("aVWAP·P3");
  });
});

describe("vwapPocSentence", () => {
  const fmt = (p: number) => p.toFixed(2);
  const gold = { tickSize: 0.1, ticksPerLevel: 1 };

  it.each([
    // 1900.2 - 1900.1 is 0.10000000000013642 in floats: still one row.
    [1900.2, 1900.1, gold, "VWAP 1900.20 sits on the POC: two sided, symmetric business so far."],
    [1900.1, 1900.2, gold, "VWAP 1900.10 sits on the POC: two sided, symmetric business so far."],
    [1900.5, 1900.1, gold, "VWAP 1900.50 sits 0.40 above the POC: the day's business paid above the time price."],
    [
      1899.75,
      1900.25,
      { tickSize: 0.25, ticksPerLevel: 1 },
      "VWAP 1899.75 sits 0.50 below the POC: the day's business paid below the time price.",
    ],
    // Four ticks per row: a whole point is still on the POC.
    [
      4501,
      4500,
      { tickSize: 0.25, ticksPerLevel: 4 },
      "VWAP 4501.00 sits on the POC: two sided, symmetric business so far.",
    ],
  ])("VWAP %d against POC %d", (vwap, poc, config, text) => {
    expect(vwapPocSentence(vwap, poc, config, fmt)).toBe(text);
  });

  it("says nothing without both prices", () => {
    expect(vwapPocSentence(NaN, 100, gold, fmt)).toBeNull();
  });
});
