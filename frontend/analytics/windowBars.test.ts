import { describe, expect, it } from "vitest";
import type { Bar } from "./types";
import { windowBarsCached } from "./windowBars";

// Minute bars every hour from 00:00 UTC on 2026-06-18 (20:00 New York the evening before).
const bars: Bar[] = Array.from({ length: 24 }, (_, h) => ({
  time: Date.UTC(2026, 5, 18, h),
  open: h,
  high: h,
  low: h,
  close: h,
  volume: 1,
}));
const hours = (list: readonly Bar[]) => list.map((b) => b.open);

describe("windowBarsCached", () => {
  it("keeps the bars whose minute of the day lies in [start, end), wrapping past midnight", () => {
    expect(hours(windowBarsCached(bars, 9 * 60, 12 * 60))).toEqual([9, 10, 11]);
    expect(hours(windowBarsCached(bars, 22 * 60, 2 * 60))).toEqual([0, 1, 22, 23]);
    expect(windowBarsCached(bars, 600, 600)).toEqual([]);
  });

  it("reads the minute in the given zone", () => {
    // 09:30 to 12:00 New York in summer is 13:30 to 16:00 UTC.
    expect(hours(windowBarsCached(bars, 570, 720, "America/New_York"))).toEqual([14, 15]);
  });

  it("answers the same list for the same list and window, and the list itself when it keeps every bar", () => {
    const a = windowBarsCached(bars, 9 * 60, 12 * 60);
    expect(windowBarsCached(bars, 9 * 60, 12 * 60)).toBe(a);
    expect(windowBarsCached(bars, 9 * 60, 12 * 60, "UTC")).not.toBe(a);
    expect(windowBarsCached(bars.slice(), 9 * 60, 12 * 60)).not.toBe(a);
    expect(windowBarsCached(bars, 0, 1440)).toBe(bars);
  });
});
