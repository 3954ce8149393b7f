// The grid-frame sweep's page: the series canvas of one chart cell painted at every
// wheel step from the home view out to all slots, so each zoom's cost is seen alone:
// in full without layers, as a wheel step with the cell's layers mid-gesture, and as
// pans of 12 px with the layers.
import { mulberry32, splitSessions } from "../../../frontend/analytics";
import { resolveGridAppearance } from "../../../frontend/grid/cell/plot/appearance";
import { chartGeometry, dataRange, priceDecimals, scaleOf } from "../../../frontend/grid/cell/plot/geometry";
import { createOverlayBuilder } from "../../../frontend/grid/cell/plot/overlayData";
import { paintGridSeries, type SeriesScene } from "../../../frontend/grid/cell/plot/paintSeries";
import { SeriesLayers, type LayerContext } from "../../../frontend/grid/cell/plot/seriesLayers";
import { defaultGridView, zoomGridView, type SlotView } from "../../../frontend/grid/cell/plot/view";
import {
  addIndicator,
  createIndicatorIds,
  paneIndicators,
  type IndicatorInstance,
} from "../../../frontend/grid/indicators";
import {
  buildTimeframeSeries,
  createSeriesBuilder,
  timeframeOf,
  type PaintContext,
} from "../../../frontend/grid/series";
import { makeMinutes } from "../../lib/gridMinutes";

const sessions = splitSessions(makeMinutes(mulberry32(20260619)), {}, 960);
const tf = buildTimeframeSeries({ sessions }, "1m", null);
const ids = createIndicatorIds();
const chosen = new URLSearchParams(location.search).get("ind");
const indicators = (chosen !== null ? chosen.split(",").filter(Boolean) : ["vwap", "ema", "ema", "volume", "rsi"])
  .reduce<IndicatorInstance[]>((list, t) => addIndicator(list, t, ids), [])
  .map((inst, k) => (k === 2 ? { ...inst, length: 21 } : inst));
const look = resolveGridAppearance(null);
const kind = "candles";
const series = createSeriesBuilder().update(kind, tf.bars, 0);
const overlays = createOverlayBuilder().update(tf.bars, tf.deltas, indicators, timeframeOf("1m"), 0);
const W = 1280;
const H = 690;
const geometry = chartGeometry(
  W,
  H,
  look.scale.axisLeft,
  paneIndicators(indicators).map((p) => ({ id: p.id })),
);

function sceneAt(view: SlotView, ratio: number): SeriesScene {
  const [lo, hi] = dataRange(series, view);
  const { polish, scale } = look;
  return {
    geometry,
    view,
    range: scaleOf(lo, hi, {
      log: scale.log,
      marginTop: polish.marginTop,
      marginBottom: polish.marginBottom,
      vScale: 1,
    }),
    decimals: priceDecimals(scale.precision, lo, hi),
    series,
    kind,
    bars: tf.bars,
    deltas: tf.deltas,
    tf: timeframeOf("1m"),
    zone: "America/New_York",
    zoneAbbr: "ET",
    look,
    symbol: "ES",
    indicators,
    overlays,
    levels: [],
    joinIndex: -1,
    pixelRatio: ratio,
  };
}

const layerSurface = (width: number, height: number) => {
  const c = document.createElement("canvas");
  c.width = width;
  c.height = height;
  return { image: c, ctx: c.getContext("2d") as unknown as LayerContext };
};

export interface StepTimes {
  count: number;
  /** The series canvas painted in full, without layers. */
  direct: number;
  /** A wheel step from the step before with the cell's layers, mid-gesture (drawn scaled, the sides painted). */
  wheel: number;
  /** A pan of 12 px with the layers, mid-drag. */
  pan: number;
  /** The same view again with the layers: what a frame costs besides its layers' content. */
  still: number;
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

const canvas = document.body.appendChild(document.createElement("canvas"));

/** Paints every wheel step `rounds` times each way; answers each step's median ms. */
function run(ratio: number, rounds: number, only = 0): StepTimes[] {
  canvas.width = W * ratio;
  canvas.height = H * ratio;
  const ctx = canvas.getContext("2d")!;
  const total = series.count + look.polish.futureBars;
  const views: SlotView[] = [];
  for (let v = defaultGridView(total); ;) {
    views.push(v);
    const next = zoomGridView(v, total, 1.15, 0.5);
    if (next.count === v.count) break;
    v = next;
  }
  const picked = views.map((v, k) => k).filter((k) => only <= 0 || Math.abs(Math.log(views[k].count / only)) < 0.07);
  const times = views.map(() => ({
    direct: [] as number[],
    wheel: [] as number[],
    pan: [] as number[],
    still: [] as number[],
  }));
  const frame = (s: SeriesScene, layers?: SeriesLayers) => {
    const t = performance.now();
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintGridSeries(ctx as unknown as PaintContext, s, layers);
    ctx.getImageData(0, 0, 1, 1);
    return performance.now() - t;
  };
  // Layers kept between rounds, as a cell keeps them (a new surface's first use costs its fresh memory).
  const wheel = new SeriesLayers(layerSurface);
  const pans = new Map<number, SeriesLayers>();
  for (let r = 0; r < rounds; r++) {
    for (const k of picked) times[k].direct.push(frame(sceneAt(views[k], ratio)));
    // Wheel steps out from home within one gesture.
    wheel.setGesture(false);
    frame(sceneAt(views[0], ratio), wheel);
    wheel.setGesture(true);
    for (let k = 1; k < views.length; k++) {
      const ms = frame(sceneAt(views[k], ratio), wheel);
      if (picked.includes(k)) times[k].wheel.push(ms);
    }
    // Pans of 12 px back and forth at each step, mid-drag.
    for (const k of picked) {
      const pan = pans.get(k) ?? new SeriesLayers(layerSurface);
      pans.set(k, pan);
      pan.setGesture(false);
      const v = views[k];
      frame(sceneAt(v, ratio), pan);
      pan.setGesture(true);
      times[k].still.push(frame(sceneAt(v, ratio), pan));
      const slotW = (geometry.plotRight - geometry.plotLeft) / v.count;
      for (let m = 1; m <= 10; m++) {
        const dx = 12 * (m % 6 < 3 ? m % 3 : 3 - (m % 3));
        const moved = { first: Math.max(0, v.first - dx / slotW) as SlotView["first"], count: v.count };
        times[k].pan.push(frame(sceneAt(moved, ratio), pan));
      }
    }
  }
  return picked.map((k) => ({
    count: Math.round(views[k].count),
    direct: median(times[k].direct),
    wheel: k === 0 ? NaN : median(times[k].wheel),
    pan: median(times[k].pan),
    still: median(times[k].still),
  }));
}

declare global {
  interface Window {
    __sweep: { run: typeof run };
  }
}
window.__sweep = { run };
