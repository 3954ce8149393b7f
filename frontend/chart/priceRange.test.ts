import { describe, expect, it } from "vitest";
import { autoPriceRange, panPriceRange, priceRangeBound, wheelPriceRange } from "./priceRange";

const tick = 0.25;
const profile = (low: number, high: number) => ({ rangeLow: low, rangeHigh: high, levels: [{}] });

describe("the plain layout's price range", () => {
  it("pads the shown profiles by 16 % of their span, at least 4 ticks", () => {
    expect(autoPriceRange([profile(100, 110), profile(95, 105)], tick)).toEqual({ min: 92.6, max: 112.4 });
    expect(autoPriceRange([profile(100, 100.5)], tick)).toEqual({ min: 99, max: 101.5 });
    expect(autoPriceRange([{ rangeLow: NaN, rangeHigh: NaN, levels: [] }], tick)).toBeNull();
  });

  it.each([
    ["a range 9 ticks high is refused a step in (7.83 ticks)", 9, false, null],
    ["a range 10 ticks high steps in to 8.7 ticks", 10, false, 8.7],
    ["a step out widens by 1.15", 10, true, 11.5],
  ])("%s", (_, ticks, out, expected) => {
    const current = { min: 100, max: 100 + ticks * tick };
    const bound = { min: 0, max: 1000 };
    const next = wheelPriceRange(current, 0.5, out, bound, tick);
    if (expected === null) expect(next).toBeNull();
    else expect((next!.max - next!.min) / tick).toBeCloseTo(expected, 9);
  });

  it("zooms about the pointer's price and clips each end to the bound", () => {
    const auto = { min: 100, max: 110 };
    const bound = priceRangeBound(auto);
    expect(bound).toEqual({ min: 90, max: 120 });
    // The pointer at the top: the top stays, the bottom moves.
    const top = wheelPriceRange(auto, 0, false, bound, tick)!;
    expect(top.max).toBe(110);
    expect(top.min).toBeCloseTo(101.3, 9);
    let r = auto;
    for (let i = 0; i < 20; i++) r = wheelPriceRange(r, 0.5, true, bound, tick)!;
    expect(r).toEqual(bound);
  });

  it("a pan far beyond the bound stops with its edge on the bound, keeping its height", () => {
    const bound = { min: 90, max: 120 };
    expect(panPriceRange({ min: 100, max: 104 }, 500, bound)).toEqual({ min: 116, max: 120 });
    expect(panPriceRange({ min: 100, max: 104 }, -500, bound)).toEqual({ min: 90, max: 94 });
    expect(panPriceRange({ min: 100, max: 104 }, 2, bound)).toEqual({ min: 102, max: 106 });
  });
});
