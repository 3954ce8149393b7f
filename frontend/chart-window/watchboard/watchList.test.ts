import { describe, expect, it } from "vitest";
import { emptyGlance } from "../../analytics/glance";
import {
  activeLabel,
  catalogSuggestions,
  isWatchCode,
  normalizeWatchSymbols,
  watchChangeText,
  watchStatusText,
  watchSuggestions,
} from "./watchList";

describe("normalizeWatchSymbols", () => {
  it("keeps trimmed upper-case codes of 1 to 6 letters or digits, once each", () => {
    expect(normalizeWatchSymbols([" es", "ES", "nq1!", "CL", 5, "ABCDEFG"])).toEqual(["ES", "CL"]);
    expect(normalizeWatchSymbols(["6e", "m2k", "", "  ", null, "ZB\n"])).toEqual(["6E", "M2K", "ZB"]);
  });

  it("stops at eight and answers an empty list for anything but a list", () => {
    const ten = ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J"];
    expect(normalizeWatchSymbols(ten)).toEqual(ten.slice(0, 8));
    expect(normalizeWatchSymbols(["A", "A", "A", "B", "C", "D", "E", "F", "G", "H", "I"])).toEqual(ten.slice(0, 8));
    for (const v of [null, undefined, "ES", 3, { 0: "ES" }]) expect(normalizeWatchSymbols(v)).toEqual([]);
  });

  it.each([
    ["ES", true],
    ["MES", true],
    ["6E", true],
    ["ABCDEF", true],
    ["ABCDEFG", false],
    ["ES-1", false],
    ["es", false],
    ["", false],
    ["E S", false],
  ])("code %j is valid: %s", (code, ok) => {
    expect(isWatchCode(code)).toBe(ok);
  });
});

describe("watch row texts", () => {
  it.each([
    ["loading", "Loading…"],
    ["error", "Feed error"],
    ["waiting", "Waiting for the feed"],
    ["live", "No data"],
    ["active", "No data"],
  ])("status %s reads %s", (status, text) => {
    expect(watchStatusText(status)).toBe(text);
  });

  it.each([
    [1.25, 0.0277, 2, "+1.25 (0.03%)"],
    [0, 0, 2, "+0.00 (0.00%)"],
    [-12.5, -0.2771, 2, "-12.50 (-0.28%)"],
    [0.0005, 0.046, 4, "+0.0005 (0.05%)"],
  ])("change %d (%d %%) with %d decimals", (changeAbs, changePct, precision, text) => {
    expect(watchChangeText({ changeAbs, changePct }, precision)).toBe(text);
  });

  it("has no change text without a change", () => {
    expect(watchChangeText(emptyGlance, 2)).toBeNull();
  });

  it("takes the active symbol from the chart key", () => {
    expect(activeLabel("ES · Jun 26")).toBe("ES");
    expect(activeLabel("NQ")).toBe("NQ");
  });
});

describe("watchSuggestions", () => {
  it("suggests up to ten futures that are neither active nor listed, in catalogue order", () => {
    const codes = watchSuggestions(catalogSuggestions, "ES", ["NQ", "RTY"]).map((s) => s.code);
    expect(codes).toEqual(["MES", "MNQ", "M2K", "YM", "MYM", "6E", "6B", "6J", "CL", "MCL"]);
    expect(watchSuggestions([{ code: "ES", name: "E-mini S&P 500" }], "ES", [])).toEqual([]);
    expect(catalogSuggestions[0]).toEqual({ code: "ES", name: "ES (CME)" });
  });
});
