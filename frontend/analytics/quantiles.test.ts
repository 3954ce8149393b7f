import { describe, expect, it } from "vitest";
import { quantile, quantileOfSorted, sortedValues } from "./quantiles";

describe("quantile", () => {
  it.each([
    [[5], 0.8, 5],
    [[4, 1, 3, 2], 0.5, 2.5],
    [[4, 1, 3, 2], 0.8, 3.4],
    [[4, 1, 3, 2], 1.5, 4],
    [[4, 1, 3, 2], -1, 1],
    // Ordered as numbers, not as their texts (100 < 9 as text).
    [[100, 9, 10, 2], 0.5, 9.5],
    [[-3, 0.5, -10, 2.25], 0.25, -4.75],
  ])("of %j at %d is %d", (values, q, expected) => {
    expect(quantile(values, q)).toBeCloseTo(expected, 12);
  });

  it("is not a number for no values", () => {
    expect(quantile([], 0.5)).toBeNaN();
    expect(quantileOfSorted(new Float64Array(0), 0.5)).toBeNaN();
  });

  it("reads several quantiles of one sorted copy and leaves the list as it was", () => {
    const values = [7, 1, 5, 3];
    const sorted = sortedValues(values);
    expect([...sorted]).toEqual([1, 3, 5, 7]);
    expect(values).toEqual([7, 1, 5, 3]);
    expect([0.25, 0.75].map((q) => quantileOfSorted(sorted, q))).toEqual([2.5, 5.5]);
  });
});
