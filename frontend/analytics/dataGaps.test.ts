import { describe, expect, it } from "vitest";
import { closingSpike, dataGapMinutes, findDataGaps, overlapsDataGap } from "./dataGaps";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 14, 0); // 10:00 New York

const at = (...offsets: number[]) => offsets.map((m) => ({ time: T0 + m * MIN }));

describe("data gaps", () => {
  it.each([
    ["3 missing minutes (10:01 - 10:03)", at(0, 4), [{ fromTime: T0 + MIN, toTime: T0 + 4 * MIN, minutes: 3 }]],
    ["2 missing minutes", at(0, 3), []],
    ["consecutive minutes", at(0, 1, 2), []],
    [
      "two holes",
      at(0, 5, 6, 16),
      [
        { fromTime: T0 + MIN, toTime: T0 + 5 * MIN, minutes: 4 },
        { fromTime: T0 + 7 * MIN, toTime: T0 + 16 * MIN, minutes: 9 },
      ],
    ],
    [
      "a bar time a few seconds off the minute",
      [{ time: T0 }, { time: T0 + 4 * MIN + 2_000 }],
      [{ fromTime: T0 + MIN, toTime: T0 + 4 * MIN + 2_000, minutes: 3 }],
    ],
    ["no bars", [], []],
  ])("%s", (_name, bars, gaps) => {
    expect(findDataGaps(bars)).toEqual(gaps);
  });

  it("takes a smaller minimum", () => {
    expect(findDataGaps(at(0, 3), 2)).toHaveLength(1);
    expect(findDataGaps(at(0, 2), 2)).toHaveLength(0);
  });

  it.each([
    // the hole covers [10:01, 10:04)
    ["an interval ending where the hole starts", 0, 1, false],
    ["an interval starting where the hole ends", 4, 6, false],
    ["an interval reaching one minute into the hole", 0, 2, true],
    ["an interval inside the hole", 2, 3, true],
    ["an interval spanning the hole", -5, 10, true],
  ])("%s", (_name, from, to, overlaps) => {
    const gaps = findDataGaps(at(0, 4));
    expect(overlapsDataGap(gaps, T0 + from * MIN, T0 + to * MIN)).toBe(overlaps);
  });

  it("adds up the missing minutes", () => {
    expect(dataGapMinutes(findDataGaps(at(0, 5, 6, 16)))).toBe(13);
    expect(dataGapMinutes([])).toBe(0);
  });
});

describe("closingSpike", () => {
  // Sixty minutes before the cutoff trading 100 - 101, then the last part.
  const before: Bar[] = Array.from({ length: 60 }, (_, i) => ({
    time: T0 + i * MIN,
    open: 100.5,
    high: 101,
    low: 100,
    close: 100.5,
    volume: 1,
  }));
  const cutoffMs = T0 + 60 * MIN;
  const tail = (spans: [number, number, number][]) =>
    spans.map(([low, high, close], i) => ({ time: cutoffMs + i * MIN, open: close, high, low, close, volume: 1 }));

  it.each([
    [
      "a break up that holds",
      [
        [100.5, 100.75, 100.75],
        [100.75, 101.5, 101.25],
        [101, 102, 101.75],
      ],
      { dir: "up", base: 101, extreme: 102, size: 1, startAt: cutoffMs + 2 * MIN, close: 101.75, confirmed: true },
    ],
    [
      "a break up that closes back inside",
      [
        [100.5, 101.5, 101],
        [100.5, 101, 100.75],
      ],
      { dir: "up", base: 101, extreme: 101.5, size: 0.5, startAt: cutoffMs + MIN, close: 100.75, confirmed: false },
    ],
    [
      "a break down that holds",
      [[99.5, 100.5, 99.75]],
      { dir: "down", base: 100, extreme: 99.5, size: 0.5, startAt: cutoffMs + MIN, close: 99.75, confirmed: true },
    ],
    [
      "both sides, closing below",
      [
        [100.5, 102, 101],
        [99.75, 101, 99.75],
      ],
      { dir: "down", base: 100, extreme: 99.75, confirmed: true },
    ],
    [
      "both sides, closing inside, the larger break up",
      [
        [100.5, 102, 101],
        [99.75, 101, 100.5],
      ],
      { dir: "up", extreme: 102, confirmed: false },
    ],
    [
      "both sides, closing inside, equal breaks",
      [
        [100.5, 101.5, 101],
        [99.5, 101, 100.5],
      ],
      { dir: "up", extreme: 101.5, confirmed: false },
    ],
  ] as [string, [number, number, number][], object][])("%s", (_name, spans, spike) => {
    expect(closingSpike([...before, ...tail(spans)], { cutoffMs })).toMatchObject(spike);
  });

  it.each([
    ["no bars", [] as Bar[]],
    ["no break of either extreme", [...before, ...tail([[100, 101, 100.5]])]],
    ["no bar after the cutoff", before],
    [
      "no bar before the cutoff",
      tail([
        [100, 101, 100.5],
        [101, 102, 102],
      ]),
    ],
    ["a hole in the tape", [...before.slice(0, 30), ...before.slice(34), ...tail([[101, 102, 102]])]],
  ])("null with %s", (_name, bars) => {
    expect(closingSpike(bars, { cutoffMs })).toBeNull();
  });

  it("counts a bar ending exactly at the cutoff as before it", () => {
    const bars = [...before, ...tail([[100, 100.5, 100.5]])];
    // The bar at cutoff - 1 minute ends at the cutoff; moving the cutoff a minute earlier puts it in the last part.
    expect(closingSpike(bars, { cutoffMs })).toBeNull();
    const lifted = bars.map((b, i) => (i === 59 ? { ...b, high: 101.25 } : b));
    expect(closingSpike(lifted, { cutoffMs: cutoffMs - MIN })).toMatchObject({
      dir: "up",
      base: 101,
      extreme: 101.25,
      startAt: cutoffMs,
    });
  });
});
