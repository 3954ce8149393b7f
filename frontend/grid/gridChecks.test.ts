import { describe, expect, it } from "vitest";
import { tradingDayKey } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";
import { rollSchedule, stitchRolledBars, tradingDayStartMs } from "../market/contracts";
import { minutesByFrontContract } from "./gridChecks";

const minuteMs = 60_000;

/** Every minute from the start of `fromDay`'s trading day to `toMs`. */
function minutes(fromDay: string, toMs: number): Bar[] {
  const out: Bar[] = [];
  for (let t = tradingDayStartMs(fromDay); t < toMs; t += minuteMs)
    out.push({ time: t, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10 });
  return out;
}

describe("minutesByFrontContract", () => {
  const cases = [
    { why: "across the June roll of ES", root: "ES", current: "202609", from: "2026-05-25", to: "2026-07-02" },
    { why: "across two rolls of NQ", root: "NQ", current: "202612", from: "2026-05-20", to: "2026-10-01" },
    { why: "inside one contract's reign", root: "YM", current: "202609", from: "2026-07-06", to: "2026-07-20" },
  ];
  it.each(cases)(
    "stores each minute under its day's front contract, and the reader stitches them back whole: $why",
    (c) => {
      const now = tradingDayStartMs(c.to) + 6 * 3_600_000;
      const bars = minutes(c.from, now);
      const split = minutesByFrontContract(c.root, c.current, bars, now);
      const schedule = rollSchedule(c.root, tradingDayKey(bars[0].time), tradingDayKey(now));
      expect([...split.keys()].sort()).toEqual(schedule.segments.map((s) => s.contract).sort());
      for (const [month, own] of split) {
        const seg = schedule.segments.find((s) => s.contract === month)!;
        const inside = own.every((b) => seg.fromDay <= tradingDayKey(b.time) && tradingDayKey(b.time) <= seg.toDay);
        expect(inside).toBe(true);
      }
      expect(stitchRolledBars(schedule, split).bars).toEqual(bars);
    },
  );

  it("keeps a root without a roll schedule on its current contract", () => {
    const now = tradingDayStartMs("2026-07-10");
    const bars = minutes("2026-07-06", now);
    expect([...minutesByFrontContract("NOPE", "202609", bars, now)]).toEqual([["202609", bars]]);
    expect(minutesByFrontContract("ES", "202609", [], now).size).toBe(0);
  });
});
