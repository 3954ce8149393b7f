import { describe, expect, it } from "vitest";
import {
  defaultDisplayOptions,
  footprintColumn,
  gammaOf,
  plainVolumeColumns,
  priceLineLook,
  pricePxOf,
  profileStyleDefaults,
  refLabelSize,
  drawLabelSize,
  squeezeOf,
  styleForColumn,
  tickMultOf,
  tierCuts,
  volumeColumns,
  volumeTierColor,
  footprintVolumeStyle,
  type ProfileStyle,
} from "./style";

describe("volumeColumns", () => {
  it("builds one column from the single-column fields when `volumes` is absent or empty", () => {
    const style: ProfileStyle = {
      volMode: "delta",
      volWidth: 2,
      volGamma: 0.7,
      mirrorVolume: true,
      cVolHigh: "#111111",
    };
    for (const s of [style, { ...style, volumes: [] }]) {
      const cols = volumeColumns(s);
      expect(cols).toHaveLength(1);
      expect(cols[0]).toMatchObject({ mode: "delta", width: 2, gamma: 0.7, mirror: true, cHigh: "#111111" });
      expect(cols[0]).toMatchObject({ bidAskLayout: "mirror", tiered: true, cMid: "#ff2ea8", tierTopPct: 30 });
    }
  });

  it("takes each entry's fields, then the style's, then the defaults, and keeps the other fields", () => {
    const style: ProfileStyle = {
      volWidth: 3,
      tierBotPct: 55,
      volumes: [{ mode: "bidask", split: "5m" }, { width: 1.5, cVol: "#abcdef" }, { ...footprintVolumeStyle }],
    };
    const [a, b, c] = volumeColumns(style);
    expect(a).toMatchObject({ mode: "bidask", split: "5m", width: 3, tierBotPct: 55, cVolPos: "#00c853" });
    expect(b).toMatchObject({ mode: "total", width: 1.5, cVol: "#abcdef" });
    expect(c.footprint).toBe(true);
    expect(plainVolumeColumns(style)).toEqual([a, b]);
    expect(footprintColumn(style)).toBe(c);
  });

  it("is computed once per style value", () => {
    const style: ProfileStyle = { volumes: [{}] };
    expect(volumeColumns(style)).toBe(volumeColumns(style));
    expect(volumeColumns({ ...style })).not.toBe(volumeColumns(style));
  });

  it.each([
    [0, 0.55],
    [undefined, 0.55],
    [-1, 0.55],
    [0.4, 0.4],
  ])("gamma %s draws as %s", (g, want) => {
    expect(gammaOf(g)).toBe(want);
  });
});

describe("tiers", () => {
  it.each([
    [undefined, undefined, 0.7, 0.3],
    [30, 30, 0.7, 0.3],
    [80, 30, 0.3, 0.3],
    [15, 55, 0.85, 0.55],
    [150, -5, 0, 0],
  ])("top %s %% and bottom %s %% cut at hi %s, lo %s", (top, bottom, hi, lo) => {
    const c = tierCuts(top, bottom);
    expect(c.hi).toBeCloseTo(hi);
    expect(c.lo).toBeCloseTo(lo);
  });

  const colors = { high: "H", mid: "M", low: "L" };
  const sorted = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
  it.each([
    [10, "H"],
    [7, "H"],
    [6, "M"],
    [3, "M"],
    [2, "L"],
  ])("value %s among 1..10 with 30/30 cuts is %s", (v, want) => {
    expect(volumeTierColor(v, sorted, colors, tierCuts())).toBe(want);
  });

  it("draws nothing in the mid colour when the cuts meet (80 / 30)", () => {
    const cuts = tierCuts(80, 30);
    const got = new Set(sorted.map((v) => volumeTierColor(v, sorted, colors, cuts)));
    expect(got).toEqual(new Set(["H", "L"]));
  });

  it("gives the low colour for an empty list", () => {
    expect(volumeTierColor(5, [], colors, tierCuts())).toBe("L");
  });
});

describe("display rules", () => {
  it.each([
    [{ vScale: 0.1 }, 0.25],
    [{ vScale: 2 }, 1],
    [{}, 1],
    [{ vScale: 0.5 }, 0.5],
  ])("squeeze of %o is %s", (d, want) => {
    expect(squeezeOf(d)).toBe(want);
  });

  it.each([
    [{ tickMult: 3.4 }, 3],
    [{ tickMult: 0 }, 1],
    [{}, 1],
    [{ tickMult: 2 }, 2],
  ])("tick multiplier of %o is %s", (d, want) => {
    expect(tickMultOf(d)).toBe(want);
  });

  it("gives 40 world px per price unit, times the squeeze, over the tick multiplier", () => {
    expect(pricePxOf({ vScale: 0.5, tickMult: 2 })).toBe(10);
    expect(pricePxOf(defaultDisplayOptions)).toBe(40);
  });

  it("sizes labels with the camera unless fixed, never below 9 px while zoomed", () => {
    expect(refLabelSize({ refTextSize: 12 }, 2)).toBe(24);
    expect(refLabelSize({ refTextSize: 12, refTextFixed: true }, 2)).toBe(12);
    expect(drawLabelSize({ refTextSize: 10 }, 2)).toBe(20);
    expect(drawLabelSize({ refTextSize: 10, drawTextSize: 16, drawTextFixed: true }, 3)).toBe(16);
  });

  it.each([
    ["a fitted 5-day view (scale 0.06)", { refTextSize: 12 }, 0.06, 9],
    ["a tiny scale", {}, 0.01, 9],
    ["just above the floor", { refTextSize: 12 }, 0.8, 9.600000000000001],
    ["a fixed small size keeps its size", { refTextSize: 8, refTextFixed: true }, 0.06, 8],
  ] as const)("reference labels at %s", (_, display, scale, want) => {
    expect(refLabelSize(display, scale)).toBe(want);
  });

  it("the drawing labels take the same floor unless fixed", () => {
    expect(drawLabelSize({ drawTextSize: 16 }, 0.1)).toBe(9);
    expect(drawLabelSize({ drawTextSize: 8, drawTextFixed: true }, 0.1)).toBe(8);
  });
});

describe("priceLineLook", () => {
  it.each([
    ["abc", 1.5],
    [undefined, 1.5],
    [9, 4],
    [0.2, 1],
    [2.5, 2.5],
  ])("width %s is drawn %s wide", (w, want) => {
    expect(priceLineLook({ currentPriceLineWidth: w as number }).width).toBe(want);
  });

  it.each([
    ["dashed", [8, 6]],
    ["dotted", [2, 4]],
    ["solid", []],
  ] as const)("%s dashes as %o at width 2", (style, dash) => {
    expect(priceLineLook({ currentPriceLineWidth: 2, currentPriceLineStyle: style }).dash).toEqual(dash);
  });

  it.each([
    [undefined, "#1a1a1a"],
    ["#ffffff", "#1a1a1a"],
    ["#000", "#ffffff"],
    ["#2f6fdf", "#ffffff"],
    ["rgba(0, 0, 0, 1)", "#1a1a1a"],
  ])("a %s line gets %s tag text", (color, text) => {
    expect(priceLineLook({ currentPriceLineColor: color }).tagText).toBe(text);
  });

  it("is shown unless hidden", () => {
    expect(priceLineLook({}).shown).toBe(true);
    expect(priceLineLook({ currentPriceLineHidden: true }).shown).toBe(false);
  });
});

describe("styleForColumn", () => {
  it("keeps a column's own style", () => {
    const own: ProfileStyle = { showTpo: false };
    expect(styleForColumn(own, defaultDisplayOptions)).toBe(own);
  });

  it("takes volume, tiers, value area and the letter scheme from the display options", () => {
    const d = { showVolume: false, tierVolume: true, showValueArea: true, tpoColorScheme: "volume" as const };
    const s = styleForColumn(undefined, d);
    expect(s).toMatchObject({ ...d, letterScale: profileStyleDefaults.letterScale });
    expect(styleForColumn(undefined, d)).toBe(s);
    expect(styleForColumn(undefined, {}).tpoColorScheme).toBe("classic");
  });
});
