// The painting passes of both canvases on a Node canvas: pixel probes, and the texts
// and strokes each pass writes (recorded on their way to the canvas).

import { createCanvas, type SKRSContext2D } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import { asPrice, type Bar } from "../../../analytics";
import { addIndicator, createIndicatorIds, type IndicatorInstance } from "../../indicators";
import { transformSeries, timeframeOf, type DeltaSeries, type PaintContext } from "../../series";
import { resolveGridAppearance, type GridAppearance } from "./appearance";
import { chartGeometry, dataRange, priceDecimals, priceToY, scaleOf, type PaneRequest } from "./geometry";
import { createOverlayBuilder } from "./overlayData";
import { paintGridOverlays, type RemoteCrosshair } from "./paintOverlays";
import { paintGridSeries, type GridLevelLine, type SeriesScene } from "./paintSeries";
import { defaultGridView, type SlotView } from "./view";
import { asSlot } from "./units";

const MIN = 60_000;
const T0 = Date.UTC(2024, 6, 1, 17, 5); // 13:05 New York

function walk(n: number, stepMs = 5 * MIN, start = T0, seed = 3): Bar[] {
  let x = seed;
  const rand = () => (x = (x * 16807) % 2147483647) / 2147483647;
  let p = 100;
  return Array.from({ length: n }, (_, i) => {
    const o = p;
    p = Math.max(1, p + (rand() - 0.5) * 2);
    const hi = Math.max(o, p) + rand();
    const lo = Math.min(o, p) - rand();
    return { time: start + i * stepMs, open: o, high: hi, low: lo, close: p, volume: 100 + Math.round(rand() * 900) };
  });
}

function deltasOf(bars: readonly Bar[]): DeltaSeries {
  const close = Float64Array.from(bars, (b) => (b.close >= b.open ? 1 : -1) * b.volume * 0.3);
  return { length: bars.length, high: close.map((v) => Math.max(0, v)), low: close.map((v) => Math.min(0, v)), close };
}

interface SceneOptions {
  bars?: Bar[];
  kind?: string;
  tf?: string;
  appearance?: GridAppearance;
  indicators?: string[];
  view?: SlotView;
  levels?: GridLevelLine[];
  joinIndex?: number;
  width?: number;
  height?: number;
  ratio?: number;
}

function scene(o: SceneOptions = {}): SeriesScene {
  const bars = o.bars ?? walk(60);
  const look = resolveGridAppearance(o.appearance ?? null);
  const kind = o.kind ?? "candles";
  const series = transformSeries(kind, bars, Math.max(...bars.map((b) => b.high)), Math.min(...bars.map((b) => b.low)));
  const ids = createIndicatorIds();
  const indicators = (o.indicators ?? []).reduce<IndicatorInstance[]>((l, t) => addIndicator(l, t, ids), []);
  const tf = timeframeOf(o.tf ?? "5m");
  const deltas = deltasOf(bars);
  const overlays = createOverlayBuilder().update(bars, deltas, indicators, tf, 0);
  const panes: PaneRequest[] = indicators.filter((i) =>
    ["volume", "volumeDelta", "cvd", "rsi", "stoch", "macd", "atr"].includes(i.type),
  );
  const geometry = chartGeometry(o.width ?? 300, o.height ?? 200, look.scale.axisLeft, panes);
  const view = o.view ?? defaultGridView(series.count);
  const [lo, hi] = dataRange(series, view);
  const range = scaleOf(lo, hi, { log: look.scale.log, marginTop: 4, marginBottom: 4, vScale: 1 });
  return {
    geometry,
    view,
    range,
    decimals: priceDecimals(look.scale.precision, lo, hi),
    series,
    kind,
    bars,
    deltas,
    tf,
    zone: "America/New_York",
    zoneAbbr: "ET",
    look,
    symbol: "ES",
    indicators,
    overlays,
    levels: o.levels ?? [],
    joinIndex: o.joinIndex ?? -1,
    pixelRatio: o.ratio ?? 1,
  };
}

interface Record {
  texts: { text: string; x: number; y: number; color: string }[];
  strokes: { color: string; alpha: number; dash: number[]; width: number }[];
}

/** A canvas context that records texts and strokes on their way to the real one. */
function recording(ctx: SKRSContext2D): { ctx: PaintContext; rec: Record } {
  const rec: Record = { texts: [], strokes: [] };
  const proxy = new Proxy(ctx, {
    get(target, key) {
      if (key === "fillText") {
        return (text: string, x: number, y: number) => {
          rec.texts.push({ text, x, y, color: String(target.fillStyle) });
          target.fillText(text, x, y);
        };
      }
      if (key === "stroke") {
        return () => {
          rec.strokes.push({
            color: String(target.strokeStyle),
            alpha: target.globalAlpha,
            dash: target.getLineDash(),
            width: target.lineWidth,
          });
          target.stroke();
        };
      }
      const v = Reflect.get(target, key, target);
      return typeof v === "function" ? v.bind(target) : v;
    },
    set(target, key, value) {
      return Reflect.set(target, key, value, target);
    },
  });
  return { ctx: proxy as unknown as PaintContext, rec };
}

function paint(s: SeriesScene) {
  const r = s.pixelRatio;
  const canvas = createCanvas(s.geometry.width * r, s.geometry.height * r);
  const raw = canvas.getContext("2d");
  raw.scale(r, r);
  const { ctx, rec } = recording(raw);
  paintGridSeries(ctx, s);
  return { rec, px: probe(raw, r), raw };
}

/** The colour at a CSS pixel as [r, g, b]. */
const probe = (ctx: SKRSContext2D, ratio: number) => (x: number, y: number) => [
  ...ctx.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data.slice(0, 3),
];

const near = (a: number[], b: number[], tol = 4) => a.every((c, k) => Math.abs(c - b[k]) <= tol);

describe("series canvas", () => {
  it("fills a gradient from bgColor at the top to bgColor2 at the bottom", () => {
    const { px } = paint(scene({ appearance: { bgType: "gradient", bgColor: "#ff0000", bgColor2: "#0000ff" } }));
    expect(near(px(150, 0), [255, 0, 0], 6)).toBe(true);
    expect(near(px(150, 199), [0, 0, 255], 6)).toBe(true);
  });

  it("grey mode paints a pure red background in the grey of its luminance, about 76", () => {
    const { px } = paint(scene({ appearance: { mode: "grey", bgColor: "#ff0000" } }));
    expect(near(px(2, 2), [76, 76, 76], 1)).toBe(true);
  });

  it("draws horizontal grid lines at the ticks in the grid colour, none with gridH off", () => {
    const s = scene({ appearance: { gridHColor: "#00ff00", gridVColor: "#000000" }, kind: "line" });
    const { rec, px } = paint(s);
    const tick = rec.texts.find((t) => t.x === s.geometry.plotRight + 4)!;
    const y = priceToY(s.range, s.geometry.plotTop, s.geometry.plotBottom - s.geometry.plotTop)(Number(tick.text));
    expect(px(s.geometry.plotLeft + 1, y)).toEqual([0, 255, 0]);
    const off = paint(scene({ appearance: { gridH: false, gridHColor: "#00ff00" }, kind: "line" }));
    expect(off.px(s.geometry.plotLeft + 1, y)).not.toEqual([0, 255, 0]);
  });

  it("log scale ticks 200, 500, 1000, 2000 for 120..4,500", () => {
    const bars = walk(40).map((b, i) => ({
      ...b,
      low: i === 0 ? 120 : 300,
      high: i === 1 ? 4500 : 400,
      open: 300,
      close: 350,
    }));
    const s = scene({ bars, appearance: { scaleLog: true, marginTop: 0, marginBottom: 0 } });
    const r = { ...s, range: scaleOf(120, 4500, { log: true, marginTop: 0, marginBottom: 0, vScale: 1 }), decimals: 0 };
    const { rec } = paint(r);
    const ticks = rec.texts.filter((t) => t.x === s.geometry.plotRight + 4).map((t) => t.text);
    expect(ticks).toEqual(["200", "500", "1000", "2000"]);
  });

  it.each([
    ["right", {}, (s: SeriesScene) => s.geometry.plotRight + 3],
    ["left", { axisSide: "left" as const }, (s: SeriesScene) => s.geometry.plotLeft - 3],
  ])("the last-price tag sits on the axis side (%s), also with the line off", (_side, appearance, x) => {
    const s = scene({ appearance: { ...appearance, lastPriceLine: false, lastPriceColor: "#ff00ff" } });
    const { px, rec } = paint(s);
    const close = s.bars[s.bars.length - 1].close;
    const y = priceToY(s.range, s.geometry.plotTop, s.geometry.plotBottom - s.geometry.plotTop)(close);
    expect(px(x(s), y - 5)).toEqual([255, 0, 255]);
    expect(rec.strokes.some((st) => st.color === "#ff00ff")).toBe(false);
    expect(rec.texts.some((t) => t.text === close.toFixed(s.decimals) && t.color === "#0a0e17")).toBe(true);
  });

  it("intraday labels on the 12-hour clock; period dates in their formats", () => {
    const twelve = paint(scene({ appearance: { clock: "12h" }, view: { first: asSlot(0), count: 40 } }));
    expect(twelve.rec.texts.map((t) => t.text)).toContain("1:05p");
    const months = walk(30, 31 * 86_400_000, Date.UTC(2024, 6, 1, 12));
    const mdy = paint(scene({ bars: months, tf: "1M", view: { first: asSlot(0), count: 30 } }));
    expect(mdy.rec.texts.map((t) => t.text)).toContain("Jul '24");
    const iso = paint(
      scene({ bars: months, tf: "1M", appearance: { dateFmt: "iso" }, view: { first: asSlot(0), count: 30 } }),
    );
    expect(iso.rec.texts.map((t) => t.text)).toContain("2024-07");
  });

  it("a renko chart: no indicator lines or time labels, the pane notice, its levels and price tag", () => {
    const s = scene({
      kind: "renko",
      indicators: ["ema", "volume"],
      height: 240,
      levels: [{ price: asPrice(100), label: "PDH", color: "#3a86ff", dash: "dashed", width: 1 }],
    });
    const { rec } = paint(s);
    const texts = rec.texts.map((t) => t.text);
    expect(texts).toContain("(aligns to time bars)");
    expect(texts.some((t) => /^\d\d:\d\d$/.test(t))).toBe(false);
    expect(texts).not.toContain("  EMA 9");
    expect(rec.strokes.some((st) => st.color === "#3a86ff")).toBe(true);
    expect(texts).toContain(s.bars[s.bars.length - 1].close.toFixed(s.decimals));
  });

  it("VWAP bands step down in opacity, the first band pair filled; its line and tag", () => {
    const s = scene({ indicators: ["vwap"] });
    const inst = s.indicators[0];
    const { rec } = paint({ ...s, indicators: [{ ...inst, bands: [1, 2, 3] }] });
    const orange = rec.strokes.filter((st) => st.color === "#ffa500");
    expect(orange.map((st) => st.alpha)).toEqual([
      0.6,
      0.6,
      0.53,
      0.53,
      expect.closeTo(0.46, 9),
      expect.closeTo(0.46, 9),
      1,
    ]);
    expect(orange[0].dash).toEqual([5, 3]);
    expect(orange[6].width).toBeCloseTo(1.6, 5);
    expect(rec.texts.some((t) => t.text === "  VWAP")).toBe(true);
  });

  it("Supertrend in two passes: rising stretches in its up colour, falling ones in its down colour", () => {
    const { rec } = paint(
      scene({ indicators: ["supertrend"], bars: walk(120, 5 * MIN, T0, 9), view: { first: asSlot(0), count: 120 } }),
    );
    expect(rec.strokes.filter((st) => st.color === "#3ecf8e" || st.color === "#e0564f").map((st) => st.color)).toEqual([
      "#3ecf8e",
      "#e0564f",
    ]);
  });

  it("the join marker at the join bar: a dashed line and its text", () => {
    const s = scene({ joinIndex: 30, view: { first: asSlot(0), count: 60 } });
    const { rec } = paint(s);
    expect(rec.texts.find((t) => t.text === "Real prices from here")).toBeTruthy();
    expect(rec.strokes.some((st) => st.dash.join() === "3,4" && st.alpha === 0.75)).toBe(true);
  });

  it("panes: scale labels, their content and the status line", () => {
    const s = scene({ indicators: ["volume", "rsi", "macd", "volumeDelta"], height: 420 });
    const texts = paint(s).rec.texts.map((t) => t.text);
    expect(texts).toEqual(expect.arrayContaining(["Vol", "RSI", "MACD", "Δ vol", "100", "0", "5m · Candles · ET"]));
    expect(texts.filter((t) => t.startsWith("+")).length).toBe(2);
  });
});

describe("thinning", () => {
  it("keeps each pixel column's high, low and the colour of its last bar", () => {
    const bars = walk(8000, MIN);
    const s = scene({
      bars,
      view: { first: asSlot(0), count: 8000 },
      appearance: {
        gridH: false,
        gridV: false,
        lastPriceLine: false,
        bodyUp: "#00ff00",
        bodyDown: "#ff0000",
        showLegend: false,
      },
      width: 262, // a plot of 200 px: 40 bars per pixel
    });
    const { raw } = paint(s);
    const g = s.geometry;
    const yOf = priceToY(s.range, g.plotTop, g.plotBottom - g.plotTop);
    const img = raw.getImageData(0, 0, g.width, g.height).data;
    const at = (x: number, y: number) => [...img.slice((y * g.width + x) * 4, (y * g.width + x) * 4 + 3)];
    let checked = 0;
    for (let col = g.plotLeft + 2; col < g.plotRight - 60; col += 7) {
      // The bars whose centres fall in this pixel column.
      const i0 = Math.ceil(((col - g.plotLeft) * 8000) / 200 - 0.5);
      const i1 = Math.ceil(((col + 1 - g.plotLeft) * 8000) / 200 - 0.5) - 1;
      let hi = -Infinity;
      let lo = Infinity;
      for (let i = i0; i <= i1; i++) {
        hi = Math.max(hi, bars[i].high);
        lo = Math.min(lo, bars[i].low);
      }
      const painted: number[] = [];
      for (let y = g.plotTop; y < g.plotBottom; y++) if (at(col, y).some((c) => c > 60)) painted.push(y);
      expect(Math.abs(painted[0] - yOf(hi))).toBeLessThanOrEqual(1.5);
      expect(Math.abs(painted[painted.length - 1] + 1 - yOf(lo))).toBeLessThanOrEqual(1.5);
      const last = bars[i1];
      const mid = painted[Math.floor(painted.length / 2)];
      expect(near(at(col, mid), last.close >= last.open ? [0, 255, 0] : [255, 0, 0], 30)).toBe(true);
      checked++;
    }
    expect(checked).toBeGreaterThan(15);
  });
});

describe("crosshair canvas", () => {
  function overlay(s: SeriesScene, pointer: { x: number; y: number } | null, remote: RemoteCrosshair | null) {
    const canvas = createCanvas(s.geometry.width, s.geometry.height);
    const raw = canvas.getContext("2d");
    const { ctx, rec } = recording(raw);
    paintGridOverlays(ctx, { ...s, pointer, remote });
    return { rec, px: probe(raw, 1) };
  }

  it("the remote line in the group colour with its label; the own crosshair with price and time tags", () => {
    const s = scene({ indicators: ["volume"], height: 260, appearance: { crosshairColor: "#00ffff" } });
    const g = s.geometry;
    const price = asPrice((s.range.rangeLo + s.range.rangeHi) / 2);
    const y = priceToY(s.range, g.plotTop, g.plotBottom - g.plotTop)(price);
    const { rec, px } = overlay(s, { x: 100, y: 60 }, { price, label: "NQ at 50% of its range", color: "#e8b04b" });
    expect(px(g.plotLeft + 150, y)).toEqual([232, 176, 75]);
    expect(rec.texts.find((t) => t.text === "NQ at 50% of its range")?.color).toBe("#e8b04b");
    expect(rec.strokes.some((st) => st.color === "#00ffff" && st.dash.join() === "5,3")).toBe(true);
    const texts = rec.texts.map((t) => t.text);
    expect(texts.some((t) => /^\d{1,2}:\d\d$/.test(t))).toBe(true);
    expect(texts).toEqual(expect.arrayContaining(["O ", "H ", "L ", "C ", "V "]));
  });

  it("clears to nothing without a pointer or a remote line", () => {
    const s = scene();
    const { rec, px } = overlay(s, null, null);
    expect(rec.texts).toEqual([]);
    expect(px(100, 100)).toEqual([0, 0, 0]);
  });
});

describe("the overlay data", () => {
  it("resumes the folds after a tail change with the same values as a fresh build", () => {
    const bars = walk(300);
    const more = [
      ...bars.slice(0, 299),
      { ...bars[299], close: bars[299].close + 1 },
      ...walk(1, 5 * MIN, bars[299].time + 5 * MIN),
    ];
    const ids = createIndicatorIds();
    const inds = ["ema", "rsi", "cvd", "vwap"].reduce<IndicatorInstance[]>((l, t) => addIndicator(l, t, ids), []);
    const tf = timeframeOf("5m");
    const kept = createOverlayBuilder();
    kept.update(bars, deltasOf(bars), inds, tf, 0);
    const resumed = kept.update(more, deltasOf(more), inds, tf, 299);
    const fresh = createOverlayBuilder().update(more, deltasOf(more), inds, tf, 0);
    for (const inst of inds) expect(resumed.get(inst.id)).toEqual(fresh.get(inst.id));
    expect(createOverlayBuilder().update(more, deltasOf(more), inds, timeframeOf("1D"), 0).has("vwap")).toBe(false);
  });
});
