// The chart controller on Node canvases: crosshair sync between the cells of a
// group, repaint layers, backing stores, the zoom bar's states and the view report.

import { createCanvas, type SKRSContext2D } from "@napi-rs/canvas";
import pixelmatch from "pixelmatch";
import { describe, expect, it, vi } from "vitest";
import { asPrice, type Bar } from "../../analytics";
import { darkTheme } from "../../chart/themes";
import { addIndicator, createIndicatorIds } from "../indicators";
import { timeframeOf, type DeltaSeries } from "../series";
import { GridChartController, type ControllerDeps, type GridChartInputs } from "./gridChartController";
import { completeRenderSettings } from "./plot/appearance";
import { createCrosshairBus, type CrosshairBus } from "./plot/crosshairBus";
import type { LayerContext, LayerSurfaces } from "./plot/seriesLayers";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 15, 13, 30);

/** Bars rising steadily from `lo` to `hi` (the visible range of the last 200 is easy to reason about). */
function ramp(n: number, lo: number, hi: number): Bar[] {
  return Array.from({ length: n }, (_, i) => {
    const p = lo + ((hi - lo) * i) / (n - 1);
    return { time: T0 + i * 5 * MIN, open: p, high: p, low: p, close: p, volume: 10 };
  });
}

const noDeltas = (n: number): DeltaSeries => ({
  length: n,
  high: new Float64Array(n),
  low: new Float64Array(n),
  close: new Float64Array(n),
});

function canvases() {
  const make = () => Object.assign(createCanvas(1, 1), { style: {} }) as unknown as HTMLCanvasElement;
  return { series: make(), drawings: make(), crosshair: make() };
}

function cell(bus: CrosshairBus, over: Partial<GridChartInputs> = {}, deps: Partial<ControllerDeps> = {}) {
  const timers: { fn: () => void; ms: number }[] = [];
  const c = new GridChartController({
    ...deps,
    bus,
    now: () => 1000,
    setTimer: (fn, ms) => timers.push({ fn, ms }) - 1,
    clearTimer: (h) => {
      timers[h as number] = { fn: () => {}, ms: -1 };
    },
  });
  const cs = canvases();
  c.attach(cs);
  c.resize(400, 300, 1);
  const bars = over.bars ?? ramp(200, 100, 200);
  c.setInputs({
    bars,
    deltas: noDeltas(bars.length),
    indicators: [],
    levels: [],
    cellId: "cell-1",
    symbol: "ES",
    syncGroup: 1,
    kind: "candles",
    tf: timeframeOf("5m"),
    tz: "America/New_York",
    tzAbbr: "ET",
    precision: 2,
    look: completeRenderSettings(darkTheme, false, {}),
    ...over,
  });
  return { c, cs, timers };
}

const plotTop = 16;
// 300 px tall, no panes: plot from 16 to 278; the data range sits inside 4 % margins.
const yOfFraction = (f: number) => {
  const h = 278 - 16;
  const r = 100;
  const pMax = 200 + r * 0.04;
  const pMin = 100 - r * 0.04;
  const price = 100 + f * r;
  return plotTop + ((pMax - price) / (pMax - pMin)) * h;
};

describe("crosshair sync", () => {
  it("a crosshair at the top of ES's range puts NQ's line at the top of its own, 'at 100% of its range'", () => {
    const bus = createCrosshairBus();
    const es = cell(bus);
    const nq = cell(bus, { cellId: "cell-2", symbol: "NQ", bars: ramp(200, 18000, 18500) });
    const seen = vi.fn();
    bus.subscribeCrosshair(1, seen);
    es.c.move(200, yOfFraction(1));
    const m = seen.mock.calls[0][0];
    expect(m).toMatchObject({ src: "cell-1", group: 1, symbol: "ES" });
    expect(m.price).toBeCloseTo(200, 6);
    expect(m.frac).toBeCloseTo(1, 6);
    const remote = (nq.c as unknown as { remote(): { price: number; label: string; color: string } }).remote();
    expect(remote.price).toBeCloseTo(18500, 6);
    expect(remote).toMatchObject({ label: "ES at 100% of its range", color: "#e8b04b" });

    es.c.move(200, yOfFraction(1.02));
    const above = (nq.c as unknown as { remote(): { price: number; label: string } }).remote();
    expect(above.label).toBe("ES above its range");
    expect(above.price).toBeCloseTo(18510, 4);

    es.c.leave();
    expect((nq.c as unknown as { remote(): unknown }).remote()).toBeNull();
  });

  it("the same symbol shows the sender's price; a cell ignores its own messages", () => {
    const bus = createCrosshairBus();
    const a = cell(bus);
    const b = cell(bus, { cellId: "cell-2", symbol: "es" });
    a.c.move(200, yOfFraction(0.5));
    const remote = (b.c as unknown as { remote(): { price: number; label: string } }).remote();
    expect(remote.price).toBeCloseTo(150, 6);
    expect(remote.label).toBe("ES 150.00");
    expect((a.c as unknown as { remote(): unknown }).remote()).toBeNull();
  });

  it("a cell in group 0 neither publishes nor listens; changing the group unsubscribes", () => {
    const bus = createCrosshairBus();
    const seen = vi.fn();
    bus.subscribeCrosshair(1, seen);
    bus.subscribeCrosshair(0, seen);
    const lone = cell(bus, { syncGroup: 0 });
    lone.c.move(200, 100);
    expect(seen).not.toHaveBeenCalled();
    bus.publishCrosshair({ src: "x", group: 0, symbol: "ES", price: asPrice(150), frac: 0.5, at: 0 as never });
    expect((lone.c as unknown as { remote(): unknown }).remote()).toBeNull();

    const member = cell(bus, { cellId: "cell-3" });
    bus.publishCrosshair({ src: "x", group: 1, symbol: "ES", price: asPrice(150), frac: 0.5, at: 0 as never });
    expect((member.c as unknown as { remote(): unknown }).remote()).not.toBeNull();
    member.c.dispose();
    expect((member.c as unknown as { remote(): unknown }).remote()).toBeNull();
  });
});

describe("painting and state", () => {
  it("a crosshair movement repaints only the crosshair canvas", () => {
    const { c, cs } = cell(createCrosshairBus());
    const spies = Object.fromEntries(Object.entries(cs).map(([k, v]) => [k, vi.spyOn(v, "getContext")]));
    c.move(120, 80);
    c.move(130, 90);
    expect(spies.series).not.toHaveBeenCalled();
    expect(spies.crosshair).toHaveBeenCalledTimes(2);
  });

  it("reallocates the backing stores only when their device size changes", () => {
    const { c, cs } = cell(createCrosshairBus());
    expect([cs.series.width, cs.series.height]).toEqual([400, 300]);
    const set = vi.spyOn(cs.series, "width", "set");
    c.resize(400.4, 300.2, 1);
    expect(set).not.toHaveBeenCalled();
    c.resize(400, 300, 2);
    expect([cs.series.width, cs.series.height]).toEqual([800, 600]);
  });

  it("zoom bar states: Zoom out disabled at all slots, Reset enabled only off home or stretched", () => {
    const { c } = cell(createCrosshairBus(), { bars: ramp(1000, 1, 2) });
    expect(c.getSnapshot()).toMatchObject({ allShown: false, modified: false });
    c.zoomIn();
    expect(c.view!.count).toBeCloseTo(200 / 1.3225, 6);
    expect(c.getSnapshot().modified).toBe(true);
    for (let k = 0; k < 12; k++) c.zoomOut();
    expect(c.getSnapshot()).toMatchObject({ allShown: true, modified: true });
    c.resetView();
    expect(c.getSnapshot()).toMatchObject({ allShown: false, modified: false });
    c.pressStretch(100);
    c.move(0, 100 + 180 * Math.log(2));
    c.release();
    expect(c.view!.vScale).toBeCloseTo(2, 6);
    expect(c.getSnapshot().modified).toBe(true);
    c.resetStretch();
    expect(c.view!.vScale).toBe(1);
  });

  it("reports the view 400 ms after its last change: nothing stored once back home", () => {
    const onViewChange = vi.fn();
    const { c, timers } = cell(createCrosshairBus(), { bars: ramp(1000, 1, 2), onViewChange });
    c.wheel(200, 1);
    c.wheel(200, 1);
    const live = timers.filter((t) => t.ms === 400);
    expect(live).toHaveLength(1);
    live[live.length - 1].fn();
    expect(onViewChange).toHaveBeenCalledTimes(1);
    expect(onViewChange.mock.calls[0][0].count).toBeCloseTo(200 * 1.15 * 1.15, 6);
    c.resetView();
    timers
      .filter((t) => t.ms === 400)
      .pop()!
      .fn();
    expect(onViewChange).toHaveBeenLastCalledWith(null);
  });

  it("a drag pans: dragging to the right shows earlier bars", () => {
    const { c } = cell(createCrosshairBus(), { bars: ramp(1000, 1, 2) });
    const before = c.view!.first;
    expect(c.pressPlot(200, 100)).toBe(true);
    c.move(300, 100);
    c.release();
    // 200 slots over a 338 px plot: 100 px is about 59 slots.
    expect(c.view!.first).toBeCloseTo(before - (100 * 200) / 338, 6);
  });

  it("pane dividers report every pane's fraction", () => {
    const onPaneHeights = vi.fn();
    const ids = createIndicatorIds();
    const indicators = addIndicator(addIndicator([], "volume", ids), "rsi", ids);
    const { c } = cell(createCrosshairBus(), { indicators, onPaneHeights });
    const panes = c.getSnapshot().panes;
    expect(panes.map((p) => p.id)).toEqual(["volume", "rsi"]);
    c.pressDivider(1, 200);
    c.move(0, 210);
    c.release();
    const h = onPaneHeights.mock.calls[0][0];
    expect(h.volume + h.rsi).toBeCloseTo(0.4, 6);
    expect(h.volume).toBeCloseTo(0.2 + 10 / 262, 6);
  });
});

describe("the series canvas's layers", () => {
  const surfaces: LayerSurfaces = (w, h) => {
    const canvas = createCanvas(w, h);
    return { image: canvas, ctx: canvas.getContext("2d") as unknown as LayerContext };
  };
  const pixels = (cs: ReturnType<typeof canvases>) =>
    (cs.series.getContext("2d") as unknown as SKRSContext2D).getImageData(0, 0, 400, 300).data;
  /** Pixels that differ, anti-aliased edge pixels left out. */
  const differ = (a: Uint8ClampedArray, b: Uint8ClampedArray) =>
    pixelmatch(a, b, undefined, 400, 300, { threshold: 0.1 });
  const pair = () => {
    const bars = ramp(1000, 1, 2);
    return {
      layered: cell(createCrosshairBus(), { bars }, { surfaces }),
      plain: cell(createCrosshairBus(), { bars }, { surfaces: null }),
    };
  };
  const restTimers = (timers: { fn: () => void; ms: number }[]) => timers.filter((t) => t.ms === 140);

  it("a wheel step draws the layers scaled until the wheel rests, then paints them as a cell without layers does", () => {
    const { layered, plain } = pair();
    expect(differ(pixels(layered.cs), pixels(plain.cs))).toBe(0);
    layered.c.wheel(200, 1);
    plain.c.wheel(200, 1);
    layered.c.wheel(200, 1);
    plain.c.wheel(200, 1);
    // Each step puts the rest off; the scaled picture is close to the new zoom's but not the same.
    const rest = restTimers(layered.timers);
    expect(rest).toHaveLength(1);
    expect(restTimers(plain.timers)).toHaveLength(0);
    expect(differ(pixels(layered.cs), pixels(plain.cs))).toBeGreaterThan(0);
    rest[0].fn();
    expect(differ(pixels(layered.cs), pixels(plain.cs))).toBe(0);
  });

  it("a drag pans the layers; its release paints again what the drag drew scaled", () => {
    const { layered, plain } = pair();
    for (const { c } of [layered, plain]) {
      expect(c.pressPlot(200, 100)).toBe(true);
      c.move(210, 100);
      c.move(230, 100);
    }
    // The ramp's range moves with every pan: the layers are drawn scaled meanwhile.
    expect(differ(pixels(layered.cs), pixels(plain.cs))).toBeGreaterThan(0);
    layered.c.release();
    plain.c.release();
    expect(restTimers(layered.timers)).toHaveLength(0);
    expect(differ(pixels(layered.cs), pixels(plain.cs))).toBe(0);
  });
});
