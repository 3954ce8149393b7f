// The overlays around the columns: where ray labels make room for each other, the
// docked cumulative profile's volume filter, the set legend and the level drawings'
// labels.

import { describe, expect, it } from "vitest";
import type { ProfileGroup } from "../layout";
import { defaultDisplayOptions } from "../style";
import { darkTheme } from "../themes";
import {
  colorDistance,
  hasColor,
  MIN,
  overBlack,
  profileOf,
  T0,
  testFonts,
  testSurface,
  type TestSurface,
} from "../testing/nodeCanvas";
import type { TpoDrawing } from "../tpoDrawing";
import { Frame } from "./frame";
import type { CumulativeProfileView, ReferenceRay } from "./overlays";
import { paintProfiles } from "./paintProfiles";
import { fitLabel, placeRayLabels, type PlacedRay } from "./rays";
import { paintCumulativeProfile, paintLevelDrawings } from "./screenOverlays";
import { FillTextPainter } from "./text";

const fonts = testFonts();

describe("ray labels", () => {
  // Size 10: labels keep 11.5 px apart and 7.2 px inside the plot (100 .. 400).
  const S = 11.5;
  const ray = (label: string, y: number, fullWidth = false): PlacedRay => ({
    ray: { price: 0, label, color: "#ffffff", fullWidth } as ReferenceRay,
    y,
    x0: 0,
  });
  const ys = (placed: PlacedRay[], liveY?: number) =>
    Object.fromEntries(placeRayLabels(placed, 100, 400, 10, liveY).map((l) => [l.ray.label, l.y]));

  it.each([
    ["a lone ray is labelled at its own line", [ray("a", 250)], 260, { a: 250 }],
    // b is nearer the price at 206, so a steps away from it: 205.75 and 194.25 are too near b, 188.5 is free.
    ["the ray nearest the live price is placed first", [ray("a", 200), ray("b", 205)], 206, { b: 205, a: 188.5 }],
    // A full-width ray counts 1.5 spacings farther: now a keeps its line and b moves down first.
    ["a full-width ray yields", [ray("a", 200), ray("b", 205, true)], 206, { a: 200, b: 216.5 }],
    ["a line too near the plot's edge gets no label", [ray("a", 104)], undefined, {}],
  ])("%s", (_name, placed, liveY, expected) => {
    expect(ys(placed, liveY)).toEqual(expected);
  });

  it("steps down, then up, half a spacing at a time, and leaves only a marker 3 spacings on", () => {
    const crowd = "abcdefgh".split("").map((l) => ray(l, 250));
    const placed = placeRayLabels(crowd, 100, 400, 10, 250);
    expect(placed.map((l) => l.y)).toEqual([
      250,
      250 + S,
      250 - S,
      250 + 2 * S,
      250 - 2 * S,
      250 + 3 * S,
      250 - 3 * S,
      null,
    ]);
  });

  it("shortens a label two characters at a time while wider than half the plot and longer than 8", () => {
    const measure = (t: string) => t.length * 6;
    expect(fitLabel("Prior session value area high", 60, measure)).toBe("Prior ses\u2026");
    expect(fitLabel("VPOC 5290.25", 600, measure)).toBe("VPOC 5290.25");
    expect(fitLabel("nVPOC 5290", 6, measure)).toBe("nVPOC \u2026");
  });
});

describe("cumulative profile", () => {
  const plot = { left: 8, right: 540, top: 30, bottom: 384 };
  // 100 at y 200, one price unit 40 px.
  const frame = new Frame({ scale: 1, tx: 0, ty: 200 + 100 * 40 }, 40, plot, 1);
  const view: CumulativeProfileView = {
    levels: [
      { price: 99.5, volume: 400, inVA: true },
      { price: 100, volume: 1000, inVA: true },
      { price: 100.5, volume: 300, inVA: false },
    ],
    maxVolume: 1000,
    vah: 100.25,
    val: 99.25,
    priceStep: 0.25,
    dock: "left",
    nearColor: "#ff00ff",
    farColor: "#ff00ff",
    widthPct: 0.25,
    opacity: 1,
    vaShow: true,
    vaColor: "#00ffff",
  };
  const paint = (v: CumulativeProfileView) => {
    const surface = testSurface(600, 400);
    paintCumulativeProfile(surface.ctx, frame, v);
    return surface;
  };

  it("docks bars of volume / largest x the width at the edge, and the value-area lines", () => {
    const s = paint(view);
    // Row 100 (y 200): 133 px long; row 100.5 (y 180): 40 px.
    expect(colorDistance(s.pixel(8 + 130, 200), "#ff00ff")).toBeLessThanOrEqual(2);
    expect(colorDistance(s.pixel(8 + 30, 180), "#ff00ff")).toBeLessThanOrEqual(2);
    expect(colorDistance(s.pixel(8 + 50, 180), darkTheme.bg)).toBe(0);
    expect(hasColor(s.box(20, 188, 40, 192), "#00ffff", 10)).toBe(true); // vah at y 190
  });

  it("with every level under the volume filter draws only the value-area lines", () => {
    const s = paint({ ...view, volFilterOn: true, volThreshold: 2000 });
    expect(hasColor(s.box(8, 150, 160, 250), "#ff00ff", 40)).toBe(false);
    expect(hasColor(s.box(20, 188, 40, 192), "#00ffff", 10)).toBe(true);
    expect(hasColor(s.box(20, 228, 40, 232), "#00ffff", 10)).toBe(true); // val at y 230
  });
});

describe("set legend", () => {
  const profile = profileOf([
    [100, 101],
    [100.5, 101.5],
  ]);
  const other = profileOf([[100, 101]], { label: "ON" } as never);
  const dayOf = (cols: ProfileGroup["cols"]): ProfileGroup => ({
    label: "Jun 17",
    date: "6/17/26",
    composite: false,
    cols,
  });
  const legendBox = (groups: ProfileGroup[], showLegend?: boolean) => {
    const surface = testSurface(600, 400);
    const result = paintProfiles({
      ctx: surface.ctx,
      groups,
      options: defaultDisplayOptions,
      width: 600,
      height: 400,
      dpr: 1,
      theme: darkTheme,
      camera: { scale: 1, tx: 40, ty: 100 + 101.5 * 40 },
      pricePx: 40,
      v: 1,
      text: new FillTextPainter(),
      fonts,
      nowMs: T0 + 10 * 60 * MIN,
      showLegend,
    });
    const plot = result.plot!;
    return surface.box(plot.right - 120, plot.top + 4, plot.right - 4, plot.top + 40);
  };

  it("lists two or more sets by their colours, and nothing for one set or with the legend off", () => {
    const two = [
      dayOf([
        { profile: { ...profile, label: "RTH" }, style: {}, setId: "rth", color: "#ff00ff" },
        { profile: { ...other, label: "ON" }, style: {}, setId: "on", color: "#00ffff" },
      ]),
    ];
    const one = [dayOf([{ profile: { ...profile, label: "RTH" }, style: {}, setId: "rth", color: "#ff00ff" }])];
    expect(hasColor(legendBox(two), "#ff00ff", 10) && hasColor(legendBox(two), "#00ffff", 10)).toBe(true);
    expect(hasColor(legendBox(one), "#ff00ff", 10)).toBe(false);
    expect(hasColor(legendBox(two, false), "#00ffff", 10)).toBe(false);
  });
});

describe("level drawings on the canvas", () => {
  const plot = { left: 8, right: 540, top: 30, bottom: 384 };
  // 100 at y 200, one price unit 40 px.
  const frame = new Frame({ scale: 1, tx: 0, ty: 200 + 100 * 40 }, 40, plot, 1);
  const theme = { ...darkTheme, bg: "#406080" };
  const boxShade = overBlack("#406080", 0.75);
  const paint = (d: Partial<TpoDrawing>, labelPx = 12) => {
    const surface = testSurface(600, 400);
    surface.ctx.fillStyle = "#000000";
    surface.ctx.fillRect(0, 0, 600, 400);
    const line: TpoDrawing = { id: "d:1", tool: "hline", points: [{ xf: 0, price: 100 }], color: "#ff00ff", ...d };
    paintLevelDrawings(surface.ctx, frame, [line], {
      axis: { width: 60, k: 1, font: 10 },
      precision: 2,
      fonts,
      theme,
      labelPx,
    });
    return surface;
  };
  // Size 12 above the line at y 200: the label's middle at 190.4, its box 181.9 .. 198.7.
  const rightBox = (s: TestSurface) => s.box(plot.right - 40, 184, plot.right - 2, 196);
  const leftText = (s: TestSurface) => s.box(plot.left + 4, 186, plot.left + 60, 194);

  it("draws a labelled line's text and price on a box at its side, and nothing at the left", () => {
    const s = paint({ text: "pivot", labelSide: "right", labelPlace: "above" });
    expect(hasColor(rightBox(s), boxShade, 3)).toBe(true);
    expect(hasColor(rightBox(s), "#ff00ff", 60)).toBe(true);
    expect(hasColor(leftText(s), "#ff00ff", 60)).toBe(false);
    // The line itself still spans the plot.
    expect(hasColor(s.box(300, 198, 302, 202), "#ff00ff", 90)).toBe(true);
  });

  it("puts the label under the line when placed below", () => {
    const s = paint({ labelSide: "right", labelPlace: "below" });
    expect(hasColor(rightBox(s), boxShade, 3)).toBe(false);
    expect(hasColor(s.box(plot.right - 40, 204, plot.right - 2, 216), boxShade, 3)).toBe(true);
  });

  it("writes a line without label settings as its text at the left, with no box", () => {
    const s = paint({});
    expect(hasColor(leftText(s), "#ff00ff", 60)).toBe(true);
    expect(hasColor(s.box(plot.left, 180, plot.right, 198), boxShade, 3)).toBe(false);
  });

  it("draws no box for a label with neither text nor price", () => {
    const s = paint({ labelSide: "left", labelPrice: false, text: "  " });
    expect(hasColor(s.box(plot.left, 180, plot.right, 198), boxShade, 3)).toBe(false);
    expect(hasColor(s.box(plot.left, 180, plot.right, 198), "#ff00ff", 60)).toBe(false);
  });
});
