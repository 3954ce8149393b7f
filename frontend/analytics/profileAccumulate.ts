// The accumulation of a profile build: the kept bars folded into their periods,
// their volumes (or their minutes' volume-at-price rows) added to the rows, the
// VWAP sums, and the profile's columns made from them. Rows are accumulated in
// dense typed arrays indexed by their position on the row axis, and all price
// arithmetic is done on integer tick and row indices.

import {
  medianMidpoint,
  midScratch,
  OUTLIER_LIMIT,
  outlierDistance,
  REFERENCE_BARS,
  usableFields,
  type BarColumns,
  type BarWindow,
} from "./barColumns";
import { inSessionWindow } from "./exchangeTime";
import { finishColumns, type Fold, type ProfileColumns } from "./profileColumns";
import type { ProfileConfig } from "./profileConfig";
import { layOutPeriods, NARROW_LIMIT, narrowIndices, orderPass, periodAnchor, slotRuns } from "./profilePeriods";
import type { Scratch } from "./profileScratch";
import type { Indices, RowAxis } from "./rowAxis";
import type { Bar } from "./types";
import { round8 } from "./profileUnits";
import { gatherVapRows, type VapColumns } from "./vapColumns";

const NO_STORE = new Float64Array(0);

// ---------------------------------------------------------------------------
// The build of a profile without volume at price or period details over bars in
// time order (every chart's day profile): one pass over the bar objects reads,
// tests and filters each bar and folds it into its period, one more spreads the
// kept bars' volumes over their rows. The general passes below read the bars
// into columns first and pass over them three more times; they build everything
// else (bars out of order, volume at price, details) and answer the same.

/**
 * The profile's columns by the one pass (see above); null when no bar is kept,
 * undefined when the bars are left to the general passes.
 */
export function foldedColumns(
  bars: readonly Bar[],
  config: ProfileConfig,
  tick: number,
  k: number,
  window: BarWindow | null,
  filter: BarWindow | null,
  runs: number[] | null,
  scratch: Scratch,
): ProfileColumns | null | undefined {
  // The whole list is one run: the passes then read every list the same way.
  if (runs === null) {
    WHOLE_LIST[1] = bars.length;
    runs = WHOLE_LIST;
  }
  const n = runsLength(runs);
  if (n === 0) return null;
  const runCount = runs.length >> 1;
  // [reference, open, close, periods]
  const ends = scratch.float("foldEnds", 4);
  const first = firstKept(bars, runCount, runs, filter, tick, ends);
  // Without a usable bar nothing is kept in any order. Usable bars of which the
  // first reference keeps none (it lies far from every one of them) depend on
  // their order: those are left to the general passes.
  if (first !== first) return ends[0] !== ends[0] ? null : undefined;
  const lo = scratch.indices("lo", n, true) as Int32Array;
  const hi = scratch.indices("hi", n, true) as Int32Array;
  const ids = scratch.indices("ids", n, true) as Int32Array;
  const begin = scratch.int("begin", n + 1);
  const barVolume = scratch.float("barVolume", n);
  const fold: Fold = {
    high: scratch.float("maxHigh", n),
    low: scratch.float("minLow", n),
    volume: scratch.float("pVolume", n),
    start: scratch.float("pStart", n),
    end: scratch.float("pEnd", n),
    spans: NO_STORE,
    sums: scratch.float("sums", 3),
  };
  const count = foldSortedBars(
    bars,
    runCount,
    runs,
    filter,
    tick,
    k,
    periodAnchor(first, window),
    config.periodMinutes * 60_000,
    lo,
    hi,
    ids,
    begin,
    barVolume,
    fold,
    ends,
  );
  if (count < 0) return undefined;
  const slotCount = ends[3];

  const { axis, shifts, dLo, dHi } = layOutPeriods(
    slotCount,
    fold.low,
    fold.high,
    begin,
    null,
    count,
    tick,
    k,
    true,
    scratch,
  );
  const vol = scratch.float("vol", axis.total, 0);
  spreadVolumes(slotCount, begin, lo, hi, barVolume, shifts, vol);
  return finishColumns(
    config,
    tick,
    k,
    axis,
    slotCount,
    ids,
    dLo,
    dHi,
    vol,
    NO_STORE,
    NO_STORE,
    false,
    fold,
    NO_STORE,
    NO_STORE,
    NO_STORE,
    NO_COUNTS,
    false,
    ends[1],
    ends[2],
    scratch,
  );
}

const NO_COUNTS = new Int32Array(0);
const WHOLE_LIST = [0, 0];

/** Positions the flat [from, to) pairs cover. */
function runsLength(runs: readonly number[]): number {
  let n = 0;
  for (let r = 0; r < runs.length; r += 2) n += runs[r + 1] - runs[r];
  return n;
}

/**
 * The time of the first bar the outlier filter keeps when the bars are in time
 * order, NaN when it keeps none; the filter's first reference (the median
 * midpoint of the first 30 usable bars, NaN without a usable bar) goes to
 * ends[0] and that bar's open to ends[1]. The period clock is anchored at that bar before the one pass starts,
 * so that the pass itself never reads the exchange clock.
 */
function firstKept(
  bars: readonly Bar[],
  runCount: number,
  runs: readonly number[],
  filter: BarWindow | null,
  tick: number,
  ends: Float64Array,
): number {
  let found = 0;
  for (let r = 0; r < runCount && found < REFERENCE_BARS; r++) {
    const to = runs[2 * r + 1];
    for (let i = runs[2 * r]; i < to && found < REFERENCE_BARS; i++) {
      const bar = bars[i];
      if (filter !== null && !inSessionWindow(bar.time, filter.start, filter.end, filter.zone)) continue;
      if (!usableFields(bar.time, bar.open, bar.high, bar.low, bar.close, tick)) continue;
      midScratch[found++] = (bar.high + bar.low) / 2;
    }
  }
  if (found === 0) {
    ends[0] = NaN;
    return NaN;
  }
  medianMidpoint(found, ends, 0);
  const reference = ends[0];
  for (let r = 0; r < runCount; r++) {
    const to = runs[2 * r + 1];
    for (let i = runs[2 * r]; i < to; i++) {
      const bar = bars[i];
      if (filter !== null && !inSessionWindow(bar.time, filter.start, filter.end, filter.zone)) continue;
      if (!usableFields(bar.time, bar.open, bar.high, bar.low, bar.close, tick)) continue;
      if (outlierDistance(bar.low, bar.high, reference, reference, tick) <= OUTLIER_LIMIT) {
        ends[1] = bar.open;
        return bar.time;
      }
    }
  }
  return NaN;
}

/**
 * The one pass: the bars of the runs (flat [from, to) pairs) that pass `filter`
 * and can be real, with the outlier filter (from the first reference in
 * ends[0]) and the period clock (from `anchor`) of the general passes (`loadKeptBars`, `slotRuns`,
 * `foldPeriods`), folded into `fold` per period (its slot in `ids`, its first
 * kept bar in `begin`), each kept bar's rows in `lo` and `hi` and its volume in
 * `barVolume`; the VWAP sums go to `fold.sums`, the last kept bar's close to
 * ends[2] and the period count to ends[3]. Answers the kept bars' count, or -1
 * when the usable bars are not in time order or a row or period does not fit 32
 * bits (the general passes then build the profile).
 */
function foldSortedBars(
  bars: readonly Bar[],
  runCount: number,
  runs: readonly number[],
  filter: BarWindow | null,
  tick: number,
  k: number,
  anchor: number,
  periodMs: number,
  lo: Int32Array,
  hi: Int32Array,
  ids: Int32Array,
  begin: Int32Array,
  barVolume: Float64Array,
  fold: Fold,
  ends: Float64Array,
): number {
  const { high, low, volume, start, end } = fold;
  // The reference is read from a typed array, not taken from the argument: a
  // tagged argument would make the compiled loop box every bar's low and high
  // that becomes the next reference.
  let refLow = ends[0];
  let refHigh = refLow;
  const positive = tick > 0;
  let last = -Infinity;
  let current = NaN;
  let p = -1;
  let m = 0;
  let pv = 0;
  let v = 0;
  let close = NaN;
  // The current period's figures, kept in locals and written when the next
  // period starts (and after the last bar).
  let pLow = 0;
  let pHigh = 0;
  let pVolume = 0;
  // Its last bar's time: the bars come in time order, so its end is that plus a
  // minute (the largest of its bars' ends, as a sum only grows with its term).
  let pLast = 0;
  for (let r = 0; r < runCount; r++) {
    const to = runs[2 * r + 1];
    for (let i = runs[2 * r]; i < to; i++) {
      const bar = bars[i];
      const t = bar.time;
      if (filter !== null && !inSessionWindow(t, filter.start, filter.end, filter.zone)) continue;
      const h = bar.high;
      const l = bar.low;
      const c = bar.close;
      if (!usableFields(t, bar.open, h, l, c, tick)) continue;
      const lt = Math.round(l / tick);
      const ht = Math.round(h / tick);
      if (t < last) return -1;
      last = t;
      // The outlier filter of `dropOutliers`.
      const within = positive
        ? (+((l - refHigh) / tick <= OUTLIER_LIMIT) & +((refLow - h) / tick <= OUTLIER_LIMIT)) === 1
        : outlierDistance(l, h, refLow, refHigh, tick) <= OUTLIER_LIMIT;
      if (!within) continue;
      refLow = l;
      refHigh = h;
      if (!(lt > -NARROW_LIMIT && lt < NARROW_LIMIT && ht > -NARROW_LIMIT && ht < NARROW_LIMIT)) return -1;
      const slot = Math.floor((t - anchor) / periodMs);
      if (slot !== current) {
        if (!(slot < NARROW_LIMIT)) return -1;
        if (p >= 0) {
          low[p] = pLow;
          high[p] = pHigh;
          volume[p] = pVolume;
          end[p] = pLast + 60_000;
        }
        current = slot;
        p++;
        ids[p] = slot;
        begin[p] = m;
        start[p] = t;
        pLow = l;
        pHigh = h;
        pVolume = 0;
      } else {
        if (l < pLow) pLow = l;
        if (h > pHigh) pHigh = h;
      }
      // The rows by the rule of `levelIndexOfTick` for several ticks per row, which
      // for one tick per row answers the tick itself: one expression for every k,
      // so that code compiled before a profile of several ticks per row ran has
      // nothing left to learn when one does.
      lo[m] = Math.floor((2 * lt + k) / (2 * k));
      hi[m] = Math.floor((2 * ht + k) / (2 * k));
      // History sources report -1 (or null) for "volume unknown": it counts nowhere.
      const bv = bar.volume;
      const usable = typeof bv === "number" && bv >= 0 && bv < Infinity;
      const added = usable ? bv : 0;
      barVolume[m] = added;
      pVolume += added;
      pLast = t;
      const typical = (h + l + c) / 3;
      if (usable && typical === typical && typical !== Infinity && typical !== -Infinity) {
        pv += typical * bv;
        v += bv;
      }
      close = c;
      m++;
    }
  }
  if (p >= 0) {
    low[p] = pLow;
    high[p] = pHigh;
    volume[p] = pVolume;
    end[p] = pLast + 60_000;
  }
  begin[p + 1] = m;
  fold.sums[0] = pv;
  fold.sums[1] = v;
  fold.sums[2] = 0; // no buyer or seller volume without volume at price
  ends[2] = close;
  ends[3] = p + 1;
  return m;
}

/** Every kept bar's volume spread evenly over its rows, period by period (bars of no row add none). */
function spreadVolumes(
  slotCount: number,
  begin: Int32Array,
  lo: Int32Array,
  hi: Int32Array,
  barVolume: Float64Array,
  shifts: Indices,
  vol: Float64Array,
): void {
  for (let s = 0; s < slotCount; s++) {
    const shift = shifts[s];
    const to = begin[s + 1];
    for (let i = begin[s]; i < to; i++) {
      const count = hi[i] - lo[i] + 1;
      if (count <= 0) continue;
      const share = barVolume[i] / count;
      const dHi = hi[i] + shift;
      for (let d = lo[i] + shift; d <= dHi; d++) vol[d] += share;
    }
  }
}

// ---------------------------------------------------------------------------
// The general passes: bars in any order, volume at price and period details.

export function accumulate(
  bars: readonly Bar[],
  config: ProfileConfig,
  tick: number,
  k: number,
  window: BarWindow | null,
  scratch: Scratch,
  details: boolean,
): ProfileColumns {
  const cols = scratch.bars;
  const n = cols.count;
  const anchor = periodAnchor(cols.time[0], window);
  const periodMs = config.periodMinutes * 60_000;
  const narrow = narrowIndices(cols, anchor, periodMs);

  const lo = scratch.indices("lo", n, narrow);
  const hi = scratch.indices("hi", n, narrow);
  const ids = scratch.indices("ids", n, narrow);
  const begin = scratch.int("begin", n + 1);
  const minLow = scratch.float("minLow", n);
  const maxHigh = scratch.float("maxHigh", n);
  const slotCount = slotRuns(cols, k, anchor, periodMs, lo, hi, ids, begin, minLow, maxHigh);
  const vap = config.vap && gatherVapRows(cols, config.vap, k, scratch.vap) ? scratch.vap : null;

  const { slotLo, slotHi, axis, shifts, dLo, dHi } = layOutPeriods(
    slotCount,
    minLow,
    maxHigh,
    begin,
    vap,
    n,
    tick,
    k,
    narrow,
    scratch,
  );
  const total = axis.total;

  const vol = scratch.float("vol", total, 0);
  const bvs = scratch.float("bv", total, 0);
  const avs = scratch.float("av", total, 0);
  // A period's own row volumes, gathered only with details.
  const per = details ? scratch.float("per", total, NaN) : scratch.float("per", 0);
  const fold: Fold = {
    // A period's high and low are its bars' highest high and lowest low, which
    // `slotRuns` has found: the fold does not take them again.
    high: maxHigh,
    low: minLow,
    volume: scratch.float("pVolume", slotCount),
    start: scratch.float("pStart", slotCount),
    end: scratch.float("pEnd", slotCount),
    spans: scratch.float("spans", 3 * slotCount),
    sums: scratch.float("sums", 3),
  };
  const stored = foldPeriods(
    cols,
    slotCount,
    begin,
    lo,
    hi,
    shifts,
    slotLo,
    slotHi,
    vap,
    axis,
    tick,
    vol,
    bvs,
    avs,
    per,
    scratch,
    fold,
    details,
  );

  const { ups, downs, counts } = orderPass(cols, slotCount, begin, scratch, details);
  return finishColumns(
    config,
    tick,
    k,
    axis,
    slotCount,
    ids,
    dLo,
    dHi,
    vol,
    bvs,
    avs,
    vap !== null,
    fold,
    details ? scratch.float("store", 0).slice(0, stored) : NO_STORE,
    ups,
    downs,
    counts,
    details,
    bars[cols.source[0]].open,
    cols.close[n - 1],
    scratch,
  );
}

/**
 * Folds every period's bars: its volume and end; the VWAP sums; the
 * volume of bars without volume-at-price rows spread over their rows; then the
 * period's volume-at-price rows at their own rows (in that order, period by
 * period, so that every sum adds up in the same order). Each period's row volumes
 * go to the store. Answers the store's length.
 */
function foldPeriods(
  cols: BarColumns,
  slotCount: number,
  begin: Int32Array,
  lo: Indices,
  hi: Indices,
  shifts: Indices,
  slotLo: Indices,
  slotHi: Indices,
  vap: VapColumns | null,
  axis: RowAxis,
  tick: number,
  vol: Float64Array,
  bvs: Float64Array,
  avs: Float64Array,
  per: Float64Array,
  scratch: Scratch,
  fold: Fold,
  details: boolean,
): number {
  const time = cols.time;
  const high = cols.high;
  const low = cols.low;
  const close = cols.close;
  const volume = cols.volume;
  const vwapVolume = cols.vwapVolume;
  const hasRows = vap === null ? null : vap.hasRows;
  let store = scratch.float("store", 0);
  let stored = 0;
  let pv = 0;
  let v = 0;
  let side = 0;
  for (let s = 0; s < slotCount; s++) {
    const from = begin[s];
    const to = begin[s + 1];
    const shift = shifts[s];
    let pVolume = 0;
    let pEnd = -Infinity;
    let minD = Infinity;
    let maxD = -Infinity;
    for (let i = from; i < to; i++) {
      const h = high[i];
      const l = low[i];
      const barVolume = volume[i];
      pVolume += barVolume;
      const barEnd = time[i] + 60_000;
      if (barEnd > pEnd) pEnd = barEnd;
      if (hasRows !== null && hasRows[i] === 1) continue; // its rows follow below
      const typical = (h + l + close[i]) / 3;
      const wv = vwapVolume[i];
      if (wv === wv && typical === typical && typical !== Infinity && typical !== -Infinity) {
        pv += typical * wv;
        v += wv;
      }
      const count = hi[i] - lo[i] + 1;
      if (count > 0) {
        const share = barVolume / count;
        const dLo = lo[i] + shift;
        const dHi = hi[i] + shift;
        if (details) {
          for (let d = dLo; d <= dHi; d++) {
            vol[d] += share;
            const prev = per[d];
            per[d] = prev === prev ? prev + share : share;
          }
        } else {
          for (let d = dLo; d <= dHi; d++) vol[d] += share;
        }
        if (dLo < minD) minD = dLo;
        if (dHi > maxD) maxD = dHi;
      }
    }
    if (vap !== null) {
      const sLo = slotLo[s];
      const sHi = slotHi[s];
      const rowTicks = vap.tick;
      const rowLevels = vap.level;
      const rowVolumes = vap.volume;
      const buyer = vap.buyer;
      const seller = vap.seller;
      const rowsTo = vap.first[to];
      for (let r = vap.first[from]; r < rowsTo; r++) {
        const price = round8(rowTicks[r] * tick);
        const rv = rowVolumes[r];
        if (rv === rv && price === price && price !== Infinity && price !== -Infinity) {
          pv += price * rv;
          v += rv;
        }
        const level = rowLevels[r];
        const d = level >= sLo && level <= sHi ? level + shift : axis.denseOf(level);
        const add = rv === rv ? rv : 0;
        const b = buyer[r];
        const a = seller[r];
        vol[d] += add;
        bvs[d] += b;
        avs[d] += a;
        if (b + a > 0) side = 1;
        if (details) {
          const prev = per[d];
          per[d] = prev === prev ? prev + add : add;
        }
        if (d < minD) minD = d;
        if (d > maxD) maxD = d;
      }
    }
    fold.volume[s] = pVolume;
    fold.start[s] = time[from];
    fold.end[s] = pEnd;
    // The period's own row volumes move to the store; its scratch rows go back to NaN.
    if (details && maxD >= minD) {
      const rows = maxD - minD + 1;
      if (stored + rows > store.length) store = scratch.grow("store", stored + rows, stored);
      for (let d = minD; d <= maxD; d++) {
        store[stored + d - minD] = per[d];
        per[d] = NaN;
      }
      fold.spans[3 * s] = stored;
      fold.spans[3 * s + 1] = minD;
      fold.spans[3 * s + 2] = rows;
      stored += rows;
    } else {
      fold.spans[3 * s] = stored;
      fold.spans[3 * s + 1] = 0;
      fold.spans[3 * s + 2] = 0;
    }
  }
  fold.sums[0] = pv;
  fold.sums[1] = v;
  fold.sums[2] = side;
  return stored;
}
