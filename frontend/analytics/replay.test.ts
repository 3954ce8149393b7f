import { describe, expect, it } from "vitest";
import {
  boundaryAt,
  msPerBarAt,
  nextBoundary,
  periodEnds,
  prevBoundary,
  replayAdvance,
  replayStep,
  storedRealSpeed,
  storedReplaySpeed,
  typicalBarInterval,
} from "./replay";

const minute = 60_000;
const at = (...mins: number[]) => mins.map((m) => ({ time: m * minute }));

describe("replay speeds", () => {
  it.each([
    [{}, 3],
    [{ replaySpeed2: 0 }, 0],
    [{ replaySpeed2: 5, replaySpeed: 0 }, 5],
    [{ replaySpeed: 0 }, 2],
    [{ replaySpeed: 3 }, 5],
    [{ replaySpeed: 9 }, 5],
    [{ replaySpeed2: 6, replaySpeed: 1 }, 3],
    [{ replaySpeed2: "2" }, 3],
  ])("%j -> %i", (prefs, want) => expect(storedReplaySpeed(prefs)).toBe(want));

  it("reads the real-time speed or falls back to 32x", () => {
    expect([storedRealSpeed(0), storedRealSpeed(7), storedRealSpeed(undefined), storedRealSpeed(1.5)]).toEqual([
      0, 5, 5, 5,
    ]);
  });
});

describe("bar pacing", () => {
  it.each([
    ["minute bars with one 5-minute gap", at(0, 1, 2, 7, 8, 9), minute],
    ["no spacing at all", at(4), minute],
    ["equal counts take the smaller", at(0, 2, 5, 7, 10), 2 * minute],
    ["duplicate times are skipped", at(0, 0, 0, 5, 10), 5 * minute],
  ])("typical interval: %s", (_, bars, want) => expect(typicalBarInterval(bars)).toBe(want));

  it("real ms per bar never divides by less than one", () => {
    expect([msPerBarAt(60_000, 32), msPerBarAt(0, 0), msPerBarAt(60_000, 0.5)]).toEqual([1875, 1, 60_000]);
  });
});

describe("period ends and steps", () => {
  it("records the count at each change of period and the last bar", () => {
    const bars = at(0, 1, 29, 30, 31, 65, 66);
    expect(periodEnds(bars, { anchor: 0, periodMs: 30 * minute })).toEqual([3, 5, 7]);
    expect(periodEnds([], { anchor: 0, periodMs: 30 * minute })).toEqual([]);
  });

  const b = [30, 60, 75];
  it.each([
    [45, { step: 2, complete: false, frac: 0.5 }],
    [60, { step: 2, complete: true, frac: 1 }],
    [0, { step: 1, complete: false, frac: 0 }],
    [-3, { step: 1, complete: false, frac: 0 }],
    [10, { step: 1, complete: false, frac: 1 / 3 }],
    [90, { step: 3, complete: true, frac: 1 }],
  ])("position %i", (pos, want) => expect(replayStep(b, pos)).toEqual(want));

  it("steps between period ends, never past either end", () => {
    expect([nextBoundary(b, 0), nextBoundary(b, 30), nextBoundary(b, 75), nextBoundary([], 4)]).toEqual([
      30, 60, 75, 0,
    ]);
    expect([
      prevBoundary(b, 75),
      prevBoundary(b, 61),
      prevBoundary(b, 30),
      prevBoundary(b, 0),
      prevBoundary([], 9),
    ]).toEqual([60, 60, 30, 30, 0]);
    expect([boundaryAt(b, 1), boundaryAt(b, 2.4), boundaryAt(b, 0), boundaryAt(b, 9), boundaryAt([], 1)]).toEqual([
      30, 60, 30, 75, 0,
    ]);
  });

  it("advances whole bars and carries the fraction", () => {
    const r = replayAdvance(30, 650, 100, 0.5);
    expect(r.bars).toBe(5);
    expect(r.carry).toBeCloseTo(0.1154, 3);
    const again = replayAdvance(1, 1875, 1000, 0.9);
    expect(again.bars).toBe(1);
    expect(again.carry).toBeCloseTo(0.4333, 3);
    expect(replayAdvance(0, 0, 0, 0)).toEqual({ bars: 0, carry: 0 });
  });
});
