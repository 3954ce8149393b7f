// @vitest-environment node
import { describe, expect, it } from "vitest";
import { emptySweepState, sweepRange, sweepState, tradesAsBars, type SweepBar } from "./sweep";

const T = 0.25;
const at = (close: number, span = 1, sweep?: boolean): SweepBar => ({
  low: close - span,
  high: close + span,
  close,
  ...(sweep === undefined ? {} : { sweep }),
});

describe("sweep range", () => {
  it("spans the accepted bars and moves the reference to the last close", () => {
    const r = sweepRange([at(5000), at(5002), at(4999, 1, false)], { ref: 4999, far: null }, T);
    expect(r).toEqual({ lo: 4999, hi: 5003, lastC: 4999, prev: 4999, state: { ref: 4999, far: null }, dropped: 0 });
  });

  it("drops a bar 20,000 ticks away once, then accepts the jump when the next bar confirms it", () => {
    const jump = 5000 + 20_000 * T;
    const first = sweepRange([at(5001), at(jump)], { ref: 5000, far: null }, T);
    expect(first).toMatchObject({ lo: 5000, hi: 5002, lastC: 5001, prev: 5000, dropped: 1 });
    expect(first.state).toEqual({ ref: 5001, far: jump });
    const second = sweepRange([at(jump + 2)], first.state, T);
    // The range restarts at the confirmed price.
    expect(second).toEqual({
      lo: jump + 1,
      hi: jump + 3,
      lastC: jump + 2,
      prev: jump,
      state: { ref: jump + 2, far: null },
      dropped: 0,
    });
  });

  it("a far bar that is not confirmed replaces the held-back one", () => {
    const r = sweepRange([at(9000), at(1000)], { ref: 5000, far: null }, T);
    expect(r).toMatchObject({ lastC: null, dropped: 2, state: { ref: 5000, far: 1000 } });
    expect(r.lo).toBe(Infinity);
    expect(r.hi).toBe(-Infinity);
  });

  it("measures the distance to the bar's edges: a wide bar reaching the reference is near", () => {
    const wide: SweepBar = { low: 5000, high: 5000 + 9_000 * T, close: 5000 + 9_000 * T };
    const far: SweepBar = { low: 5000 + 10_001 * T, high: 5000 + 10_001 * T, close: 5000 + 10_001 * T };
    expect(sweepRange([wide], { ref: 4999.75, far: null }, T).dropped).toBe(0);
    expect(sweepRange([far], { ref: 5000, far: null }, T).dropped).toBe(1);
  });

  it.each<[string, SweepBar]>([
    ["a close that is not finite", { low: 1, high: 2, close: NaN }],
    ["a range over 10,000 ticks", { low: 1000, high: 1000 + 10_001 * T, close: 1000 }],
    ["a price beyond safe integers in ticks", { low: 1e300, high: 1e300, close: 1e300 }],
  ])("counts %s as dropped", (_name, b) => {
    expect(sweepRange([b], emptySweepState, T)).toMatchObject({ dropped: 1, lastC: null, state: emptySweepState });
  });

  it("sweepState walks the bars in time order from nothing", () => {
    const bars = [
      { time: 3, ...at(5003) },
      { time: 1, ...at(5001) },
      { time: 2, ...at(5000 + 30_000 * T) },
    ];
    expect(sweepState(bars, T)).toEqual({ ref: 5003, far: null });
  });

  it("tradesAsBars keeps valid trades as single-price bars", () => {
    expect(
      tradesAsBars([
        { tMs: 1, price: 5000, size: 0, s: 0 },
        { tMs: 1, price: -1, size: 1, s: 0 },
        { tMs: NaN, price: 5000, size: 1, s: 0 },
        { tMs: 1, price: 5000.5, size: NaN, s: 0 },
      ]),
    ).toEqual([{ low: 5000, high: 5000, close: 5000 }]);
  });
});
