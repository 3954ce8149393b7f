import { describe, expect, it } from "vitest";
import {
  addIndicator,
  createIndicatorIds,
  normalizeIndicators,
  normalizeSigmaBands,
  patchIndicator,
  removeIndicator,
  resolveLineStyle,
  sanitizeLineStyles,
} from "./indicatorList";
import {
  clampIndicatorParam,
  indicatorKind,
  indicatorLabel,
  indicatorPalette,
  indicatorParams,
  indicatorTypes,
  overlayIndicators,
  paneIndicators,
  primaryStyleKey,
  type NumberField,
} from "./indicatorTypes";

const field = (type: string, key: string) =>
  indicatorParams[type].find((f) => f.kind === "number" && f.key === key) as NumberField;

describe("indicator types", () => {
  it("lists 14 types in menu order; an unknown type counts as a pane", () => {
    expect(indicatorTypes.map((t) => t.type)).toEqual([
      "vwap",
      "ema",
      "sma",
      "bollinger",
      "keltner",
      "supertrend",
      "levels",
      "volume",
      "volumeDelta",
      "cvd",
      "rsi",
      "stoch",
      "macd",
      "atr",
    ]);
    expect(indicatorKind("mystery")).toBe("pane");
    const list = [
      { id: "rsi", type: "rsi" },
      { id: "ema-1", type: "ema" },
      { id: "x", type: "x" },
      { id: "vwap", type: "vwap" },
    ];
    expect(overlayIndicators(list).map((i) => i.id)).toEqual(["ema-1", "vwap"]);
    expect(paneIndicators(list).map((i) => i.id)).toEqual(["rsi", "x"]);
  });

  it.each([
    [{ id: "ema-1", type: "ema", length: 9 }, "EMA 9"],
    [{ id: "b", type: "bollinger", length: 20 }, "BB 20"],
    [{ id: "rsi", type: "rsi", length: 14 }, "RSI 14"],
    [{ id: "st", type: "supertrend" }, "ST"],
    [{ id: "vwap", type: "vwap" }, "VWAP"],
    [{ id: "volumeDelta", type: "volumeDelta" }, "Δ vol"],
    [{ id: "q", type: "mystery" }, "mystery"],
  ])("label of %j is %s", (inst, label) => {
    expect(indicatorLabel(inst)).toBe(label);
  });

  it("primary style keys", () => {
    expect(["macd", "bollinger", "keltner", "stoch", "ema", "atr"].map(primaryStyleKey)).toEqual([
      "macd",
      "basis",
      "basis",
      "k",
      "line",
      "line",
    ]);
  });

  it.each([
    ["rsi", "length", 2.6, 3],
    ["rsi", "length", 0, 14],
    ["rsi", "length", 5000, 1000],
    ["rsi", "length", "14", 14],
    ["rsi", "oversold", 0, 0],
    ["bollinger", "mult", 0.05, 2],
    ["bollinger", "mult", 12.3, 10],
    ["bollinger", "mult", 2.25, 2.25],
    ["macd", "slow", NaN, 26],
  ])("%s %s: %j reads as %d", (type, key, value, expected) => {
    expect(clampIndicatorParam(value, field(type, key))).toBe(expected);
  });
});

describe("addIndicator", () => {
  it("a second single type leaves the list unchanged; a repeatable one gets the next id and colour", () => {
    const ids = createIndicatorIds();
    const one = addIndicator([], "vwap", ids);
    expect(one).toEqual([{ id: "vwap", type: "vwap", bands: [1, 2] }]);
    const same = addIndicator(one, "vwap", ids);
    expect(same).toEqual(one);
    expect(same).not.toBe(one);
    const two = addIndicator(addIndicator(one, "ema", ids), "ema", ids);
    expect(two.slice(1)).toEqual([
      { id: "ema-1", type: "ema", length: 9, color: indicatorPalette[0] },
      { id: "ema-2", type: "ema", length: 9, color: indicatorPalette[1] },
    ]);
    expect(addIndicator(two, "nope", ids)).toEqual(two);
  });

  it("fills every number field's default, the levels and the colour", () => {
    const ids = createIndicatorIds();
    expect(addIndicator([], "macd", ids)).toEqual([
      { id: "macd", type: "macd", params: { fast: 12, slow: 26, signal: 9 }, color: indicatorPalette[0] },
    ]);
    expect(addIndicator([], "keltner", ids)[0]).toMatchObject({ length: 20, params: { atrlen: 10, mult: 2 } });
    expect(addIndicator([], "supertrend", ids)[0]).toEqual({
      id: "supertrend-2",
      type: "supertrend",
      length: 10,
      params: { mult: 3 },
    });
    expect(addIndicator([], "levels", ids)[0]).toEqual({
      id: "levels",
      type: "levels",
      levels: ["pdh", "pdl", "pdc", "open"],
    });
    expect(addIndicator([], "cvd", ids)[0]).toEqual({ id: "cvd", type: "cvd" });
  });

  it("removes and patches by id into new lists", () => {
    const list = [
      { id: "a", type: "ema", length: 9 },
      { id: "b", type: "sma", length: 20 },
    ];
    expect(removeIndicator(list, "a")).toEqual([list[1]]);
    const patched = patchIndicator(list, "b", { length: 50 });
    expect(patched[1]).toEqual({ id: "b", type: "sma", length: 50 });
    expect(list[1].length).toBe(20);
  });
});

describe("normalizeIndicators", () => {
  const read = (stored: unknown) => normalizeIndicators(stored, createIndicatorIds());

  it("a non-list is empty; unknown items and later duplicates of single types are dropped", () => {
    expect(read({ ema: 9 })).toEqual([]);
    expect(read(["vwap", "bogus", { type: "vwap" }, { type: "nope" }, 7, null, "rsi"]).map((i) => i.id)).toEqual([
      "vwap",
      "rsi",
    ]);
  });

  it("older names become moving averages with palette colours; known names bare instances", () => {
    expect(read(["ema9", "ema21", "sma50", "sma200", "vwap", "cvd"])).toEqual([
      { id: "ema-1", type: "ema", length: 9, color: indicatorPalette[0] },
      { id: "ema-2", type: "ema", length: 21, color: indicatorPalette[1] },
      { id: "sma-3", type: "sma", length: 50, color: indicatorPalette[2] },
      { id: "sma-4", type: "sma", length: 200, color: indicatorPalette[3] },
      { id: "vwap", type: "vwap", bands: [1, 2] },
      { id: "cvd", type: "cvd" },
    ]);
  });

  it("lengths and parameters are read back within their bounds", () => {
    const out = read([
      { type: "ema", length: 0 },
      { type: "ema", length: 9000, color: "#123456" },
      { type: "sma", length: 49.6 },
      { type: "rsi", length: 2.6, params: { overbought: 300, oversold: -4 } },
      { type: "bollinger", params: { mult: 0.05 } },
      { type: "bollinger", length: 30, params: { mult: 12.3 } },
      { id: "x", type: "volume", color: "#ff0000" },
    ]);
    expect(out).toEqual([
      { id: "ema-1", type: "ema", length: 9, color: indicatorPalette[0] },
      { id: "ema-2", type: "ema", length: 9, color: "#123456" },
      { id: "sma-3", type: "sma", length: 50, color: indicatorPalette[2] },
      { id: "rsi", type: "rsi", length: 3, params: { overbought: 100, oversold: 30 }, color: indicatorPalette[3] },
      { id: "bollinger-4", type: "bollinger", length: 20, params: { mult: 2 }, color: indicatorPalette[4] },
      { id: "bollinger-5", type: "bollinger", length: 30, params: { mult: 10 }, color: indicatorPalette[5] },
      { id: "volume", type: "volume" },
    ]);
  });

  it("VWAP bands [3, 3, 7, 1.5] read back as [3]; levels keep known keys in table order", () => {
    const [vwap, levels, levels2] = read([
      { type: "vwap", bands: [3, 3, 7, 1.5], color: "#abcdef" },
      { type: "levels", levels: ["ibl", "pdh", "zz", "pdh"] },
    ]).concat(read([{ type: "levels", levels: "pdh" }]));
    expect(vwap).toEqual({ id: "vwap", type: "vwap", bands: [3], color: "#abcdef" });
    expect(levels.levels).toEqual(["pdh", "ibl"]);
    expect(levels2.levels).toEqual(["pdh", "pdl", "pdc", "open"]);
    expect(normalizeSigmaBands([])).toEqual([]);
    expect(normalizeSigmaBands("1")).toEqual([1, 2]);
    expect(normalizeSigmaBands([5, 2, 4])).toEqual([2, 4, 5]);
  });

  it("keeps only usable line styles", () => {
    const styles = {
      line: { color: "#fff", dash: "wavy", width: 25 },
      band: { dash: "dotted", width: 0.5 },
      empty: { color: 7, width: 0 },
      notObject: "red",
    };
    expect(sanitizeLineStyles(styles)).toEqual({ line: { color: "#fff" }, band: { dash: "dotted", width: 0.5 } });
    expect(sanitizeLineStyles({ a: { width: -1 } })).toBeUndefined();
    expect(sanitizeLineStyles([{ color: "#fff" }])).toBeUndefined();
    expect(read([{ type: "cvd", styles }])[0].styles).toEqual(sanitizeLineStyles(styles));
  });
});

describe("resolveLineStyle", () => {
  it("takes each of colour, dash and width from the instance's style when set there", () => {
    const inst = { id: "ema-1", type: "ema", styles: { line: { dash: "dotted" as const } } };
    const fallback = { color: "#35c5d8", dash: "solid" as const, width: 1.5 };
    expect(resolveLineStyle(inst, "line", fallback)).toEqual({ color: "#35c5d8", dash: "dotted", width: 1.5 });
    expect(resolveLineStyle(inst, "band", fallback)).toEqual(fallback);
  });
});
