import { describe, expect, it } from "vitest";
import { sameData } from "./sameData";

const fn = () => undefined;

describe("sameData", () => {
  it.each<[string, unknown, unknown, boolean]>([
    ["equal numbers", 1, 1, true],
    ["NaN and NaN", NaN, NaN, true],
    ["a number and its text", 1, "1", false],
    ["null and an empty object", null, {}, false],
    ["undefined and null", undefined, null, false],
    ["fresh equal rows", [{ k: "Open", v: "5000.25" }], [{ k: "Open", v: "5000.25" }], true],
    ["a moved figure", [{ k: "Open", v: "5000.25" }], [{ k: "Open", v: "5000.50" }], false],
    ["one more row", [1, 2], [1, 2, 3], false],
    ["an array and an object with its keys", [1], { 0: 1 }, false],
    ["a missing key against an undefined one", { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ["nested equal", { a: { b: [1, { c: "x" }] } }, { a: { b: [1, { c: "x" }] } }, true],
    ["nested different", { a: { b: [1, { c: "x" }] } }, { a: { b: [1, { c: "y" }] } }, false],
    ["the same action", { onOpen: fn, text: "a" }, { onOpen: fn, text: "a" }, true],
    ["fresh actions", { onOpen: () => 1 }, { onOpen: () => 1 }, false],
    ["equal dates are not plain data", new Date(0), new Date(0), false],
    ["frozen and plain", Object.freeze({ a: [1] }), { a: [1] }, true],
  ])("%s", (_, a, b, want) => {
    expect(sameData(a, b)).toBe(want);
    expect(sameData(b, a)).toBe(want);
  });
});
