// Where things stand on a chart cell: the plot, the price axis, the time axis and
// the indicator panes (CSS pixels), the price range of the visible items, the
// decimals of price texts, and the conversions between prices, slots and pixels.

import { asPrice, type Price } from "../../../analytics/profileUnits";
import type { Bar } from "../../../analytics/types";
import type { GridSeries } from "../../series";
import { asPx, asSlot, type Px, type Slot } from "./units";
import type { SlotView } from "./view";

export const plotTopPx = 16;
export const priceAxisWidth = 56;
export const plotSideMargin = 6;
export const timeAxisHeight = 22;
export const paneGap = 8;
export const paneMinPx = 24;
/** Panes show only when the plot-and-pane area is taller than this. */
export const paneAreaMinPx = 140;
const paneDefaultShare = 0.2;

export interface PaneRequest {
  readonly id: string;
  /** The stored fraction of the area, or nothing. */
  readonly stored?: number;
}

export interface PaneBox {
  readonly id: string;
  readonly top: Px;
  readonly height: Px;
}

/**
 * Heights of the panes in an area of `area` px: the stored fraction or 0.2 of it,
 * at least 24 px, all scaled down together when they would take more than the
 * area's share (0.7 once any is stored, else 0.5) less the gaps.
 */
export function paneLayout(area: number, panes: readonly PaneRequest[]): number[] {
  if (panes.length === 0) return [];
  const anyStored = panes.some((p) => (p.stored ?? 0) > 0);
  const heights = panes.map((p) =>
    Math.max(paneMinPx, (p.stored ?? 0) > 0 ? p.stored! * area : paneDefaultShare * area),
  );
  const allowed = area * (anyStored ? 0.7 : 0.5) - paneGap * panes.length;
  const sum = heights.reduce((a, b) => a + b, 0);
  if (sum > allowed) {
    const k = allowed / sum;
    return heights.map((h) => Math.max(1, h * k));
  }
  return heights;
}

export interface ChartGeometry {
  readonly width: Px;
  readonly height: Px;
  readonly plotLeft: Px;
  readonly plotRight: Px;
  readonly plotTop: Px;
  readonly plotBottom: Px;
  /** Top of the time axis. */
  readonly axisBottom: Px;
  readonly axisLeft: boolean;
  /** Plot top to axisBottom. */
  readonly area: Px;
  readonly panes: readonly PaneBox[];
}

/** The layout of an element of w × h CSS pixels (rounded down); panes only when the area allows them. */
export function chartGeometry(
  width: number,
  height: number,
  axisLeft: boolean,
  panes: readonly PaneRequest[],
): ChartGeometry {
  const w = Math.max(0, Math.floor(width));
  const h = Math.max(0, Math.floor(height));
  const plotLeft = axisLeft ? priceAxisWidth : plotSideMargin;
  const plotRight = axisLeft ? w - plotSideMargin : w - priceAxisWidth;
  const axisBottom = h - timeAxisHeight;
  const area = axisBottom - plotTopPx;
  let plotBottom = axisBottom;
  const boxes: PaneBox[] = [];
  if (panes.length > 0 && area > paneAreaMinPx) {
    const heights = paneLayout(area, panes);
    plotBottom = axisBottom - (heights.reduce((a, b) => a + b, 0) + paneGap * heights.length);
    let top = plotBottom;
    heights.forEach((ph, k) => {
      top += paneGap;
      boxes.push({ id: panes[k].id, top: asPx(top), height: asPx(ph) });
      top += ph;
    });
  }
  return {
    width: asPx(w),
    height: asPx(h),
    plotLeft: asPx(plotLeft),
    plotRight: asPx(plotRight),
    plotTop: asPx(plotTopPx),
    plotBottom: asPx(plotBottom),
    axisBottom: asPx(axisBottom),
    axisLeft,
    area: asPx(area),
    panes: boxes,
  };
}

export const plotW = (g: ChartGeometry) => g.plotRight - g.plotLeft;
export const plotH = (g: ChartGeometry) => g.plotBottom - g.plotTop;

// ---------------------------------------------------------------------------
// Slots and pixels

export const slotWidthOf = (g: ChartGeometry, v: SlotView) => plotW(g) / Math.max(1e-9, v.count);

/** Centre of slot i. */
export function xOfSlot(g: ChartGeometry, v: SlotView, slot: number): Px {
  return asPx(g.plotLeft + (slot - v.first + 0.5) * slotWidthOf(g, v));
}

/** The slot under x. */
export function slotAtX(g: ChartGeometry, v: SlotView, x: number): Slot {
  return asSlot(Math.floor((x - g.plotLeft) / slotWidthOf(g, v) + v.first));
}

// ---------------------------------------------------------------------------
// Price range

export interface PriceRange {
  /** The visible items' lowest and highest price, without margins (0..1 without data). */
  readonly rangeLo: Price;
  readonly rangeHi: Price;
  /** The scale's ends: margins added, stretched by vScale. */
  readonly pMin: Price;
  readonly pMax: Price;
  readonly log: boolean;
}

/** The items from max(0, floor(first)) to min(count − 1, ceil(first + count)). */
export function visibleItemRange(v: SlotView, itemCount: number): { from: number; to: number } {
  return { from: Math.max(0, Math.floor(v.first)), to: Math.min(itemCount - 1, Math.ceil(v.first + v.count)) };
}

function barsRange(bars: readonly Bar[], from: number, to: number): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = from; i <= to; i++) {
    const b = bars[i];
    if (b.low < lo) lo = b.low;
    if (b.high > hi) hi = b.high;
  }
  return [lo, hi];
}

/** The visible items' data range, as each kind of item spans prices. */
export function dataRange(s: GridSeries, v: SlotView): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  const take = (a: number, b: number) => {
    lo = Math.min(lo, a, b);
    hi = Math.max(hi, a, b);
  };
  const items = (n: number) => visibleItemRange(v, n);
  if (s.bricks) {
    const { from, to } = items(s.bricks.length);
    for (let i = from; i <= to; i++) take(s.bricks[i].lo, s.bricks[i].hi);
  } else if (s.lines) {
    const { from, to } = items(s.lines.length);
    for (let i = from; i <= to; i++) take(s.lines[i].open, s.lines[i].close);
  } else if (s.cols) {
    const { from, to } = items(s.cols.length);
    for (let i = from; i <= to; i++) take(s.cols[i].bottom, s.cols[i].top);
  } else if (s.kagiTurns) {
    const { from, to } = items(s.kagiTurns.length);
    for (let i = from; i <= to; i++) take(s.kagiTurns[i], s.kagiTurns[i]);
  } else {
    const { from, to } = items(s.bars.length);
    [lo, hi] = barsRange(s.bars, from, to);
    // TPO and volume profile span their rows: the visible bars, else all of them.
    if (!(lo <= hi) && (s.tpoRows || s.volRows)) [lo, hi] = barsRange(s.bars, 0, s.bars.length - 1);
  }
  return lo <= hi ? [lo, hi] : [0, 1];
}

export interface RangeOptions {
  readonly log: boolean;
  readonly marginTop: number;
  readonly marginBottom: number;
  readonly vScale: number;
}

/** The scale of a data range: margins in % of it, then stretched about its middle by vScale. */
export function scaleOf(rangeLo: number, rangeHi: number, o: RangeOptions): PriceRange {
  const r = rangeHi - rangeLo || 1;
  let pMin = rangeLo - (r * o.marginBottom) / 100;
  let pMax = rangeHi + (r * o.marginTop) / 100;
  if (o.vScale !== 1) {
    if (o.log && pMin > 0 && pMax > 0) {
      const a = Math.log(pMin);
      const b = Math.log(pMax);
      const mid = (a + b) / 2;
      const half = ((b - a) / 2) * o.vScale;
      pMin = Math.exp(mid - half);
      pMax = Math.exp(mid + half);
    } else if (!o.log) {
      const mid = (pMin + pMax) / 2;
      const half = ((pMax - pMin) / 2) * o.vScale;
      pMin = mid - half;
      pMax = mid + half;
    }
  }
  return { rangeLo: asPrice(rangeLo), rangeHi: asPrice(rangeHi), pMin: asPrice(pMin), pMax: asPrice(pMax), log: o.log };
}

/** Decimals of price texts: "auto" by the size of the data range, else the fixed number. */
export function priceDecimals(precision: "auto" | number, rangeLo: number, rangeHi: number): number {
  if (precision !== "auto") return precision;
  const v = rangeHi - rangeLo || Math.abs(rangeHi) || 1;
  if (v >= 1) return 2;
  if (v >= 0.1) return 3;
  if (v >= 0.01) return 4;
  if (v >= 0.001) return 5;
  return 6;
}

// ---------------------------------------------------------------------------
// Prices and pixels

const logOf = (p: number) => Math.log(Math.max(p, 0.000001));

/** Price → y on the scale between plotTop and plotBottom, linear or logarithmic. */
export function priceToY(range: PriceRange, top: number, height: number): (price: number) => number {
  if (range.log) {
    const hi = logOf(range.pMax);
    const d = hi - logOf(range.pMin) || 1;
    return (p) => top + ((hi - logOf(p)) / d) * height;
  }
  const hi = range.pMax as number;
  const d = hi - range.pMin || 1;
  return (p) => top + ((hi - p) / d) * height;
}

/** y → price, the inverse of `priceToY`. */
export function yToPrice(range: PriceRange, top: number, height: number): (y: number) => Price {
  const h = height || 1;
  if (range.log) {
    const hi = logOf(range.pMax);
    const d = hi - logOf(range.pMin) || 1;
    return (y) => asPrice(Math.exp(hi - ((y - top) / h) * d));
  }
  const hi = range.pMax as number;
  const d = hi - range.pMin || 1;
  return (y) => asPrice(hi - ((y - top) / h) * d);
}
