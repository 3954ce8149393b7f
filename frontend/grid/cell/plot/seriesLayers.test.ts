// The series canvas's cached layers against a direct paint: the same pixels at two
// zooms, after a pan (the layer shifted, a strip painted), after a tail change,
// after a style change, at another device pixel ratio and once a gesture has
// rested; and what each frame painted. A control (the same chart one pixel off)
// must differ, so the comparison can fail.

import { createCanvas, type SKRSContext2D } from "@napi-rs/canvas";
import pixelmatch from "pixelmatch";
import { describe, expect, it } from "vitest";
import type { Bar } from "../../../analytics";
import { addIndicator, createIndicatorIds, paneIndicators, type IndicatorInstance } from "../../indicators";
import { createSeriesBuilder, timeframeOf, type DeltaSeries, type PaintContext } from "../../series";
import { resolveGridAppearance, type GridAppearance } from "./appearance";
import { chartGeometry, dataRange, priceDecimals, scaleOf } from "./geometry";
import { createOverlayBuilder } from "./overlayData";
import { paintGridSeries, type SeriesScene } from "./paintSeries";
import { SeriesLayers, type LayerContext, type LayerSurfaces } from "./seriesLayers";
import { asSlot } from "./units";
import type { SlotView } from "./view";

const MIN = 60_000;
const T0 = Date.UTC(2024, 6, 1, 13, 30);
const W = 480;
const H = 320;

/** A walk of one-minute bars with a high spike and a low spike at fixed bars, so views around them share a range. */
function walk(n: number, seed = 5): Bar[] {
  let x = seed;
  const rand = () => (x = (x * 16807) % 2147483647) / 2147483647;
  let p = 100;
  return Array.from({ length: n }, (_, i) => {
    const o = p;
    p = Math.max(50, Math.min(150, p + (rand() - 0.5) * 1.2));
    let hi = Math.max(o, p) + rand() * 0.5;
    let lo = Math.min(o, p) - rand() * 0.5;
    if (i % 4000 === 1900) hi = 190;
    if (i % 4000 === 1950) lo = 10;
    const volume = i % 4000 === 1920 ? 20_000 : 100 + Math.round(rand() * 900);
    return { time: T0 + i * MIN, open: o, high: hi, low: lo, close: p, volume };
  });
}

function deltasOf(bars: readonly Bar[]): DeltaSeries {
  const close = Float64Array.from(bars, (b) => (b.close >= b.open ? 1 : -1) * b.volume * 0.3);
  return { length: bars.length, high: close.map((v) => Math.max(0, v)), low: close.map((v) => Math.min(0, v)), close };
}

interface Data {
  bars: Bar[];
  kind: string;
  indicators: IndicatorInstance[];
  appearance: GridAppearance | null;
}

function data(o: Partial<Data> = {}): Data {
  const ids = createIndicatorIds();
  const types = ["vwap", "ema", "volume", "rsi"];
  return {
    bars: o.bars ?? walk(12_000),
    kind: o.kind ?? "candles",
    // Solid bands: a dash pattern starts where its path starts (see seriesLayers.ts).
    indicators:
      o.indicators ??
      types
        .reduce<IndicatorInstance[]>((l, t) => addIndicator(l, t, ids), [])
        .map((inst) => (inst.type === "vwap" ? { ...inst, styles: { band: { dash: "solid" as const } } } : inst))
        // A thick line: its joins reach beyond its points.
        .map((inst) => (inst.type === "ema" ? { ...inst, length: 3, styles: { line: { width: 4 } } } : inst)),
    appearance: o.appearance ?? null,
  };
}

const tf = timeframeOf("1m");
const built = new WeakMap<Data, Omit<SeriesScene, "view" | "range" | "decimals" | "pixelRatio">>();

/** What the scene holds besides the view, built once per data (the cell keeps them between frames). */
function partsOf(d: Data) {
  let b = built.get(d);
  if (!b) {
    const look = resolveGridAppearance(d.appearance);
    const deltas = deltasOf(d.bars);
    b = {
      geometry: chartGeometry(
        W,
        H,
        look.scale.axisLeft,
        paneIndicators(d.indicators).map((p) => ({ id: p.id })),
      ),
      series: createSeriesBuilder().update(d.kind, d.bars, 0),
      kind: d.kind,
      bars: d.bars,
      deltas,
      tf,
      zone: "America/New_York",
      zoneAbbr: "ET",
      look,
      symbol: "ES",
      indicators: d.indicators,
      overlays: createOverlayBuilder().update(d.bars, deltas, d.indicators, tf, 0),
      levels: [],
      joinIndex: -1,
    };
    built.set(d, b);
  }
  return b;
}

/** The data's bars changed in place: the series and the values built again, the look and layout kept. */
function refresh(d: Data): void {
  const old = partsOf(d);
  const deltas = deltasOf(d.bars);
  built.set(d, {
    ...old,
    series: createSeriesBuilder().update(d.kind, d.bars, 0),
    deltas,
    overlays: createOverlayBuilder().update(d.bars, deltas, d.indicators, tf, 0),
  });
}

/** The scene of a view of the data, as the cell's controller builds it. */
function sceneOf(d: Data, view: SlotView, ratio = 1): SeriesScene {
  const parts = partsOf(d);
  const { look, series } = parts;
  const [lo, hi] = dataRange(series, view);
  const { polish, scale } = look;
  return {
    ...parts,
    view,
    range: scaleOf(lo, hi, {
      log: scale.log,
      marginTop: polish.marginTop,
      marginBottom: polish.marginBottom,
      vScale: 1,
    }),
    decimals: priceDecimals(scale.precision, lo, hi),
    pixelRatio: ratio,
  };
}

const surfaces: LayerSurfaces = (w, h) => {
  const canvas = createCanvas(w, h);
  return { image: canvas, ctx: canvas.getContext("2d") as unknown as LayerContext };
};

/** Paints a scene on a fresh canvas, with layers or directly; answers its pixels. */
function paint(s: SeriesScene, layers?: SeriesLayers): Uint8ClampedArray {
  const r = s.pixelRatio;
  const canvas = createCanvas(W * r, H * r);
  const ctx = canvas.getContext("2d") as SKRSContext2D;
  ctx.setTransform(r, 0, 0, r, 0, 0);
  paintGridSeries(ctx as unknown as PaintContext, s, layers);
  return new Uint8ClampedArray(ctx.getImageData(0, 0, W * r, H * r).data);
}

/** Pixels that differ, anti-aliased edge pixels left out (pixelmatch). */
const differ = (a: Uint8ClampedArray, b: Uint8ClampedArray, ratio = 1) =>
  pixelmatch(a, b, undefined, W * ratio, H * ratio, { threshold: 0.1 });

const view = (first: number, count: number): SlotView => ({ first: asSlot(first), count });

/**
 * Pixels allowed to differ beyond anti-aliased edges: where a direct paint starts
 * a line at the first slot in view, a layer holds it from the slots before, so the
 * line reaches the plot's left edge (a few pixels of the first slot).
 */
const allowed = (ratio: number) => Math.round(W * H * ratio * ratio * 2e-4);

/** The view moved by dx CSS px (the picture moves right for dx > 0). */
function panned(s: SeriesScene, dx: number): SlotView {
  const slotW = (s.geometry.plotRight - s.geometry.plotLeft) / s.view.count;
  return view(s.view.first - dx / slotW, s.view.count);
}

const sameRange = (a: SeriesScene, b: SeriesScene) => a.range.pMin === b.range.pMin && a.range.pMax === b.range.pMax;

describe("series layers", () => {
  const d = data();
  const home = view(1800, 200);
  const wide = view(0, 8000);

  it("a first paint with layers gives a direct paint's pixels, at two zooms and two device pixel ratios", () => {
    for (const v of [home, wide]) {
      for (const r of [1, 2]) {
        const layers = new SeriesLayers(surfaces);
        const s = sceneOf(d, v, r);
        expect(differ(paint(s), paint(s, layers), r)).toBeLessThanOrEqual(allowed(r));
        // The plot and the two panes, each painted in full.
        expect(layers.takeStats()).toMatchObject({ painted: 3, copied: 0, shifted: 0, scaled: 0 });
      }
    }
  });

  it("the same chart one pixel off differs in thousands of pixels (the comparison can fail)", () => {
    const s = sceneOf(d, home);
    const off = sceneOf(d, panned(s, 1));
    expect(sameRange(s, off)).toBe(true);
    expect(differ(paint(s), paint(off))).toBeGreaterThan(20 * allowed(1));
  });

  it("a pan by whole pixels shifts the layers and paints only the strips it uncovers", () => {
    for (const v of [home, wide]) {
      for (const r of [1, 2]) {
        const layers = new SeriesLayers(surfaces);
        let s = sceneOf(d, v, r);
        paint(s, layers);
        layers.takeStats();
        for (const dx of [10, -4, 25]) {
          const next = sceneOf(d, panned(s, dx), r);
          expect(sameRange(s, next)).toBe(true);
          const image = paint(next, layers);
          expect(layers.takeStats()).toEqual({
            painted: 0,
            copied: 0,
            shifted: 3,
            scaled: 0,
            stripColumns: 3 * Math.abs(dx) * r,
          });
          expect(differ(paint(next), image, r)).toBeLessThanOrEqual(allowed(r));
          s = next;
        }
        // The same view again: a copy.
        paint(s, layers);
        expect(layers.takeStats()).toMatchObject({ painted: 0, copied: 3, shifted: 0 });
      }
    }
  });

  it("a pan by a fraction of a device pixel paints the layers again", () => {
    const layers = new SeriesLayers(surfaces);
    const s = sceneOf(d, home);
    paint(s, layers);
    layers.takeStats();
    const next = sceneOf(d, panned(s, 0.5));
    const image = paint(next, layers);
    expect(layers.takeStats()).toMatchObject({ painted: 3, shifted: 0 });
    expect(differ(paint(next), image)).toBeLessThanOrEqual(allowed(1));
  });

  it("a change of the last bars repaints the slots from the first changed one on", () => {
    const live = data({ bars: walk(2000) });
    const layers = new SeriesLayers(surfaces);
    const v = view(1800, 200);
    const before = sceneOf(live, v);
    paint(before, layers);
    layers.takeStats();
    // The developing bar trades on, inside the visible range; the bars list is the same.
    const n = live.bars.length;
    const last = live.bars[n - 1];
    live.bars[n - 1] = { ...last, close: last.close + 0.3, high: Math.max(last.high, last.close + 0.3) };
    refresh(live);
    layers.dataChanged(n - 1);
    const after = sceneOf(live, v);
    expect(sameRange(before, after)).toBe(true);
    const image = paint(after, layers);
    const stats = layers.takeStats();
    expect(stats).toMatchObject({ painted: 0, shifted: 3 });
    expect(stats.stripColumns).toBeLessThan(3 * 60);
    expect(differ(paint(after), image)).toBeLessThanOrEqual(allowed(1));
    // Without being told, the layers copy what they hold: the change is the owner's to report.
    expect(differ(paint(before), paint(after))).toBeGreaterThan(0);
  });

  it("a style change paints the layers again", () => {
    const layers = new SeriesLayers(surfaces);
    paint(sceneOf(d, home), layers);
    layers.takeStats();
    const styled = { ...d, appearance: { bodyUp: "#00ffff", bodyDown: "#ff00ff" } as GridAppearance };
    const s = sceneOf(styled, home);
    const image = paint(s, layers);
    expect(layers.takeStats()).toMatchObject({ painted: 3, copied: 0, shifted: 0 });
    expect(differ(paint(s), image)).toBeLessThanOrEqual(allowed(1));
  });

  it("a change of the device pixel ratio paints the layers again", () => {
    const layers = new SeriesLayers(surfaces);
    paint(sceneOf(d, home, 1), layers);
    layers.takeStats();
    const s = sceneOf(d, home, 2);
    const image = paint(s, layers);
    expect(layers.takeStats()).toMatchObject({ painted: 3, copied: 0, shifted: 0 });
    expect(differ(paint(s), image, 2)).toBeLessThanOrEqual(allowed(2));
  });

  it("during a gesture a zoom draws the layers scaled and paints what they leave uncovered; at rest they are painted again", () => {
    const layers = new SeriesLayers(surfaces);
    const s = sceneOf(d, view(1700, 400));
    paint(s, layers);
    layers.takeStats();
    layers.setGesture(true);
    // One wheel step out about the middle.
    const out = sceneOf(d, view(1700 - 30, 460));
    const provisional = paint(out, layers);
    const stats = layers.takeStats();
    expect(stats).toMatchObject({ painted: 0, scaled: 3 });
    const plotColumns = out.geometry.plotRight - out.geometry.plotLeft;
    expect(stats.stripColumns).toBeGreaterThan(0);
    expect(stats.stripColumns).toBeLessThan(3 * plotColumns * 0.25);
    expect(layers.settled).toBe(false);
    // Scaled, not painted: close to the zoom's own picture but not its pixels.
    const exact = paint(out);
    expect(differ(exact, provisional)).toBeGreaterThan(allowed(1));
    // A pan during the gesture keeps shifting the scaled picture.
    const moved = sceneOf(d, panned(out, 6));
    if (sameRange(out, moved)) {
      paint(moved, layers);
      expect(layers.takeStats()).toMatchObject({ painted: 0, shifted: 3 });
    }
    layers.setGesture(false);
    const rested = paint(moved, layers);
    expect(layers.takeStats()).toMatchObject({ painted: 3 });
    expect(layers.settled).toBe(true);
    expect(differ(paint(moved), rested)).toBeLessThanOrEqual(allowed(1));
  });

  it("chart types placed on the plot are painted afresh on every frame; their panes' values still come from layers", () => {
    const profile = data({ kind: "baseline" });
    const layers = new SeriesLayers(surfaces);
    const s = sceneOf(profile, home);
    paint(s, layers);
    layers.takeStats();
    const next = sceneOf(profile, panned(s, 12));
    const image = paint(next, layers);
    expect(sameRange(s, next)).toBe(true);
    expect(layers.takeStats()).toMatchObject({ painted: 0, shifted: 2 });
    expect(differ(paint(next), image)).toBeLessThanOrEqual(allowed(1));
  });

  it("a pane that goes away drops its layer", () => {
    const layers = new SeriesLayers(surfaces);
    paint(sceneOf(d, home), layers);
    const fewer = { ...d, indicators: d.indicators.filter((i) => i.type !== "rsi") };
    paint(sceneOf(fewer, home), layers);
    layers.takeStats();
    paint(sceneOf(fewer, home), layers);
    expect(layers.takeStats()).toMatchObject({ painted: 0, copied: 2 });
  });
});

describe("thinned lines", () => {
  it("a thinned view strokes its lines and runs as a few paths, not a rectangle per pixel column", () => {
    // Without the time grid (a rectangle per hour line, drawn on every frame).
    const d = data({ appearance: { gridV: false } as GridAppearance });
    const s = sceneOf(d, view(0, 8000));
    const canvas = createCanvas(W, H);
    const raw = canvas.getContext("2d") as SKRSContext2D;
    const calls = { fillRect: 0, stroke: 0 };
    const ctx = new Proxy(raw, {
      get(target, key) {
        if (key === "fillRect" || key === "stroke") calls[key]++;
        const v = Reflect.get(target, key, target);
        return typeof v === "function" ? v.bind(target) : v;
      },
      set: (target, key, value) => Reflect.set(target, key, value, target),
    });
    paintGridSeries(ctx as unknown as PaintContext, s);
    // 8,000 bars on about 420 pixel columns: candles, VWAP and its bands, EMA, volume and RSI.
    expect(calls.fillRect).toBeLessThan(20);
    expect(calls.stroke).toBeLessThan(40);
  });
});
