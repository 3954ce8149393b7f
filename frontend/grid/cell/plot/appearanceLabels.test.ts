// A cell's look read back and resolved, the axis labels and their formats, and the
// shared crosshair's label and bus.

import { describe, expect, it, vi } from "vitest";
import { asEpochMs, asPrice, crosshairLabel, fractionInRange, priceAtFraction, type Bar } from "../../../analytics";
import { calmTheme, darkTheme } from "../../../chart/themes";
import { timeframeOf } from "../../series";
import { normalizeGridAppearance, resolveGridAppearance, lastPricePattern, linePattern } from "./appearance";
import { compactNumber, formatClock, formatPeriodDate, niceStep, priceTicks, timeMarks } from "./axisLabels";
import { createCrosshairBus } from "./crosshairBus";

describe("appearance", () => {
  it("an empty appearance resolves to the Dark theme with every default", () => {
    const r = resolveGridAppearance(null);
    expect(r.theme).toBe(darkTheme);
    expect(r.grey).toBe(false);
    expect(r.canvas).toEqual({
      bgType: "solid",
      bgColor: "#000000",
      bgColor2: "#000000",
      gridH: true,
      gridV: true,
      gridHColor: darkTheme.grid,
      gridVColor: darkTheme.grid,
      crosshairColor: darkTheme.textMuted,
      crosshairDash: "dashed",
    });
    expect(r.candles).toMatchObject({ bodyUp: darkTheme.up, wickDown: darkTheme.down, byPrevClose: false });
    expect(r.scale).toEqual({
      log: false,
      precision: 2,
      lastPrice: true,
      lastPriceColor: null,
      lastPriceWidth: 1,
      lastPriceDash: "dashed",
      axisLeft: false,
    });
    expect(r.polish).toMatchObject({ marginTop: 4, marginBottom: 4, clock: "24h", dateFmt: "mdy", futureBars: 0 });
  });

  it("Calm after a custom body-up colour keeps that colour; borders and wicks follow the bodies", () => {
    const r = resolveGridAppearance({ bodyUp: "#123456", preset: "calm" });
    expect(r.theme).toBe(calmTheme);
    expect(r.candles.bodyUp).toBe("#123456");
    expect(r.candles.borderUp).toBe("#123456");
    expect(r.candles.wickUp).toBe("#123456");
    expect(r.candles.bodyDown).toBe(calmTheme.down);
  });

  it("grey mode: a pure red background becomes the grey of its luminance (about 76); unreadable text stays", () => {
    const r = resolveGridAppearance({ mode: "grey", bgColor: "#ff0000", gridHColor: "hsl(0, 50%, 50%)" });
    expect(r.canvas.bgColor).toBe("#4c4c4c");
    expect(r.canvas.gridHColor).toBe("hsl(0, 50%, 50%)");
    expect(r.theme.up).toBe("#7f7f7f"); // #00c853 in grey
    expect(r.grey).toBe(true);
  });

  it.each([
    ["not an object", 5, null],
    ["nothing usable", { preset: "neon", gridH: "yes" }, null],
    ["precision 12 reads 8", { pricePrecision: 12 }, { pricePrecision: 8 }],
    ["a bad crosshair pattern is dropped", { crosshairDash: "wavy", showOhlc: false }, { showOhlc: false }],
    [
      "numbers clamped and rounded",
      { lastPriceWidth: 9, marginTop: -3, watermarkOpacity: 80, futureBars: 12.6 },
      { lastPriceWidth: 4, marginTop: 0, watermarkOpacity: 50, futureBars: 13 },
    ],
    ["colours as any text", { bgColor: "teal", wickUp: 3 }, { bgColor: "teal" }],
  ])("normalize: %s", (_name, stored, want) => {
    expect(normalizeGridAppearance(stored)).toEqual(want);
  });

  it("resolves bad patterns to dashed, precision auto, a stored price colour grey-adapted", () => {
    const r = resolveGridAppearance({
      crosshairDash: "wavy" as never,
      priceAuto: true,
      pricePrecision: 4,
      mode: "grey",
      lastPriceColor: "#ff0000",
    });
    expect(r.canvas.crosshairDash).toBe("dashed");
    expect(r.scale.precision).toBe("auto");
    expect(r.scale.lastPriceColor).toBe("#4c4c4c");
  });

  it("line patterns: 5/3 and 1/3; the current-price line scales with its width", () => {
    expect([linePattern("dashed"), linePattern("dotted"), linePattern("solid")]).toEqual([[5, 3], [1, 3], []]);
    expect([lastPricePattern("dashed", 2), lastPricePattern("dotted", 2)]).toEqual([
      [8, 6],
      [2, 4],
    ]);
  });
});

describe("axis labels", () => {
  it("a log scale from 120 to 4,500 ticks at 200, 500, 1000, 2000", () => {
    expect(priceTicks(120, 4500, true)).toEqual([200, 500, 1000, 2000]);
  });

  it("linear ticks are nice steps from the first at or above the bottom", () => {
    expect(niceStep(17 / 6)).toBe(2);
    expect(priceTicks(100.3, 117.3, false)).toEqual([102, 104, 106, 108, 110, 112, 114, 116]);
  });

  it.each([
    ["24h", Date.UTC(2026, 6, 1, 17, 5), "13:05"],
    ["12h", Date.UTC(2026, 6, 1, 17, 5), "1:05p"],
    ["12h", Date.UTC(2026, 6, 1, 4, 30), "12:30a"],
    ["12h", Date.UTC(2026, 6, 1, 16, 0), "12:00p"],
  ] as const)("clock %s", (clock, time, want) => {
    expect(formatClock(time, clock, "America/New_York")).toBe(want);
  });

  it.each([
    ["month", "mdy", "Jul '24"],
    ["month", "dmy", "Jul '24"],
    ["month", "iso", "2024-07"],
    ["day", "mdy", "Jul 5"],
    ["day", "dmy", "5 Jul"],
    ["week", "iso", "07-05"],
  ] as const)("a %s bar with %s", (kind, fmt, want) => {
    expect(formatPeriodDate(Date.UTC(2024, 6, 5, 12), kind, fmt)).toBe(want);
  });

  const polish = resolveGridAppearance(null).polish;
  const bars = (n: number, stepMs: number, start: number): Bar[] =>
    Array.from({ length: n }, (_, i) => ({ time: start + i * stepMs, open: 1, high: 1, low: 1, close: 1, volume: 1 }));

  it("5m slots 4 px wide: a line at every 30-minute bucket, a label on every second", () => {
    const b = bars(60, 300_000, Date.UTC(2026, 6, 1, 13, 30));
    const marks = timeMarks(b, 0, 59, timeframeOf("5m"), 4, 60, 240, polish, "America/New_York");
    expect(marks.map((m) => m.slot)).toEqual([0, 6, 12, 18, 24, 30, 36, 42, 48, 54]);
    expect(marks.filter((m) => m.label !== null).map((m) => m.slot)).toEqual([0, 12, 24, 36, 48]);
    expect(marks[0].label).toBe("09:30");
  });

  it("a daily chart of 250 slots on a 500 px plot labels every 24th bar", () => {
    const b = bars(250, 86_400_000, Date.UTC(2025, 0, 1, 12));
    const marks = timeMarks(b, 0, 249, timeframeOf("1D"), 2, 250, 500, polish, "America/New_York");
    expect(marks.map((m) => m.slot).slice(0, 3)).toEqual([0, 24, 48]);
  });

  it.each([
    [1_234_567, "1.2M"],
    [-4_560, "-4.6k"],
    [999.6, "1000"],
    [12, "12"],
  ])("compact %d", (v, want) => {
    expect(compactNumber(v)).toBe(want);
  });
});

describe("crosshair label and bus", () => {
  const msg = (price: number | null, frac: number | null) => ({ symbol: "ES", price, frac });

  it.each([
    ["no price", msg(null, 0.5), false, ""],
    ["same symbol: the price", msg(5301.25, 0.5), true, "ES 5301.25"],
    ["no fraction", msg(5301.25, null), false, "ES"],
    ["inside the range", msg(5301.25, 0.4), false, "ES at 40% of its range"],
    ["at the top", msg(5301.25, 1), false, "ES at 100% of its range"],
    ["above", msg(5301.25, 1.1), false, "ES above its range"],
    ["below", msg(5301.25, -0.02), false, "ES below its range"],
  ])("%s", (_name, m, same, want) => {
    expect(crosshairLabel(m, same, 2)).toBe(want);
  });

  it("fractions and prices in a range; nothing for a range that is not positive", () => {
    expect(fractionInRange(150, 200, 100)).toBe(0.5);
    expect(fractionInRange(150, 100, 100)).toBeNull();
    expect(priceAtFraction(0.25, 200, 100)).toBe(125);
    expect(priceAtFraction(NaN, 200, 100)).toBeNull();
  });

  it("calls the listeners of the message's group only, until they unsubscribe", () => {
    const bus = createCrosshairBus();
    const one = vi.fn();
    const two = vi.fn();
    const off = bus.subscribeCrosshair(1, one);
    bus.subscribeCrosshair(2, two);
    const m = { src: "cell-1", group: 1, symbol: "ES", price: asPrice(1), frac: 0.5, at: asEpochMs(0) };
    bus.publishCrosshair(m);
    expect(one).toHaveBeenCalledWith(m);
    expect(two).not.toHaveBeenCalled();
    off();
    bus.publishCrosshair(m);
    expect(one).toHaveBeenCalledTimes(1);
  });
});
