import { describe, expect, it } from "vitest";
import {
  basicColors,
  colorGrid,
  colorPanelPlace,
  parseColorCode,
  picksWhileTyping,
  recentColorsFrom,
  withRecentColor,
} from "./colorCodes";
import { formatDuration } from "./formatDuration";
import { tourBodyOf, tourCardPlace, tourSteps } from "./tourSteps";

describe("formatDuration", () => {
  it.each([
    [400, "1s"],
    [59_400, "59s"],
    [59_600, "60s"],
    [90_000, "2m"],
    [3_599_999, "60m"],
    [5_400_000, "1.5h"],
  ])("%d ms gives %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("tour", () => {
  const win = { width: 1440, height: 900 };
  it.each([
    ["no anchor: centred, 80 px above the middle", null, undefined, win, { left: 576, top: 370 }],
    ["unknown window size", null, undefined, null, { left: 576, top: 370 }],
    ["right of an anchor", { left: 10, top: 100, right: 266, bottom: 140 }, "right", win, { left: 278, top: 100 }],
    ["below an anchor", { left: 900, top: 10, right: 940, bottom: 40 }, "bottom", win, { left: 900, top: 52 }],
    ["near the right edge", { left: 1400, top: 10, right: 1430, bottom: 40 }, "bottom", win, { left: 1140, top: 52 }],
    [
      "right placement off the edge",
      { left: 1300, top: 50, right: 1420, bottom: 80 },
      "right",
      win,
      { left: 1140, top: 50 },
    ],
    ["near the bottom", { left: 10, top: 850, right: 100, bottom: 880 }, "right", win, { left: 112, top: 700 }],
    ["above the top", { left: -50, top: -20, right: -40, bottom: -10 }, "right", win, { left: 12, top: 12 }],
  ] as const)("%s", (_n, rect, placement, w, place) => {
    expect(tourCardPlace(rect, placement, w)).toEqual(place);
  });

  it("has seven steps; the modifier and the sample tail fill in", () => {
    expect(tourSteps).toHaveLength(7);
    expect(tourBodyOf(tourSteps[6], false, "Ctrl+")).toBe(
      "Press Ctrl+K for the command palette and ? for every shortcut.",
    );
    expect(tourBodyOf(tourSteps[4], true, "⌘")).toMatch(/before the reveal\. It runs on the sample day right now\.$/);
    expect(tourBodyOf(tourSteps[4], false, "⌘")).toMatch(/before the reveal\.$/);
    expect(tourSteps.map((s) => s.anchor ?? "")).toEqual(["", "rail", "tools", "insights", "", "data", "command"]);
  });
});

describe("colour codes", () => {
  it.each([
    ["#FF0035", { ok: true, hex: "#ff0035" }],
    ["  a1B2c3 ", { ok: true, hex: "#a1b2c3" }],
    ["f03", { ok: true, hex: "#ff0033" }],
    ["#", { ok: false, reason: "Type a color code, for example #FF0035." }],
    ["   ", { ok: false, reason: "Type a color code, for example #FF0035." }],
    ["ff003", { ok: false, reason: "A color code has 6 digits after the #, for example #FF0035. This one has 5." }],
    ["##ff0033", { ok: false, reason: "A color code uses only 0-9 and A-F, for example #FF0035." }],
    ["ff00g3", { ok: false, reason: "A color code uses only 0-9 and A-F, for example #FF0035." }],
  ])("%j", (text, result) => expect(parseColorCode(text)).toEqual(result));

  it("picks while typing only at six valid digits", () => {
    expect(["#ff003", "f03", "#ff0033", "ff00g3"].map(picksWhileTyping)).toEqual([false, false, true, false]);
  });

  it("builds the grid from full-saturation HSL", () => {
    expect(colorGrid).toHaveLength(12);
    expect(colorGrid.every((r) => r.length === 10)).toBe(true);
    expect(colorGrid[0][5]).toBe("#ff0000"); // hue 0, 50 %
    expect(colorGrid[6][5]).toBe("#00ff00"); // hue 120, 50 %
    expect(colorGrid[9][0]).toBe("#000f3d"); // hue 225, 12 %
    expect(basicColors).toHaveLength(10);
  });

  it("keeps recent colours valid, unique, newest first and at most ten", () => {
    expect(recentColorsFrom('["#aabbcc", "red", 3, "#ABCDEF", "#112233"]')).toEqual(["#aabbcc", "#112233"]);
    expect(recentColorsFrom("{broken")).toEqual([]);
    expect(recentColorsFrom(null)).toEqual([]);
    let list: string[] = [];
    for (let i = 0; i < 12; i++) list = withRecentColor(list, `#0000${i.toString(16).padStart(2, "0")}`) ?? list;
    expect(list).toHaveLength(10);
    expect(list[0]).toBe("#00000b");
    expect(withRecentColor(list, "#00000A")?.slice(0, 2)).toEqual(["#00000a", "#00000b"]);
    expect(withRecentColor(list, "#00000A")).toHaveLength(10);
    expect(withRecentColor(list, "blue")).toBeNull();
  });

  it("places the panel below the box, inside the window, or above near the bottom", () => {
    const panel = { width: 186, height: 300 };
    const win = { width: 1024, height: 768 };
    expect(colorPanelPlace({ left: 100, top: 100, bottom: 116 }, panel, win)).toEqual({ left: 100, top: 120 });
    expect(colorPanelPlace({ left: 1000, top: 100, bottom: 116 }, panel, win)).toEqual({ left: 830, top: 120 });
    expect(colorPanelPlace({ left: 2, top: 100, bottom: 116 }, panel, win)).toEqual({ left: 8, top: 120 });
    expect(colorPanelPlace({ left: 100, top: 600, bottom: 616 }, panel, win)).toEqual({ left: 100, top: 296 });
    expect(colorPanelPlace({ left: 100, top: 200, bottom: 216 }, { width: 186, height: 700 }, win)).toEqual({
      left: 100,
      top: 8,
    });
    expect(colorPanelPlace({ left: 100, top: 600, bottom: 616 }, panel, { width: 0, height: 0 })).toEqual({
      left: 100,
      top: 296,
    });
  });
});
