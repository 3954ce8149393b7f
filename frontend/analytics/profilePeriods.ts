// The periods of a profile build: the period clock, the kept bars cut into runs
// per period, each period's rows and their place on the row axis, each row's
// TPO count from the periods' ranges, and the order in which each period made
// its extremes.
//
// The build is a sequence of passes, each one small function with one loop over
// all kept bars (or all periods, or all rows). A JavaScript engine optimises a
// long loop while it runs, and compiles a small function quickly; a large
// function, or one called per period, runs unoptimised for much of a cold
// chart's first build.

import type { BarColumns, BarWindow } from "./barColumns";
import { minuteOfDay } from "./exchangeTime";
import { levelIndexOf, levelIndexOfTick } from "./profileConfig";
import type { PeriodLayout, Scratch } from "./profileScratch";
import { buildAxis, coveredAxis, rowIntervals, type Indices, type RowAxis } from "./rowAxis";
import type { VapColumns } from "./vapColumns";

/** Period clock: anchored at the session's start minute when there is a window, else at the first bar. */
export function periodAnchor(firstTime: number, window: BarWindow | null): number {
  if (window === null) return firstTime;
  const since = (((minuteOfDay(firstTime, window.zone) - window.start) % 1440) + 1440) % 1440;
  return Math.floor(firstTime / 60_000) * 60_000 - since * 60_000;
}

/** Magnitude below which a row index, a dense position and a shift between them all fit 32 bits. */
export const NARROW_LIMIT = 2 ** 30;

/**
 * Whether the kept bars' row indices, dense positions and period numbers fit
 * 32-bit integers: every tick (outliers included) and the periods since the
 * anchor below 2^30 in magnitude.
 */
export function narrowIndices(cols: BarColumns, anchor: number, periodMs: number): boolean {
  return (
    cols.lowestTick > -NARROW_LIMIT &&
    cols.highestTick < NARROW_LIMIT &&
    (cols.time[cols.count - 1] - anchor) / periodMs < NARROW_LIMIT
  );
}

/** Row index of every kept bar's low and high, and the runs of bars per period slot. */
export function slotRuns(
  cols: BarColumns,
  k: number,
  anchor: number,
  periodMs: number,
  lo: Indices,
  hi: Indices,
  ids: Indices,
  begin: Int32Array,
  minLow: Float64Array,
  maxHigh: Float64Array,
): number {
  const n = cols.count;
  const time = cols.time;
  const low = cols.low;
  const high = cols.high;
  const lowTick = cols.lowTick;
  const highTick = cols.highTick;
  let current = NaN;
  let last = -1;
  for (let i = 0; i < n; i++) {
    const l = low[i];
    const h = high[i];
    // With one tick per row the row is the tick.
    lo[i] = k === 1 ? lowTick[i] : levelIndexOfTick(lowTick[i], k);
    hi[i] = k === 1 ? highTick[i] : levelIndexOfTick(highTick[i], k);
    const slot = Math.floor((time[i] - anchor) / periodMs);
    if (slot !== current) {
      current = slot;
      last++;
      ids[last] = slot;
      begin[last] = i;
      minLow[last] = l;
      maxHigh[last] = h;
    } else {
      if (l < minLow[last]) minLow[last] = l;
      if (h > maxHigh[last]) maxHigh[last] = h;
    }
  }
  begin[last + 1] = n;
  return last + 1;
}

/**
 * The periods' rows of a build, in the scratch's layout: each period's TPO rows
 * run from its low's row to its high's row, and every bar's own rows lie inside
 * them (a bar with its low above its high has none).
 */
export function layOutPeriods(
  slotCount: number,
  minLow: Float64Array,
  maxHigh: Float64Array,
  begin: Int32Array,
  vap: VapColumns | null,
  barCount: number,
  tick: number,
  k: number,
  narrow: boolean,
  scratch: Scratch,
): PeriodLayout {
  const layout = scratch.layout;
  const slotLo = (layout.slotLo = scratch.indices("slotLo", slotCount, narrow));
  const slotHi = (layout.slotHi = scratch.indices("slotHi", slotCount, narrow));
  slotRows(slotCount, minLow, maxHigh, tick, k, slotLo, slotHi);
  const axis = (layout.axis =
    coveredAxis(slotCount, slotLo, slotHi, vap, barCount, scratch) ??
    buildAxis(rowIntervals(slotCount, begin, slotLo, slotHi, vap)));
  layout.shifts = scratch.indices("shift", slotCount, narrow);
  layout.dLo = scratch.indices("dLo", slotCount, narrow);
  layout.dHi = scratch.indices("dHi", slotCount, narrow);
  densePositions(slotCount, slotLo, slotHi, axis, layout.shifts, layout.dLo, layout.dHi);
  return layout;
}

/** Dense positions: a period's rows are one run of the axis, row r at r + shift. */
function densePositions(
  slotCount: number,
  slotLo: Indices,
  slotHi: Indices,
  axis: RowAxis,
  shifts: Indices,
  dLo: Indices,
  dHi: Indices,
): void {
  for (let s = 0; s < slotCount; s++) {
    const rows = slotLo[s] <= slotHi[s];
    shifts[s] = rows ? axis.denseOf(slotLo[s]) - slotLo[s] : 0;
    dLo[s] = rows ? slotLo[s] + shifts[s] : 0;
    dHi[s] = rows ? slotHi[s] + shifts[s] : -1; // no TPO rows
  }
}

/** Each period's lowest and highest row: the rows of its lowest low and its highest high. */
function slotRows(
  slotCount: number,
  minLow: Float64Array,
  maxHigh: Float64Array,
  tick: number,
  k: number,
  slotLo: Indices,
  slotHi: Indices,
): void {
  // A loop of its own: the engine compiles it after a few profiles, while the
  // build around it may run unoptimised for a whole cold chart.
  for (let s = 0; s < slotCount; s++) {
    slotLo[s] = levelIndexOf(minLow[s], tick, k);
    slotHi[s] = levelIndexOf(maxHigh[s], tick, k);
  }
}

/**
 * Each row's TPO count to out[0 .. total): how many periods s have a dense range
 * dLo[s] .. dHi[s] (none when dLo[s] > dHi[s]) covering the row. out needs room
 * for total + 1 numbers.
 */
export function countCoverage(
  slots: number,
  dLo: ArrayLike<number>,
  dHi: ArrayLike<number>,
  total: number,
  out: Float64Array,
) {
  out.fill(0, 0, total + 1);
  for (let s = 0; s < slots; s++) {
    if (dLo[s] > dHi[s]) continue;
    out[dLo[s]]++;
    out[dHi[s] + 1]--;
  }
  for (let d = 1; d < total; d++) out[d] += out[d - 1];
}

/**
 * The extreme orders of the kept bars' periods in the scratch's buffers (see
 * `extremeOrders`); without `walk`, none (every count 0).
 */
export function orderPass(
  cols: BarColumns,
  slotCount: number,
  begin: Int32Array,
  scratch: Scratch,
  walk: boolean,
): { ups: Float64Array; downs: Float64Array; counts: Int32Array } {
  const n = cols.count;
  const ups = scratch.float("ups", 3 * n);
  const downs = scratch.float("downs", 3 * n);
  const counts = scratch.int("orderCounts", 2 * slotCount); // zeroed
  if (walk)
    extremeOrders(
      cols,
      slotCount,
      begin,
      scratch.float("laterLow", n),
      scratch.float("laterHigh", n),
      ups,
      downs,
      counts,
    );
  return { ups, downs, counts };
}

/**
 * The extreme order of every period: per period its `ups` entries go to `ups` and
 * its `downs` entries to `downs` (three numbers each); `counts` gets the two
 * lengths.
 */
function extremeOrders(
  cols: BarColumns,
  slotCount: number,
  begin: Int32Array,
  laterLow: Float64Array,
  laterHigh: Float64Array,
  ups: Float64Array,
  downs: Float64Array,
  counts: Int32Array,
): void {
  const high = cols.high;
  const low = cols.low;
  let u = 0;
  let w = 0;
  for (let s = 0; s < slotCount; s++) {
    const from = begin[s];
    const to = begin[s + 1];
    // The lowest low and highest high of the bars after each bar, within its period.
    let after = Infinity;
    let afterHigh = -Infinity;
    for (let i = to - 1; i >= from; i--) {
      laterLow[i] = after;
      laterHigh[i] = afterHigh;
      after = Math.min(after, low[i]);
      afterHigh = Math.max(afterHigh, high[i]);
    }
    let runHigh = -Infinity;
    let runLow = Infinity;
    const u0 = u;
    const w0 = w;
    for (let i = from; i < to; i++) {
      const h = high[i];
      const l = low[i];
      if (h > runHigh) {
        runHigh = h;
        ups[u++] = h;
        ups[u++] = laterLow[i];
        ups[u++] = i - from;
      }
      if (l < runLow) {
        runLow = l;
        downs[w++] = l;
        downs[w++] = laterHigh[i];
        downs[w++] = i - from;
      }
    }
    counts[2 * s] = u - u0;
    counts[2 * s + 1] = w - w0;
  }
}
