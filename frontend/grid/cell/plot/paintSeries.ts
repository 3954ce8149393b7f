// The series canvas of a chart cell, `paintGridSeries`: background, price ticks and
// grid, time labels, the axis line, watermark and series, the overlay indicators,
// level lines, the join marker, the current price, the indicator panes, the chart
// type's notice and the status line, in that order (the indicators' passes are in
// paintIndicators.ts). It draws prepared items only. With layers (seriesLayers.ts)
// what sits on the slots of the plot and of each pane is copied from a layer kept
// between frames, and only the rest is drawn afresh.

import type { Price } from "../../../analytics/profileUnits";
import type { Bar } from "../../../analytics/types";
import { indicatorEntry, indicatorLabel, paneY, type IndicatorInstance, type PaneScale } from "../../indicators";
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
import { priceTicks, timeMarks } from "./axisLabels";
import { plotH, plotW, priceToY, visibleItemRange, type ChartGeometry, type PriceRange } from "./geometry";
import { indicatorLineStyle } from "./indicatorStyles";
import type { OverlayData } from "./overlayData";
import {
  overlayPass,
  overlayTags,
  paintOverlayIndicators,
  paintPaneFrame,
  type IndicatorPass,
} from "./paintIndicators";
import {
  clipTo,
  crispY,
  labelFont,
  priceTag,
  slotCentre,
  statusFont,
  tagInk,
  thinning,
  watermarkFamily,
} from "./paintKit";
import type { LayerContext, RegionContent, SeriesLayers } from "./seriesLayers";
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

/** Everything the passes share, worked out once per paint. */
interface Ctx extends IndicatorPass {
  readonly s: SeriesScene;
}

/** The scales of the panes as painted (pane id → scale), for the crosshair's pane tags. */
export type PaneScales = ReadonlyMap<string, PaneScale>;

/**
 * Paints the series canvas; answers the scales its panes were drawn on. With
 * `layers` the context must be a canvas's (it copies surfaces) and the layers are
 * told of data changes by the caller (`SeriesLayers.dataChanged`).
 */
export function paintGridSeries(ctx: PaintContext, s: SeriesScene, layers?: SeriesLayers): PaneScales {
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
  const frame = ctx as unknown as LayerContext;
  const content: RegionContent = {
    data: s.bars,
    kind: s.kind,
    look: s.look,
    indicators: s.indicators,
    geometry: g,
    timeBars: c.timeBars,
  };
  const onPlot = !!chartTypeOf(s.kind).onPlot;
  layers?.beginFrame();
  paintPriceTicks(ctx, c);
  if (c.timeBars) paintTimeAxis(ctx, c);
  // The axis line along the plot's axis edge.
  ctx.fillStyle = s.look.theme.axis;
  ctx.fillRect(g.axisLeft ? g.plotLeft - 1 : g.plotRight, g.plotTop, 1, g.plotBottom - g.plotTop);

  clipTo(ctx, g.plotLeft, g.plotTop, plotW(g), plotH(g));
  if (s.look.polish.watermark) paintWatermark(ctx, c);
  if (!layers || onPlot) paintSeriesItems(ctx, c, seriesFrame(c));
  ctx.restore();

  if (!layers || onPlot) {
    if (c.timeBars) paintOverlayIndicators(ctx, c);
  } else {
    layers.region(
      frame,
      {
        id: "plot",
        content,
        left: g.plotLeft,
        top: g.plotTop,
        right: g.plotRight,
        bottom: g.plotBottom,
        axis: c.axis,
        yOf: c.yOf,
        scaleKey: [s.range.pMin, s.range.pMax, s.range.log ? 1 : 0],
        probes: [s.range.pMin, s.range.pMax],
      },
      (lctx, from, to) => {
        const part: Ctx = { ...c, from, to };
        paintSeriesItems(lctx, part, stripFrame(c, from, to));
        if (c.timeBars) overlayPass(lctx, part, null);
      },
    );
    if (c.timeBars) overlayTags(ctx, c);
  }
  paintLevels(ctx, c);
  if (c.timeBars) paintJoin(ctx, c);
  paintLastPrice(ctx, c);
  for (const pane of g.panes) {
    const pc = paintPaneFrame(ctx, c, pane);
    if (!pc) continue;
    scales.set(pane.id, pc.scale);
    // The pane's guides and zero lines, then its values (from the layer with layers).
    clipTo(ctx, g.plotLeft, pane.top, plotW(g), pane.height);
    pc.paint(ctx, layers ? null : ctx, c);
    ctx.restore();
    ctx.setLineDash([]);
    if (!layers) continue;
    const p = pc.scale;
    layers.region(
      frame,
      {
        id: `pane:${pane.id}`,
        content,
        left: g.plotLeft,
        top: pane.top,
        right: g.plotRight,
        bottom: pane.top + pane.height,
        axis: c.axis,
        yOf: (v) => paneY(p, v),
        scaleKey: [p.lo, p.hi, p.innerTop, p.innerBottom],
        probes: [p.lo, p.hi],
      },
      (lctx, from, to) => pc.paint(null, lctx, { ...c, from, to }),
    );
  }
  layers?.endFrame();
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

/**
 * The frame of the series items from..to, for a layer's strip: their slots where
 * the plot's frame has them, the frame's edges moved to the strip's slots (a
 * renderer draws the slots its frame shows and one more each side).
 */
function stripFrame(c: Ctx, from: number, to: number): SeriesFrame {
  const f = seriesFrame(c);
  const first = from + 1;
  const count = Math.max(1, to - from - 1);
  const left = f.plotLeft + (first - f.first) * c.axis.slotW;
  return { ...f, first, count, plotLeft: left, plotRight: left + count * c.axis.slotW };
}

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

function paintSeriesItems(ctx: PaintContext, c: Ctx, frame: SeriesFrame): void {
  const { s } = c;
  const thin = thinKindOf(s.kind);
  const look = { theme: s.look.theme, candles: s.look.candles };
  if (thin !== null && thinning(c.axis)) {
    const n = thin === "blocks" ? (s.series.bricks ?? s.series.lines ?? []).length : s.series.bars.length;
    const to = Math.min(c.to, n - 1);
    if (to >= c.from) paintThinSeries(ctx, thin, s.series, c.from, to, c.axis, c.yOf, look);
    return;
  }
  chartTypeOf(s.kind).paint(ctx, s.series, frame, look);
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
  // The overlays named first (VWAP), then the others, each in list order.
  for (const first of [true, false]) {
    for (const inst of s.indicators) {
      const overlay = indicatorEntry(inst.type)?.overlay;
      if (!overlay?.statusLine || !!overlay.statusFirst !== first || !s.overlays.has(inst.id)) continue;
      write(`  ${indicatorLabel(inst)}`, style(inst, overlay.statusLine).color);
    }
  }
}
