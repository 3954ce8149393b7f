// The drawings layer inside the chart cell's controller, on Node canvases: it is
// painted with the series and when the drawings change, never for a crosshair move;
// a press with a drawing tool draws instead of panning; the cursor pans on empty space.

import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { darkTheme } from "../../chart/themes";
import { GridChartController } from "../cell/gridChartController";
import { completeRenderSettings } from "../cell/plot/appearance";
import { createCrosshairBus } from "../cell/plot/crosshairBus";
import { timeframeOf } from "../series";
import { GridDrawingsLayer } from "./drawingsLayer";
import type { GridDrawing } from "./gridDrawing";
import type { DrawingInputs } from "./interaction";

const T0 = Date.UTC(2026, 5, 15, 13, 30);
const bars: Bar[] = Array.from({ length: 300 }, (_, i) => {
  const p = 100 + (i % 40);
  return { time: T0 + i * 300_000, open: p, high: p + 1, low: p - 1, close: p + 0.5, volume: 10 };
});

function setup(inputs: Partial<DrawingInputs> = {}) {
  const c = new GridChartController({
    bus: createCrosshairBus(),
    now: () => 1000,
    setTimer: () => 0,
    clearTimer: () => {},
  });
  const make = () => Object.assign(createCanvas(1, 1), { style: {} }) as unknown as HTMLCanvasElement;
  c.attach({ series: make(), drawings: make(), crosshair: make() });
  c.resize(600, 300, 1);
  c.setInputs({
    bars,
    deltas: { length: 0, high: new Float64Array(0), low: new Float64Array(0), close: new Float64Array(0) },
    indicators: [],
    levels: [],
    cellId: "cell-1",
    symbol: "ES",
    syncGroup: 0,
    kind: "candles",
    tf: timeframeOf("5m"),
    tz: "America/New_York",
    tzAbbr: "ET",
    precision: 2,
    look: completeRenderSettings(darkTheme, false, {}),
  });
  const changes: (readonly GridDrawing[])[] = [];
  const layer = new GridDrawingsLayer({
    now: () => 1000,
    onDrawingsChange: (l) => {
      changes.push(l);
      layer.setInputs({ ...layer.interaction.currentInputs, drawings: l });
    },
    onToolDone: vi.fn(),
    getImage: () => null,
  });
  layer.setInputs({
    tool: "cursor",
    magnet: "off",
    lockAll: false,
    hideAll: false,
    stayInMode: false,
    drawings: [],
    ...inputs,
  });
  c.setDrawingLayer(layer);
  return { c, layer, changes };
}

describe("the drawings canvas in the chart cell", () => {
  it("is painted with the series, and a crosshair move paints it not once", () => {
    const { c, layer } = setup();
    const painted = layer.paints;
    expect(painted).toBeGreaterThan(0);
    for (let k = 0; k < 20; k++) c.move(100 + k * 10, 120);
    c.leave();
    expect(layer.paints).toBe(painted);
    c.wheel(300, 100);
    expect(layer.paints).toBe(painted + 1);
  });

  it("draws with a drawing tool instead of panning, and pans with the cursor on empty space", () => {
    const { c, layer, changes } = setup({ tool: "trendline" });
    const before = c.view!;
    expect(c.pressPlot(200, 100)).toBe(true);
    c.move(320, 160);
    c.release();
    expect(changes).toHaveLength(1);
    expect(c.view).toEqual(before);
    layer.setInputs({ ...layer.interaction.currentInputs, tool: "cursor" });
    expect(c.pressPlot(100, 250)).toBe(true);
    c.move(300, 250);
    c.release();
    expect(c.view!.first).toBeLessThan(before.first);
    expect(changes).toHaveLength(1);
  });

  it("gives a pressed drawing a body drag, not a pan", () => {
    const { c, layer, changes } = setup({ tool: "hline" });
    c.pressPlot(200, 150);
    c.release();
    layer.setInputs({ ...layer.interaction.currentInputs, tool: "cursor" });
    const before = c.view!;
    const stored = changes.at(-1)![0];
    c.pressPlot(250, 150);
    c.move(250, 120);
    c.release();
    expect(c.view).toEqual(before);
    expect(changes.at(-1)![0].points[0].price).toBeGreaterThan(stored.points[0].price);
  });
});
