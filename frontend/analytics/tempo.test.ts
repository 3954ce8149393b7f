import { describe, expect, it } from "vitest";
import { knobDefaults } from "./knobs";
import { computeTempo, countShrinkingPeriods, tempoLabel, volumeTrend, type TempoRead } from "./tempo";
import type { Bar } from "./types";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 18, 13, 30);

/** One-minute bars closing at the given prices (a hole where a close is null). */
function closes(list: readonly (number | null)[], start = T0): Bar[] {
  const out: Bar[] = [];
  list.forEach((c, i) => {
    if (c !== null) out.push({ time: start + i * MIN, open: c, high: c, low: c, close: c, volume: 1 });
  });
  return out;
}

/** Closes that move by the given steps (in price) from 100. */
function stepped(steps: readonly number[], from = 100): number[] {
  const out = [from];
  for (const s of steps) out.push(out[out.length - 1] + s);
  return out;
}

describe("computeTempo", () => {
  it("answers the neutral read without bars", () => {
    expect(computeTempo([], { letterHeight: 0.25 })).toEqual({
      paceClass: "normal",
      pace: NaN,
      q1: NaN,
      q3: NaN,
      samples: 0,
      paceSpeaking: false,
      shrinkingPeriods: 0,
      shrinkFloor: knobDefaults["tempo.shrinkMin"],
    });
  });

  it("samples the travel over the look-back in rows, and speaks no class from three samples", () => {
    // Five-minute look-back: the first sample is at the sixth bar.
    const bars = closes([100, 100.25, 100.5, 100.75, 101, 101.25, 101.5, 102.5]);
    const read = computeTempo(bars, { letterHeight: 0.25 });
    expect(read.samples).toBe(3);
    expect(read.paceSpeaking).toBe(false);
    expect(read.paceClass).toBe("normal");
    // |102.50 - 100.50| / 0.25
    expect(read.pace).toBe(8);
    expect(computeTempo(bars, { letterHeight: 0.25, knobs: { minSample: 3 } }).paceSpeaking).toBe(true);
  });

  it.each([
    // steps of one-minute samples in rows; hysteresis; class
    ["the last sample fast", [1, 2, 3, 4, 5, 6, 4, 8], 1, "fast"],
    ["the last two fast and normal, hysteresis 2", [1, 2, 3, 4, 5, 6, 4, 8], 2, "normal"],
    ["the last two fast, hysteresis 2", [1, 2, 3, 4, 5, 6, 7, 8], 2, "fast"],
    ["the last sample slow", [5, 6, 7, 8, 4, 3, 2, 1], 1, "slow"],
    ["the last sample between the quartiles", [1, 2, 3, 4, 5, 6, 7, 4], 1, "normal"],
    ["more agreeing samples asked than there are", [8, 8, 8, 8], 5, "normal"],
  ] as const)("%s", (_name, steps, hysteresis, paceClass) => {
    const read = computeTempo(closes(stepped(steps)), { letterHeight: 1, knobs: { windowMin: 1, hysteresis } });
    expect(read.paceSpeaking).toBe(true);
    expect(read.paceClass).toBe(paceClass);
  });

  it("takes the quartiles of all samples with linear interpolation", () => {
    const read = computeTempo(closes(stepped([1, 2, 3, 4, 5, 6, 7, 8])), { letterHeight: 1, knobs: { windowMin: 1 } });
    expect([read.q1, read.q3, read.samples]).toEqual([2.75, 6.25, 8]);
  });

  it("equal travels on tick 0.1 are equal samples", () => {
    // Steps 0.2, 0.2, 0.2 between these closes come out 2.0000000000000284,
    // 2.0000000000000284 and 1.9999999999998863 rows in floats.
    const bars = closes([90, 90.1, 90.2, 90.3, 90.4, 90.5, 90.7, 90.9, 91.1]);
    const read = computeTempo(bars, { letterHeight: 0.1, knobs: { windowMin: 1 } });
    expect(read.pace).toBe(2);
    expect(read.q3).toBe(2);
    expect(read.paceClass).toBe("fast");
  });

  it("takes no sample whose look-back spans a hole in the tape", () => {
    // Minutes 6 - 8 missing: samples at minutes 9 .. 13 would reach across it.
    const list = stepped(Array.from({ length: 15 }, () => 0.25)).map((c, i) => (i >= 6 && i <= 8 ? null : c));
    const read = computeTempo(closes(list), { letterHeight: 0.25, knobs: { minSample: 1 } });
    // Samples at minutes 5, 14 and 15 only.
    expect(read.samples).toBe(3);
  });

  it("weighs today's samples against the prior session's", () => {
    const today = closes(stepped([1, 1, 1, 1, 1, 1, 1, 1]));
    const calm = computeTempo(today, { letterHeight: 1, knobs: { windowMin: 1 } });
    expect(calm.paceClass).toBe("fast"); // every sample equals the upper quartile
    const priorBars = closes(stepped(Array.from({ length: 30 }, (_, i) => (i % 2 ? 4 : -4))), T0 - 60 * MIN);
    const read = computeTempo(today, { letterHeight: 1, knobs: { windowMin: 1 }, priorBars });
    expect(read.samples).toBe(38);
    expect(read.paceClass).toBe("slow");
    expect(read.pace).toBe(1);
  });

  it("counts shrinking periods at the end of the last bar", () => {
    const bars = closes([100, 100, 100]);
    const periods = [12, 10, 8, 6].map((r, i) => ({ high: 100 + r, low: 100, endTime: T0 + (i + 1) * MIN }));
    const read = computeTempo(bars, { letterHeight: 0.25, periods });
    // The fourth period ends after the last bar's end (T0 + 3 min): it is not counted yet.
    expect(read.shrinkingPeriods).toBe(2);
    expect(computeTempo(closes([100, 100, 100, 100]), { letterHeight: 0.25, periods }).shrinkingPeriods).toBe(3);
  });
});

describe("countShrinkingPeriods", () => {
  const periods = (ranges: number[], base = 100) =>
    ranges.map((r, i) => ({ high: base + r, low: base, endTime: T0 + i * MIN }));

  it.each([
    ["ranges 12, 10, 8, 6", [12, 10, 8, 6], 3],
    ["an equal range stops the count", [12, 10, 10, 6], 1],
    ["a wider last period", [12, 10, 8, 9], 0],
    ["one period", [12], 0],
    ["none", [], 0],
  ])("%s", (_name, ranges, count) => {
    expect(countShrinkingPeriods(periods(ranges), T0 + 100 * MIN)).toBe(count);
  });

  it("ignores periods that have not ended and periods without a range", () => {
    expect(countShrinkingPeriods(periods([12, 10, 8, 6]), T0 + 2 * MIN)).toBe(2);
    const broken = [...periods([12, 10, 8]), { high: NaN, low: 100, endTime: T0 }];
    expect(countShrinkingPeriods(broken, T0 + 100 * MIN)).toBe(2);
  });

  it("equal ranges on tick 0.1 are not shrinking", () => {
    // 100.3 - 100.1 and 91.6 - 91.4 are both 0.2, though not in floats.
    const list = [
      { high: 100.3, low: 100.1, endTime: T0 },
      { high: 91.6, low: 91.4, endTime: T0 + MIN },
    ];
    expect(countShrinkingPeriods(list, T0 + 100 * MIN)).toBe(0);
  });
});

describe("tempoLabel", () => {
  const read = (over: Partial<TempoRead>): TempoRead => ({ ...computeTempo([], { letterHeight: 1 }), ...over });
  it.each([
    ["three shrinking periods", { shrinkingPeriods: 3, paceSpeaking: true, paceClass: "fast" }, "slowing"],
    ["two shrinking periods, speaking fast", { shrinkingPeriods: 2, paceSpeaking: true, paceClass: "fast" }, "fast"],
    ["speaking slow", { paceSpeaking: true, paceClass: "slow" }, "slow"],
    ["speaking normal", { paceSpeaking: true, paceClass: "normal" }, null],
    ["fast but not speaking", { paceSpeaking: false, paceClass: "fast" }, null],
    ["a floor of 2 reached", { shrinkingPeriods: 2, shrinkFloor: 2 }, "slowing"],
  ] as const)("%s", (_name, over, label) => {
    expect(tempoLabel(read(over as Partial<TempoRead>))).toBe(label);
  });

  it("uses a floor of 3 when the read has none", () => {
    expect(tempoLabel({ paceClass: "normal", paceSpeaking: false, shrinkingPeriods: 3 })).toBe("slowing");
    expect(tempoLabel({ paceClass: "normal", paceSpeaking: false, shrinkingPeriods: 2 })).toBeNull();
  });
});

describe("volumeTrend", () => {
  const withVolumes = (volumes: (number | null)[]) =>
    volumes.flatMap((v, i) =>
      v === null ? [] : [{ time: T0 + i * MIN, open: 1, high: 1, low: 1, close: 1, volume: v }],
    );

  it.each([
    // one-minute windows: each sum is one bar's volume
    ["rising volume", [1, 2, 3, 4, 5], "growing"],
    ["falling volume", [5, 4, 3, 2, 1], "tapering"],
    ["volume between the quartiles", [1, 5, 2, 4, 3], "flat"],
    ["three sums only", [1, 2, 3], null],
    ["no volume", [0, 0, 0, 0, 0], null],
  ] as const)("%s", (_name, volumes, trend) => {
    expect(volumeTrend(withVolumes([...volumes]), 1)).toBe(trend);
  });

  it("records a window only once it is full", () => {
    // After a hole, a window holding no bar from four minutes back is not recorded:
    // full windows end at minutes 4, 8 and 12 only.
    const bars = withVolumes([10, 10, 10, 10, 10, null, null, null, 1, 1, 1, 1, 50]);
    expect(volumeTrend(bars)).toBeNull();
    expect(volumeTrend(withVolumes([10, 10, 10, 10, 10, null, null, 1, 1, 1, 1, 1, 50]))).toBe("growing");
  });
});
