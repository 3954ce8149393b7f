import { describe, expect, it } from "vitest";
import {
  daysFromEntry,
  isSetChosen,
  oppositeDockText,
  opacityScale,
  percentFraction,
  shownDate,
  sliderPercent,
  thresholdFromEntry,
  toggleFromSet,
  vaCoverageScale,
  widthScale,
} from "./compositeSettings";

describe("composite settings entries", () => {
  it.each([
    ["390", 390],
    ["2.9", 2],
    ["0", 1],
    ["-5", 1],
    [" 7 ", 7],
    ["", null],
    ["abc", null],
    ["1e2", 100],
  ])("days %j -> %j", (text, want) => {
    expect(daysFromEntry(text)).toBe(want);
  });

  it.each([
    ["250", 250],
    ["12.6", 13],
    ["-3", 0],
    ["", null],
    ["x", null],
  ])("threshold %j -> %j", (text, want) => {
    expect(thresholdFromEntry(text)).toBe(want);
  });

  it.each([
    [0.13, widthScale, 13],
    [0.005, widthScale, 2],
    [0.9, widthScale, 40],
    [1, opacityScale, 100],
    [0.42, opacityScale, 40],
    [0.43, opacityScale, 45],
    [0.05, opacityScale, 10],
    [0.7, vaCoverageScale, 70],
    [0.99, vaCoverageScale, 95],
    [NaN, vaCoverageScale, 30],
  ])("fraction %j on a slider -> %j %%", (fraction, scale, want) => {
    expect(sliderPercent(fraction, scale)).toBe(want);
  });

  it("a slider's percent is stored as a fraction", () => {
    expect([percentFraction(13), percentFraction(70), percentFraction(100)]).toEqual([0.13, 0.7, 1]);
  });
});

describe("volume from sets", () => {
  const enabled = ["on", "rth", "eu"];
  it.each([
    ["an empty list checks every set", [], "rth", true],
    ["a chosen set", ["on"], "on", true],
    ["a set left out", ["on"], "rth", false],
  ] as const)("%s", (_, from, id, want) => {
    expect(isSetChosen(from, id)).toBe(want);
  });

  it.each([
    ["unticking from all starts from every enabled set", [], "on", ["rth", "eu"]],
    ["ticking adds", ["eu"], "on", ["eu", "on"]],
    ["unticking removes", ["on", "rth"], "rth", ["on"]],
    ["unticking the last one empties the list, which counts every set", ["rth"], "rth", []],
  ] as const)("%s", (_, from, id, want) => {
    expect(toggleFromSet(from, enabled, id)).toEqual(want);
  });
});

describe("dock and dates", () => {
  it("a second panel docks opposite its first", () => {
    expect(oppositeDockText("left")).toBe("Right (opposite of first)");
    expect(oppositeDockText("right")).toBe("Left (opposite of first)");
  });

  it("an unchosen date shows the end of the loaded days", () => {
    expect(shownDate("", "2026-01-05")).toBe("2026-01-05");
    expect(shownDate("2026-02-01", "2026-01-05")).toBe("2026-02-01");
  });
});
