// The series canvas of a chart cell, `paintGridSeries`: background, price ticks and
// grid, time labels, the axis line, watermark and series, the overlay indicators,
// level lines, the join marker, the current price, the indicator panes, the chart
// type's notice and the status line, in that order. It draws prepared items only.

import type { Bar, Price } from "../../../analytics";
import { indicatorDef, indicatorLabel, type IndicatorInstance } from "../../indicators";
import {
  chartTypeLabel,
  chartTypeOf,
  isUpBar,
  type DeltaSeries,
  type GridSeries,
  type GridTimeframe,
  type PaintContext,
  type SeriesFrame,
} from "../../series";
import { lastPricePattern, linePattern, type GridRenderSettings, type LinePattern } from "./appearance";
import { compactNumber, priceTicks, timeMarks } from "./axisLabels";
import {
  plotH,
  plotW,
  priceToY,
  visibleItemRange,
  type ChartGeometry,
  type PaneBox,
  type PriceRange,
} from "./geometry";
import { indicatorLineStyle } from "./indicatorStyles";
import type { IndicatorValues, OverlayData } from "./overlayData";
import {
  applyStroke,
  bandRects,
  labelFont,
  priceTag,
  slotCentre,
  statusFont,
  fillThinLine,
  lineThinning,
  tagInk,
  thinning,
  traceValues,
  watermarkFamily,
  type SlotAxis,
} from "./paintKit";
import { paintThinSeries, thinKindOf } from "./thinSeries";
import type { SlotView } from "./view";

/** A horizontal level the cell draws (session reference levels). */
export interface GridLevelLine {
  readonly price: Price;
  readonly label: string;
  readonly color: string;
  readonly dash: LinePattern;
  readonly width: number;
}

export interface SeriesScene {
  readonly geometry: ChartGeometry;
  readonly view: SlotView;
  readonly range: PriceRange;
  readonly decimals: number;
  readonly series: GridSeries;
  /** The chart-type id. */
  readonly kind: string;
  /** The cell's real bars (the series may be derived from them). */
  readonly bars: readonly Bar[];
  readonly deltas: DeltaSeries;
  readonly tf: GridTimeframe;
  readonly zone: string;
  readonly zoneAbbr: string;
  readonly look: GridRenderSettings;
  readonly symbol: string;
  /** The cell's indicators in list order. */
  readonly indicators: readonly IndicatorInstance[];
  readonly overlays: OverlayData;
  readonly levels: readonly GridLevelLine[];
  /** Index of the first bar of real prices, or -1. */
  readonly joinIndex: number;
  readonly pixelRatio: number;
}

/** The gradient call of a canvas (the painters' context leaves it out). */
interface GradientMaker {
  createLinearGradient(
    x0: number,
    y0: number,
    x1: number,
    y1: number,
  ): { addColorStop(at: number, color: string): void };
}

const joinText = "Real prices from here";
const alignNotice = "(aligns to time bars)";

/** Everything the passes share, worked out once per paint. */
interface Ctx {
  readonly s: SeriesScene;
  readonly g: ChartGeometry;
  readonly yOf: (p: number) => number;
  readonly axis: SlotAxis;
  readonly from: number;
  readonly to: number;
  readonly timeBars: boolean;
}

function clipTo(ctx: PaintContext, left: number, top: number, width: number, height: number): void {
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top, width, height);
  ctx.clip();
}

/** The scales of the panes as painted (pane id → scale), for the crosshair's pane tags. */
export type PaneScales = ReadonlyMap<string, PaneScale>;

/** Paints the series canvas; answers the scales its panes were drawn on. */
export function paintGridSeries(ctx: PaintContext, s: SeriesScene): PaneScales {
  const scales = new Map<string, PaneScale>();
  const g = s.geometry;
  const { canvas } = s.look;
  ctx.save();
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
  if (canvas.bgType === "gradient") {
    const grad = (ctx as unknown as GradientMaker).createLinearGradient(0, 0, 0, g.height);
    grad.addColorStop(0, canvas.bgColor);
    grad.addColorStop(1, canvas.bgColor2);
    ctx.fillStyle = grad;
  } else ctx.fillStyle = canvas.bgColor;
  ctx.fillRect(0, 0, g.width, g.height);
  if (s.series.count === 0 || plotW(g) <= 0 || plotH(g) <= 0) {
    ctx.restore();
    return scales;
  }
  const slotW = plotW(g) / Math.max(1e-9, s.view.count);
  const c: Ctx = {
    s,
    g,
    yOf: priceToY(s.range, g.plotTop, plotH(g)),
    axis: { left: g.plotLeft, first: s.view.first, slotW, pixelRatio: s.pixelRatio },
    ...visibleItemRange(s.view, s.series.count),
    timeBars: s.series.timeAligned && s.bars.length > 0,
  };
  paintPriceTicks(ctx, c);
  if (c.timeBars) paintTimeAxis(ctx, c);
  // The axis line along the plot's axis edge.
  ctx.fillStyle = s.look.theme.axis;
  ctx.fillRect(g.axisLeft ? g.plotLeft - 1 : g.plotRight, g.plotTop, 1, g.plotBottom - g.plotTop);

  clipTo(ctx, g.plotLeft, g.plotTop, plotW(g), plotH(g));
  if (s.look.polish.watermark) paintWatermark(ctx, c);
  paintSeriesItems(ctx, c);
  ctx.restore();

  if (c.timeBars) paintOverlayIndicators(ctx, c);
  paintLevels(ctx, c);
  if (c.timeBars) paintJoin(ctx, c);
  paintLastPrice(ctx, c);
  for (const pane of g.panes) {
    const scale = paintPane(ctx, c, pane);
    if (scale) scales.set(pane.id, scale);
  }
  const notice = chartTypeOf(s.kind).paintNotice;
  if (notice) notice(ctx, seriesFrame(c), s.look);
  paintStatusLine(ctx, c);
  ctx.restore();
  return scales;
}

function seriesFrame(c: Ctx): SeriesFrame {
  const g = c.g;
  return {
    plotLeft: g.plotLeft,
    plotTop: g.plotTop,
    plotRight: g.plotRight,
    plotBottom: g.plotBottom,
    first: c.s.view.first,
    count: c.s.view.count,
    yOf: c.yOf as (p: Price) => number,
    pixelRatio: c.s.pixelRatio,
  };
}

const crispY = (y: number, ratio: number) => (Math.floor(y * ratio) + 0.5) / ratio;

function paintPriceTicks(ctx: PaintContext, c: Ctx): void {
  const { g, s } = c;
  const { canvas } = s.look;
  const ticks = priceTicks(s.range.pMin, s.range.pMax, s.range.log);
  ctx.font = labelFont;
  ctx.textBaseline = "middle";
  ctx.textAlign = g.axisLeft ? "right" : "left";
  const labelX = g.axisLeft ? g.plotLeft - 4 : g.plotRight + 4;
  const w = 1 / s.pixelRatio;
  for (const t of ticks) {
    const y = c.yOf(t);
    if (y < g.plotTop - 0.5 || y > g.plotBottom + 0.5) continue;
    if (canvas.gridH) {
      ctx.fillStyle = canvas.gridHColor;
      ctx.fillRect(g.plotLeft, crispY(y, s.pixelRatio) - 0.5, plotW(g), Math.max(w, 1));
    }
    ctx.fillStyle = s.look.theme.textMuted;
    ctx.fillText(t.toFixed(s.decimals), labelX, y);
  }
}

function paintTimeAxis(ctx: PaintContext, c: Ctx): void {
  const { g, s, axis } = c;
  const { canvas, polish } = s.look;
  const to = Math.min(c.to, s.bars.length - 1);
  const marks = timeMarks(s.bars, c.from, to, s.tf, axis.slotW, s.view.count, plotW(g), polish, s.zone);
  ctx.font = labelFont;
  ctx.textAlign = "left";
  ctx.textBaseline = "top";
  // Several lines on one device pixel look like one, and lines on neighbouring pixels are one rectangle.
  const r = s.pixelRatio;
  let runFrom = NaN;
  let runTo = NaN;
  const flush = () => {
    if (runFrom === runFrom) ctx.fillRect(runFrom / r, g.plotTop, (runTo - runFrom) / r + 1, g.axisBottom - g.plotTop);
  };
  ctx.fillStyle = canvas.gridVColor;
  for (const m of marks) {
    if (!canvas.gridV) break;
    const x = slotCentre(axis, m.slot) - axis.slotW / 2;
    if (x < g.plotLeft - 1 || x > g.plotRight + 1) continue;
    const col = Math.floor(x * r);
    if (col === runTo) continue;
    // A 1 px line covers r device columns: the next one joins the run when it starts inside it.
    if (col <= runTo + r) runTo = col;
    else {
      flush();
      runFrom = runTo = col;
    }
  }
  if (canvas.gridV) flush();
  ctx.fillStyle = s.look.theme.textMuted;
  for (const m of marks) {
    if (m.label === null) continue;
    const x = slotCentre(axis, m.slot) - axis.slotW / 2;
    if (x < g.plotLeft - 1 || x > g.plotRight + 1) continue;
    ctx.fillText(m.label, x + 2, g.axisBottom + 3);
  }
}

function paintWatermark(ctx: PaintContext, c: Ctx): void {
  const { g, s } = c;
  const size = Math.min(plotW(g) * 0.42, plotH(g) * 0.55, 190);
  ctx.save();
  ctx.globalAlpha = s.look.polish.watermarkOpacity / 100;
  ctx.fillStyle = s.look.theme.text;
  ctx.font = `700 ${Math.max(1, Math.floor(size))}px ${watermarkFamily}`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(s.symbol, (g.plotLeft + g.plotRight) / 2, (g.plotTop + g.plotBottom) / 2);
  ctx.restore();
}

function paintSeriesItems(ctx: PaintContext, c: Ctx): void {
  const { s } = c;
  const thin = thinKindOf(s.kind);
  const look = { theme: s.look.theme, candles: s.look.candles };
  if (thin !== null && thinning(c.axis)) {
    const n = thin === "blocks" ? (s.series.bricks ?? s.series.lines ?? []).length : s.series.bars.length;
    const to = Math.min(c.to, n - 1);
    if (to >= c.from) paintThinSeries(ctx, thin, s.series, c.from, to, c.axis, c.yOf, look);
    return;
  }
  chartTypeOf(s.kind).paint(ctx, s.series, seriesFrame(c), look);
}

// ---------------------------------------------------------------------------
// Overlay indicators

const strokeValues = (ctx: PaintContext, c: Ctx, values: ArrayLike<number>) => {
  ctx.beginPath();
  const to = Math.min(c.to, values.length - 1);
  if (lineThinning(c.axis)) return fillThinLine(ctx, values, c.from, to, c.axis, c.yOf);
  traceValues(ctx, values, c.from, to, c.axis, c.yOf);
  ctx.stroke();
};

/** Fills between two value columns from the first slot where both have a value. */
function fillBetween(ctx: PaintContext, c: Ctx, upper: ArrayLike<number>, lower: ArrayLike<number>): void {
  const to = Math.min(c.to, upper.length - 1);
  let start = c.from;
  while (start <= to && (Number.isNaN(upper[start]) || Number.isNaN(lower[start]))) start++;
  if (start > to) return;
  if (lineThinning(c.axis)) return bandRects(ctx, upper, lower, start, to, c.axis, c.yOf);
  ctx.beginPath();
  traceValues(ctx, upper, start, to, c.axis, c.yOf);
  traceValues(ctx, lower, start, to, c.axis, c.yOf, true);
  ctx.closePath();
  ctx.fill();
}

function lastFinite(values: ArrayLike<number>): number {
  for (let i = values.length - 1; i >= 0; i--) if (!Number.isNaN(values[i])) return values[i];
  return NaN;
}

function paintOverlayIndicators(ctx: PaintContext, c: Ctx): void {
  const { s, g } = c;
  const { theme, grey } = s.look;
  const style = (inst: IndicatorInstance, key: string) => indicatorLineStyle(inst, key, theme, grey);
  let vwapTag: { y: number; text: string; color: string } | null = null;
  clipTo(ctx, g.plotLeft, g.plotTop, plotW(g), plotH(g));
  for (const inst of s.indicators) {
    const v = s.overlays.get(inst.id);
    if (!v) continue;
    if (v.type === "vwap") {
      const line = style(inst, "line");
      const band = style(inst, "band");
      const bands = [...(inst.bands ?? [])].sort((a, b) => a - b);
      const at = (k: number) => bandColumn(v, k);
      if (bands.length > 0) {
        ctx.save();
        ctx.globalAlpha = 0.05;
        ctx.fillStyle = band.color;
        fillBetween(ctx, c, at(bands[0]), at(-bands[0]));
        ctx.restore();
      }
      for (const m of bands) {
        ctx.save();
        ctx.globalAlpha = Math.max(0.22, 0.6 - (m - 1) * 0.07);
        applyStroke(ctx, band);
        strokeValues(ctx, c, at(m));
        strokeValues(ctx, c, at(-m));
        ctx.restore();
      }
      applyStroke(ctx, line);
      strokeValues(ctx, c, v.vwap);
      const last = lastFinite(v.vwap);
      if (Number.isFinite(last)) vwapTag = { y: c.yOf(last), text: last.toFixed(s.decimals), color: line.color };
    } else if (v.type === "ema" || v.type === "sma") {
      applyStroke(ctx, style(inst, "line"));
      strokeValues(ctx, c, v.values);
    } else if (v.type === "bollinger" || v.type === "keltner") {
      const upper = style(inst, "upper");
      ctx.save();
      ctx.globalAlpha = 0.05;
      ctx.fillStyle = upper.color;
      fillBetween(ctx, c, v.upper, v.lower);
      ctx.restore();
      applyStroke(ctx, upper);
      strokeValues(ctx, c, v.upper);
      applyStroke(ctx, style(inst, "lower"));
      strokeValues(ctx, c, v.lower);
      applyStroke(ctx, style(inst, "basis"));
      strokeValues(ctx, c, v.basis);
    } else if (v.type === "supertrend") {
      paintSupertrend(ctx, c, v.line, v.dir, style(inst, "up"), 1);
      paintSupertrend(ctx, c, v.line, v.dir, style(inst, "down"), -1);
    }
  }
  ctx.restore();
  ctx.setLineDash([]);
  if (vwapTag && vwapTag.y >= g.plotTop && vwapTag.y <= g.plotBottom) {
    priceTag(ctx, g, vwapTag.y, vwapTag.text, vwapTag.color, theme.bg);
  }
}

const bandColumns = new WeakMap<Float64Array, Map<number, { length: number; values: Float64Array }>>();

/** VWAP + k × deviation per bar (kept per VWAP column, redone for a changed tail). */
function bandColumn(v: Extract<IndicatorValues, { type: "vwap" }>, k: number): Float64Array {
  let byK = bandColumns.get(v.vwap);
  if (!byK) bandColumns.set(v.vwap, (byK = new Map()));
  const n = v.vwap.length;
  let kept = byK.get(k);
  if (!kept || kept.values.length < n) {
    kept = { length: 0, values: new Float64Array(Math.max(n, Math.ceil(n * 1.25))) };
    byK.set(k, kept);
  }
  // The tail of a live series changes: the last kept value is redone with the new ones.
  for (let i = Math.max(0, Math.min(kept.length, n) - 1); i < n; i++) kept.values[i] = v.vwap[i] + k * v.sd[i];
  kept.length = n;
  return kept.values.subarray(0, n);
}

/** The stretches of one direction; a stretch of a single bar is a short horizontal stroke. */
function paintSupertrend(
  ctx: PaintContext,
  c: Ctx,
  line: Float64Array,
  dir: Float64Array,
  st: { color: string; dash: LinePattern; width: number },
  want: 1 | -1,
): void {
  applyStroke(ctx, st);
  const to = Math.min(c.to, line.length - 1);
  const half = Math.max(2, c.axis.slotW * 0.4) / 2;
  ctx.beginPath();
  let i = c.from;
  while (i <= to) {
    if (dir[i] !== want || Number.isNaN(line[i])) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 <= to && dir[j + 1] === want && !Number.isNaN(line[j + 1])) j++;
    // A stretch that runs on beyond the visible end is not a single bar.
    const single = j === i && !(j === to && j + 1 < line.length && dir[j + 1] === want);
    if (single) {
      const x = slotCentre(c.axis, i);
      ctx.moveTo(x - half, c.yOf(line[i]));
      ctx.lineTo(x + half, c.yOf(line[i]));
    } else if (lineThinning(c.axis)) fillThinLine(ctx, line, i, j, c.axis, c.yOf);
    else traceValues(ctx, line, i, j, c.axis, c.yOf);
    i = j + 1;
  }
  ctx.stroke();
}

// ---------------------------------------------------------------------------
// Levels, join marker and the current price

function paintLevels(ctx: PaintContext, c: Ctx): void {
  const { g, s } = c;
  const shown = s.levels.filter((l) => {
    const y = c.yOf(l.price);
    return y >= g.plotTop && y <= g.plotBottom;
  });
  if (shown.length === 0) return;
  clipTo(ctx, g.plotLeft, g.plotTop, plotW(g), plotH(g));
  ctx.font = labelFont;
  ctx.textAlign = "left";
  ctx.textBaseline = "bottom";
  for (const l of shown) {
    const y = crispY(c.yOf(l.price), s.pixelRatio);
    ctx.globalAlpha = 0.85;
    ctx.strokeStyle = l.color;
    ctx.lineWidth = l.width;
    ctx.setLineDash(linePattern(l.dash));
    ctx.beginPath();
    ctx.moveTo(g.plotLeft, y);
    ctx.lineTo(g.plotRight, y);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.fillStyle = l.color;
    ctx.fillText(l.label, g.plotLeft + 3, y - 1);
  }
  ctx.restore();
  ctx.setLineDash([]);
  for (const l of shown) priceTag(ctx, g, c.yOf(l.price), l.price.toFixed(s.decimals), l.color, s.look.theme.bg);
}

function paintJoin(ctx: PaintContext, c: Ctx): void {
  const { g, s } = c;
  if (!(s.joinIndex > 0)) return;
  const x = Math.round(slotCentre(c.axis, s.joinIndex) - c.axis.slotW / 2) + 0.5;
  if (x < g.plotLeft || x > g.plotRight) return;
  ctx.save();
  ctx.globalAlpha = 0.75;
  ctx.strokeStyle = s.look.theme.textMuted;
  ctx.lineWidth = 1;
  ctx.setLineDash([3, 4]);
  ctx.beginPath();
  ctx.moveTo(x, g.plotTop);
  ctx.lineTo(x, g.plotBottom);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillStyle = s.look.theme.textMuted;
  ctx.font = labelFont;
  ctx.textAlign = "left";
  ctx.textBaseline = "bottom";
  ctx.fillText(joinText, x + 4, g.plotBottom - 4);
  ctx.restore();
}

/** The colour of the current-price line and tag. */
export function lastPriceColor(bars: readonly Bar[], look: GridRenderSettings): string {
  if (look.scale.lastPriceColor !== null) return look.scale.lastPriceColor;
  const up = isUpBar(bars, bars.length - 1, look.candles.byPrevClose);
  return up ? look.candles.bodyUp : look.candles.bodyDown;
}

function paintLastPrice(ctx: PaintContext, c: Ctx): void {
  const { g, s } = c;
  if (s.bars.length === 0) return;
  const close = s.bars[s.bars.length - 1].close;
  const y = c.yOf(close);
  if (!(y >= g.plotTop && y <= g.plotBottom)) return;
  const color = lastPriceColor(s.bars, s.look);
  if (s.look.scale.lastPrice) {
    const w = s.look.scale.lastPriceWidth;
    ctx.strokeStyle = color;
    ctx.lineWidth = w;
    ctx.setLineDash(lastPricePattern(s.look.scale.lastPriceDash, w));
    ctx.beginPath();
    ctx.moveTo(g.plotLeft, y);
    ctx.lineTo(g.plotRight, y);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  priceTag(ctx, g, y, close.toFixed(s.decimals), color, tagInk);
}

// ---------------------------------------------------------------------------
// Panes

/** The pane's value scale: y of a value between lo (inner bottom) and hi (inner top). */
export interface PaneScale {
  readonly innerTop: number;
  readonly innerBottom: number;
  readonly lo: number;
  readonly hi: number;
}

export const paneY = (p: PaneScale, v: number) =>
  p.innerBottom - ((v - p.lo) / (p.hi - p.lo || 1)) * (p.innerBottom - p.innerTop);

function maxOver(values: ArrayLike<number>, from: number, to: number, f: (v: number) => number = (v) => v): number {
  let m = -Infinity;
  for (let i = from; i <= to; i++) {
    const v = values[i];
    if (v === v && f(v) > m) m = f(v);
  }
  return m;
}

function minOver(values: ArrayLike<number>, from: number, to: number): number {
  let m = Infinity;
  for (let i = from; i <= to; i++) {
    const v = values[i];
    if (v === v && v < m) m = v;
  }
  return m;
}

const volumeColumns = new WeakMap<readonly Bar[], { length: number; values: Float64Array }>();

/** The bars' volumes as a column (its tail redone on every update). */
export function volumesOf(bars: readonly Bar[]): Float64Array {
  const n = bars.length;
  let kept = volumeColumns.get(bars);
  if (!kept || kept.values.length < n) {
    kept = { length: 0, values: new Float64Array(Math.max(16, Math.ceil(n * 1.25))) };
    volumeColumns.set(bars, kept);
  }
  for (let i = Math.max(0, Math.min(kept.length, n) - 2); i < n; i++) kept.values[i] = bars[i].volume;
  kept.length = n;
  return kept.values.subarray(0, n);
}

/** The values a pane draws and its scale, over the visible bars. */
export function paneScaleOf(
  type: string,
  values: IndicatorValues | undefined,
  bars: readonly Bar[],
  deltas: DeltaSeries,
  inst: IndicatorInstance,
  pane: PaneBox,
  from: number,
  to: number,
): PaneScale | null {
  const innerTop = pane.top + 11;
  const innerBottom = pane.top + pane.height - 1;
  const t = Math.min(to, bars.length - 1);
  const scale = (lo: number, hi: number): PaneScale => ({ innerTop, innerBottom, lo, hi });
  switch (type) {
    case "volume": {
      const m = maxOver(volumesOf(bars), from, t);
      return scale(0, m > 0 ? m : 1);
    }
    case "volumeDelta": {
      const m = maxOver(deltas.close, from, t, Math.abs);
      return scale(-(m > 0 ? m : 1), m > 0 ? m : 1);
    }
    case "cvd": {
      if (values?.type !== "cvd") return null;
      return scale(Math.min(0, minOver(values.values, from, t)), Math.max(0, maxOver(values.values, from, t)));
    }
    case "rsi":
    case "stoch":
      return scale(0, 100);
    case "macd": {
      if (values?.type !== "macd") return null;
      const m = Math.max(
        maxOver(values.macd, from, t, Math.abs),
        maxOver(values.signal, from, t, Math.abs),
        maxOver(values.histogram, from, t, Math.abs),
      );
      const a = m > 0 ? m : 1;
      return scale(-a, a);
    }
    case "atr": {
      if (values?.type !== "atr") return null;
      const m = maxOver(values.values, from, t);
      return scale(0, m > 0 ? m : 1);
    }
    default:
      void inst;
      return null;
  }
}

function paneLabels(type: string, p: PaneScale, values: IndicatorValues | undefined): [string, string] | null {
  switch (type) {
    case "volume":
      return [compactNumber(p.hi), ""];
    case "volumeDelta":
    case "macd":
      return [`+${compactNumber(p.hi)}`, `-${compactNumber(p.hi)}`];
    case "cvd":
      return [compactNumber(p.hi), compactNumber(p.lo)];
    case "rsi":
    case "stoch":
      return ["100", "0"];
    case "atr":
      return [compactNumber(p.hi), "0"];
    default:
      void values;
      return null;
  }
}

function paintPane(ctx: PaintContext, c: Ctx, pane: PaneBox): PaneScale | null {
  const { g, s } = c;
  const { theme } = s.look;
  const inst = s.indicators.find((i) => i.id === pane.id);
  const top = pane.top;
  const bottom = pane.top + pane.height;
  ctx.fillStyle = theme.border;
  ctx.fillRect(g.plotLeft, top - 1, plotW(g), 1);
  ctx.fillStyle = theme.axis;
  ctx.fillRect(g.axisLeft ? g.plotLeft - 1 : g.plotRight, top, 1, pane.height);
  ctx.font = labelFont;
  ctx.textAlign = "left";
  ctx.textBaseline = "top";
  ctx.fillStyle = theme.textMuted;
  ctx.fillText(inst ? (indicatorDef(inst.type)?.short ?? pane.id) : pane.id, g.plotLeft + 2, top + 2);
  if (!c.timeBars) {
    ctx.font = statusFont;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(alignNotice, (g.plotLeft + g.plotRight) / 2, top + pane.height / 2);
    return null;
  }
  if (!inst) return null;
  const values = s.overlays.get(inst.id);
  const p = paneScaleOf(inst.type, values, s.bars, s.deltas, inst, pane, c.from, c.to);
  if (!p) return null;
  const labels = paneLabels(inst.type, p, values);
  if (labels) {
    ctx.font = labelFont;
    ctx.fillStyle = theme.textMuted;
    ctx.textAlign = g.axisLeft ? "right" : "left";
    const x = g.axisLeft ? g.plotLeft - 4 : g.plotRight + 4;
    ctx.textBaseline = "top";
    ctx.fillText(labels[0], x, inst.type === "volume" ? top + 2 : top + 11);
    if (labels[1]) {
      ctx.textBaseline = "bottom";
      ctx.fillText(labels[1], x, bottom - 1);
    }
  }
  clipTo(ctx, g.plotLeft, top, plotW(g), pane.height);
  paneContent(ctx, c, inst, values, p);
  ctx.restore();
  ctx.setLineDash([]);
  return p;
}

/** Columns from a base line, one per slot (or per pixel column when thinned), in "up" and "down". */
function paneColumns(
  ctx: PaintContext,
  c: Ctx,
  valueAt: (i: number) => number,
  upAt: (i: number) => boolean,
  base: number,
  yOf: (v: number) => number,
  width: number,
): void {
  const { theme } = c.s.look;
  const to = Math.min(c.to, c.s.bars.length - 1);
  const thin = thinning(c.axis);
  const r = c.s.pixelRatio;
  // Rectangles are blitted one by one (a path of thousands of them costs more to fill),
  // in slot order so that where narrow columns share pixels the later one shows.
  if (!thin) {
    for (let i = c.from; i <= to; i++) {
      const v = valueAt(i);
      if (v !== v) continue;
      const y = yOf(v);
      ctx.fillStyle = upAt(i) ? theme.up : theme.down;
      ctx.fillRect(slotCentre(c.axis, i) - width / 2, Math.min(y, base), width, Math.abs(base - y));
    }
    return;
  }
  // Per device-pixel column: the largest value of each side, in the colour of the column's last bar.
  const step = c.axis.slotW * r;
  const origin = (c.axis.left + (0.5 - c.axis.first) * c.axis.slotW) * r;
  for (const up of [true, false]) {
    ctx.fillStyle = up ? theme.up : theme.down;
    let i = c.from;
    while (i <= to) {
      const col = Math.floor(origin + i * step);
      let j = Math.min(to, Math.ceil((col + 1 - origin) / step) - 1);
      if (j < i) j = i;
      let hi = 0;
      let lo = 0;
      for (let k = i; k <= j; k++) {
        const v = valueAt(k);
        if (v > hi) hi = v;
        else if (v < lo) lo = v;
      }
      if (upAt(j) === up) {
        const x = col / r;
        if (hi > 0) ctx.fillRect(x, yOf(hi), 1 / r, base - yOf(hi));
        if (lo < 0) ctx.fillRect(x, base, 1 / r, yOf(lo) - base);
      }
      i = j + 1;
    }
  }
}

function zeroLine(ctx: PaintContext, c: Ctx, y: number): void {
  ctx.strokeStyle = c.s.look.theme.grid;
  ctx.lineWidth = 1;
  ctx.setLineDash([2, 2]);
  ctx.beginPath();
  ctx.moveTo(c.g.plotLeft, crispY(y, c.s.pixelRatio));
  ctx.lineTo(c.g.plotRight, crispY(y, c.s.pixelRatio));
  ctx.stroke();
  ctx.setLineDash([]);
}

function guideLines(ctx: PaintContext, c: Ctx, inst: IndicatorInstance, p: PaneScale, levels: number[]): void {
  applyStroke(ctx, indicatorLineStyle(inst, "guide", c.s.look.theme, c.s.look.grey));
  ctx.beginPath();
  for (const l of levels) {
    const y = crispY(paneY(p, l), c.s.pixelRatio);
    ctx.moveTo(c.g.plotLeft, y);
    ctx.lineTo(c.g.plotRight, y);
  }
  ctx.stroke();
}

function paneContent(
  ctx: PaintContext,
  c: Ctx,
  inst: IndicatorInstance,
  values: IndicatorValues | undefined,
  p: PaneScale,
): void {
  const { s } = c;
  const { theme, grey } = s.look;
  const style = (key: string) => indicatorLineStyle(inst, key, theme, grey);
  const slotW = c.axis.slotW;
  const bars = s.bars;
  const yOf = (v: number) => paneY(p, v);
  const line = (vals: ArrayLike<number>, clampTo?: [number, number]) => {
    ctx.beginPath();
    const y = clampTo ? (v: number) => yOf(Math.min(clampTo[1], Math.max(clampTo[0], v))) : yOf;
    const to = Math.min(c.to, vals.length - 1);
    if (lineThinning(c.axis)) fillThinLine(ctx, vals, c.from, to, c.axis, y);
    else {
      traceValues(ctx, vals, c.from, to, c.axis, y);
      ctx.stroke();
    }
  };
  switch (inst.type) {
    case "volume": {
      ctx.save();
      ctx.globalAlpha = 0.85;
      const vols = volumesOf(bars);
      paneColumns(
        ctx,
        c,
        (i) => vols[i],
        (i) => bars[i].close >= bars[i].open,
        p.innerBottom,
        yOf,
        colW(slotW, 0.7, 12),
      );
      ctx.restore();
      break;
    }
    case "volumeDelta": {
      const mid = (p.innerTop + p.innerBottom + 1) / 2;
      zeroLine(ctx, c, mid);
      const half = (p.innerBottom + 1 - p.innerTop) / 2 - 1;
      const m = p.hi;
      const d = s.deltas.close;
      paneColumns(
        ctx,
        c,
        (i) => d[i],
        (i) => d[i] >= 0,
        mid,
        (v) => mid - (v / m) * half,
        colW(slotW, 0.7, 12),
      );
      break;
    }
    case "cvd": {
      if (values?.type !== "cvd") break;
      const y0 = yOf(0);
      zeroLine(ctx, c, y0);
      const width = plotW(c.g);
      ctx.lineWidth = 1.4;
      ctx.setLineDash([]);
      for (const [color, top, height] of [
        [theme.up, p.innerTop - 11, y0 - (p.innerTop - 11)],
        [theme.down, y0, p.innerBottom + 1 - y0],
      ] as const) {
        if (height <= 0) continue;
        clipTo(ctx, c.g.plotLeft, top, width, height);
        ctx.strokeStyle = color;
        line(values.values);
        ctx.restore();
      }
      break;
    }
    case "rsi": {
      if (values?.type !== "rsi") break;
      guideLines(ctx, c, inst, p, [param(inst, "overbought", 70), param(inst, "oversold", 30)]);
      applyStroke(ctx, style("line"));
      line(values.values, [0, 100]);
      break;
    }
    case "stoch": {
      if (values?.type !== "stoch") break;
      guideLines(ctx, c, inst, p, [param(inst, "overbought", 80), param(inst, "oversold", 20)]);
      applyStroke(ctx, style("d"));
      line(values.d, [0, 100]);
      applyStroke(ctx, style("k"));
      line(values.k, [0, 100]);
      break;
    }
    case "macd": {
      if (values?.type !== "macd") break;
      zeroLine(ctx, c, yOf(0));
      ctx.save();
      ctx.globalAlpha = 0.55;
      const h = values.histogram;
      paneColumns(
        ctx,
        c,
        (i) => h[i],
        (i) => h[i] >= 0,
        yOf(0),
        yOf,
        colW(slotW, 0.6, 10),
      );
      ctx.restore();
      applyStroke(ctx, style("signalLine"));
      line(values.signal);
      applyStroke(ctx, style("macd"));
      line(values.macd);
      break;
    }
    case "atr": {
      if (values?.type !== "atr") break;
      applyStroke(ctx, style("line"));
      line(values.values);
      break;
    }
  }
}

const colW = (slotW: number, share: number, max: number) => Math.min(max, Math.max(1, slotW * share));

function param(inst: IndicatorInstance, key: string, fallback: number): number {
  const v = inst.params?.[key];
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

// ---------------------------------------------------------------------------
// Status line

function paintStatusLine(ctx: PaintContext, c: Ctx): void {
  const { s, g } = c;
  const { polish, theme, grey } = s.look;
  ctx.font = statusFont;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  let x: number = g.plotLeft;
  const write = (text: string, color: string) => {
    ctx.fillStyle = color;
    ctx.fillText(text, x, 9);
    x += ctx.measureText(text).width;
  };
  if (polish.legend) write(`${s.tf.label} · ${chartTypeLabel(s.kind)} · ${s.zoneAbbr}`, theme.textMuted);
  if (!polish.indicatorTags || !c.timeBars) return;
  const style = (inst: IndicatorInstance, key: string) => indicatorLineStyle(inst, key, theme, grey);
  for (const inst of s.indicators) {
    if (inst.type === "vwap" && s.overlays.has(inst.id)) write("  VWAP", style(inst, "line").color);
  }
  for (const inst of s.indicators) {
    if (!s.overlays.has(inst.id)) continue;
    const key =
      inst.type === "ema" || inst.type === "sma"
        ? "line"
        : inst.type === "bollinger" || inst.type === "keltner"
          ? "basis"
          : inst.type === "supertrend"
            ? "up"
            : null;
    if (key !== null) write(`  ${indicatorLabel(inst)}`, style(inst, key).color);
  }
}
