import { describe, expect, it } from "vitest";
import { formatInt, formatPrice, formatVolume } from "./format";

const dash = "\u2013";

describe("formatters", () => {
  it.each([
    [4321.25, 2, "4321.25"],
    [4321.2, 2, "4321.20"],
    [17.125, 0, "17"],
    [0.1 + 0.2, 4, "0.3000"],
    [12.5, 2.7, "12.50"],
    [12.5, -1, "13"],
    [NaN, 2, dash],
    [Infinity, 2, dash],
    [null, 2, dash],
    [undefined, 2, dash],
  ] as [number, number, string][])("formatPrice(%s, %s) = %s", (v, d, out) => {
    expect(formatPrice(v, d)).toBe(out);
  });

  it.each([
    [999.6, "1000"],
    [999.4, "999"],
    [1000, "1.0K"],
    [1550, "1.6K"],
    [999_999, "1000.0K"],
    [1_000_000, "1.00M"],
    [1_234_567, "1.23M"],
    [-5000, "-5000"],
    [0, "0"],
    [NaN, dash],
    [-Infinity, dash],
  ] as [number, string][])("formatVolume(%s) = %s", (v, out) => {
    expect(formatVolume(v)).toBe(out);
  });

  it.each([
    [2.5, "3"],
    [-2.5, "-2"],
    [-0.3, "0"],
    [1e21, "1e+21"],
    [NaN, dash],
    [null, dash],
  ] as [number, string][])("formatInt(%s) = %s", (v, out) => {
    expect(formatInt(v)).toBe(out);
  });
});
