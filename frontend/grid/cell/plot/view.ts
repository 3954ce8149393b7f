// The view of a chart cell: which slots are across the plot and how the price scale
// is stretched, kept in slots and bar times, never in pixels, so that it survives
// resizing, new bars and a change of timeframe.

import { asEpochMs, type EpochMs } from "../../../analytics/profileUnits";
import type { Bar } from "../../../analytics/types";
import { asSlot, type Slot } from "./units";

/** `first`: the (fractional) slot at the plot's left edge; `count`: slots across the plot. */
export interface GridView {
  readonly first: Slot;
  readonly count: number;
  /** Vertical stretch of the price scale, 0.05..20. */
  readonly vScale: number;
}

/** The slots part of a view. */
export interface SlotView {
  readonly first: Slot;
  readonly count: number;
}

export const homeSlots = 200;
export const minVisibleSlots = 5;
export const vScaleMin = 0.05;
export const vScaleMax = 20;
/** One wheel step; the zoom bar's buttons step by its square. */
export const wheelZoomFactor = 1.15;
export const barZoomFactor = wheelZoomFactor * wheelZoomFactor;

const viewEps = 1e-9;

/** Whole slots: N taken as at least 1. */
const wholeSlots = (total: number) => Math.max(1, Math.floor(Number.isFinite(total) ? total : 1));

const view = (first: number, count: number): SlotView => ({ first: asSlot(first), count });

export function clampGridView(v: { first: number; count: number }, total: number): SlotView {
  const n = wholeSlots(total);
  if (!Number.isFinite(v.first) || !Number.isFinite(v.count)) return view(0, n);
  const count = Math.min(n, Math.max(Math.min(minVisibleSlots, n), v.count));
  const first = Math.min(n - count, Math.max(0, v.first));
  return view(first, count);
}

/** The "home" view: the last min(n, 200) slots. */
export function defaultGridView(total: number): SlotView {
  const n = wholeSlots(total);
  const c = Math.min(n, homeSlots);
  return view(n - c, c);
}

export function allSlotsView(total: number): SlotView {
  return view(0, wholeSlots(total));
}

const same = (a: SlotView, b: SlotView) =>
  Math.abs(a.first - b.first) <= viewEps && Math.abs(a.count - b.count) <= viewEps;

export function isHomeView(v: SlotView, total: number): boolean {
  return same(clampGridView(v, total), defaultGridView(total));
}

export function isAllView(v: SlotView, total: number): boolean {
  return same(clampGridView(v, total), allSlotsView(total));
}

/** Zooms by `factor` (count × factor) keeping the slot under the anchor fraction (0..1, 0.5 when missing) in place. */
export function zoomGridView(v: SlotView, total: number, factor: number, anchor?: number): SlotView {
  const a = anchor === undefined || !Number.isFinite(anchor) ? 0.5 : Math.min(1, Math.max(0, anchor));
  const cur = clampGridView(v, total);
  const at = cur.first + a * cur.count;
  const count = clampGridView({ first: 0, count: cur.count * factor }, total).count;
  return clampGridView({ first: at - a * count, count }, total);
}

export function panGridView(v: SlotView, total: number, slots: number): SlotView {
  return clampGridView({ first: v.first + slots, count: v.count }, total);
}

export function clampVScale(s: number): number {
  if (!Number.isFinite(s)) return 1;
  return Math.min(vScaleMax, Math.max(vScaleMin, s));
}

// ---------------------------------------------------------------------------
// Slots and bar times

const DEFAULT_SPACING = 60_000;

const spacings = new WeakMap<readonly Bar[], { length: number; last: number; spacing: number }>();

/**
 * The upper median of the positive gaps between consecutive bar times; 60,000 ms
 * without one. Kept per list while its length and last time stay (a live tail
 * changes neither the median of 100,000 gaps nor, mostly, anything else).
 */
export function medianBarSpacing(bars: readonly Bar[]): number {
  const n = bars.length;
  const kept = spacings.get(bars);
  if (kept && kept.length === n && (n === 0 || kept.last === bars[n - 1].time)) return kept.spacing;
  const spacing = upperMedianGap(bars);
  spacings.set(bars, { length: n, last: n > 0 ? bars[n - 1].time : NaN, spacing });
  return spacing;
}

function upperMedianGap(bars: readonly Bar[]): number {
  if (bars.length < 2) return DEFAULT_SPACING;
  // Counted by value: a long series has only a few distinct gaps, and sorting 100,000 of them costs far more.
  const counts = new Map<number, number>();
  let m = 0;
  for (let i = 1; i < bars.length; i++) {
    const g = bars[i].time - bars[i - 1].time;
    if (g > 0) {
      counts.set(g, (counts.get(g) ?? 0) + 1);
      m++;
    }
  }
  if (m === 0) return DEFAULT_SPACING;
  const at = Math.floor(m / 2);
  let seen = 0;
  for (const g of [...counts.keys()].sort((a, b) => a - b)) {
    seen += counts.get(g)!;
    if (seen > at) return g;
  }
  return DEFAULT_SPACING;
}

/**
 * The slot of an instant: for a time up to the last bar the nearest bar's index (an
 * exact match wins, a tie goes to the earlier bar); after it, fractional slots at
 * the median spacing. 0 without bars.
 */
export function slotAtTime(bars: readonly Bar[], time: number, spacing = medianBarSpacing(bars)): Slot {
  const n = bars.length;
  if (n === 0) return asSlot(0);
  const last = bars[n - 1].time;
  if (time > last) return asSlot(n - 1 + (time - last) / spacing);
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].time < time) lo = mid + 1;
    else hi = mid;
  }
  // lo: the first bar at or after the time.
  if (bars[lo].time === time || lo === 0) return asSlot(lo);
  const before = time - bars[lo - 1].time;
  const after = bars[lo].time - time;
  return asSlot(after < before ? lo : lo - 1);
}

/** The time of a slot, rounded and clamped to the bar slots and the future slots after them. */
export function timeAtSlot(
  bars: readonly Bar[],
  slot: number,
  futureBars: number,
  spacing = medianBarSpacing(bars),
): EpochMs {
  const n = bars.length;
  if (n === 0) return asEpochMs(NaN);
  const lastSlot = Math.max(0, n - 1) + futureBars;
  const s = Math.min(lastSlot, Math.max(0, Math.round(Number.isFinite(slot) ? slot : 0)));
  if (s <= n - 1) return asEpochMs(bars[s].time);
  return asEpochMs(bars[n - 1].time + (s - (n - 1)) * spacing);
}

/** The slots showing t0..t1, or null when the bars cannot show that window. */
export function viewForTimeWindow(bars: readonly Bar[], t0: number, t1: number): SlotView | null {
  const n = bars.length;
  if (n === 0 || !Number.isFinite(t0) || !Number.isFinite(t1) || t1 <= t0) return null;
  const spacing = medianBarSpacing(bars);
  if (t1 < bars[0].time || t0 > bars[n - 1].time + spacing) return null;
  const first = slotAtTime(bars, t0, spacing);
  const count = slotAtTime(bars, t1, spacing) - first;
  return count < 1 ? null : view(first, count);
}

/** A chart's current time window, for the board's match-all. */
export interface TimeWindow {
  readonly home: boolean;
  readonly t0: EpochMs;
  readonly t1: EpochMs;
}
