// The bars a profile is built from, as columns of typed arrays: the session
// window applied, impossible bars and outliers dropped, sorted by time.
//
// The profile builder's loops run over every bar of every session of every
// profile set. Reading a field of a bar object costs a pointer chase to a boxed
// number; reading a typed array costs a load. So the bar objects are read once,
// into these columns, and every later pass (periods, rows, volumes, extremes)
// runs over the columns. The columns are scratch buffers reused from build to
// build: nothing here is kept after a build.

import { inSessionWindow } from "./exchangeTime";
import type { Bar } from "./types";

/** Largest range of a bar, and largest step from the last kept bar, in ticks. */
export const OUTLIER_TICK_LIMIT = 10_000;
// Ranges are divided by ticks such as 0.1 that have no exact binary form; without
// the slack a range of exactly 10,000 ticks reads as 10,000.000000000002.
const TICK_SLACK = 1e-9;
/** `OUTLIER_TICK_LIMIT` as a range or a distance in ticks is compared with it. */
export const OUTLIER_LIMIT = OUTLIER_TICK_LIMIT + TICK_SLACK;

/** Largest tick index magnitude of a usable bar. */
const MAX_SAFE = Number.MAX_SAFE_INTEGER;

/**
 * Whether a bar with these fields can be real (see `isUsableBar`): the one test
 * of it. The loops that read every bar (`readBars`, and the one pass of
 * `profileAccumulate.ts`) call it too: compiled, the engine inlines it into them
 * and they run as they did with the test written out; before that, for the first
 * profiles of a fresh process, the call costs them a few hundred instructions a
 * bar. The test itself calls nothing of the engine's own (a finite number lies
 * between the two infinities, and a rounded tick index is safe when it lies
 * within the safe range): unoptimised, such a call costs more than the
 * arithmetic, and a compare makes no number where a sum does.
 */
export function usableFields(
  time: number,
  open: number,
  high: number,
  low: number,
  close: number,
  tick: number,
): boolean {
  if (typeof time !== "number" || typeof open !== "number" || typeof high !== "number") return false;
  if (typeof low !== "number" || typeof close !== "number") return false;
  if (!(time > -Infinity && time < Infinity)) return false;
  if (!(open > -Infinity && open < Infinity && high > -Infinity && high < Infinity)) return false;
  if (!(low > -Infinity && low < Infinity && close > -Infinity && close < Infinity)) return false;
  if (!((high - low) / tick <= OUTLIER_LIMIT)) return false;
  const lt = Math.round(low / tick);
  const ht = Math.round(high / tick);
  return lt <= MAX_SAFE && lt >= -MAX_SAFE && ht <= MAX_SAFE && ht >= -MAX_SAFE;
}

/** Distance in ticks from a bar's range to a reference range; 0 when they overlap. */
export function outlierDistance(low: number, high: number, refLow: number, refHigh: number, tick: number): number {
  return Math.max(0, low - refHigh, refLow - high) / tick;
}

/** Whether a bar can be real: finite prices, a range of at most 10,000 ticks, safe tick indices. */
export function isUsableBar(bar: Bar, tickSize: number): boolean {
  return usableFields(bar.time, bar.open, bar.high, bar.low, bar.close, tickSize);
}

/** Distance in ticks from a bar to a reference range; 0 when they overlap. */
export function outlierDistanceTicks(bar: Bar, refLow: number, refHigh: number, tickSize: number): number {
  return outlierDistance(bar.low, bar.high, refLow, refHigh, tickSize);
}

/** A session window as the builder applies it. */
export interface BarWindow {
  readonly start: number;
  readonly end: number;
  readonly zone: string | undefined;
}

/** Kept bars in time order: position i of every column is the i-th kept bar. */
export class BarColumns {
  count = 0;
  time = new Float64Array(0);
  high = new Float64Array(0);
  low = new Float64Array(0);
  close = new Float64Array(0);
  /** Tick indices of the low and the high (price / tick, rounded half up). */
  lowTick = new Float64Array(0);
  highTick = new Float64Array(0);
  /** The bar's volume where rows, periods and totals may add it, else 0. */
  volume = new Float64Array(0);
  /** The bar's volume where the VWAP may count it (a number, not negative, finite), else NaN. */
  vwapVolume = new Float64Array(0);
  /** Position of the bar in the list it was read from. */
  source = new Int32Array(0);
  /** The lowest low tick and the highest high tick of every bar read (outliers included). */
  lowestTick = Infinity;
  highestTick = -Infinity;

  /** Room for n bars; the contents are not kept. */
  reserve(n: number): void {
    if (this.time.length >= n) return;
    const size = Math.max(n, 2 * this.time.length, 1024);
    this.time = new Float64Array(size);
    this.high = new Float64Array(size);
    this.low = new Float64Array(size);
    this.close = new Float64Array(size);
    this.lowTick = new Float64Array(size);
    this.highTick = new Float64Array(size);
    this.volume = new Float64Array(size);
    this.vwapVolume = new Float64Array(size);
    this.source = new Int32Array(size);
  }

  columns(): (Float64Array | Int32Array)[] {
    return [
      this.time,
      this.high,
      this.low,
      this.close,
      this.lowTick,
      this.highTick,
      this.volume,
      this.vwapVolume,
      this.source,
    ];
  }
}

/**
 * Reads the bars that pass the window (when given) and can be real into the
 * columns, sorts them by time (stable) when they were not, and drops the bars more
 * than 10,000 ticks away from the last kept bar (the first is measured against the
 * median midpoint of the first 30 bars). `runs` (flat pairs [from, to)), when
 * given, are the only positions that pass the window.
 */
export function loadKeptBars(
  bars: readonly Bar[],
  tick: number,
  window: BarWindow | null,
  cols: BarColumns,
  runs: readonly number[] | null = null,
): void {
  cols.reserve(bars.length);
  cols.count = 0;
  cols.lowestTick = Infinity;
  cols.highestTick = -Infinity;
  let sorted = true;
  if (runs === null) sorted = readBars(bars, 0, bars.length, tick, window, cols);
  else
    for (let r = 0; r < runs.length; r += 2) sorted = readBars(bars, runs[r], runs[r + 1], tick, null, cols) && sorted;
  if (cols.count === 0) return;
  if (!sorted) sortByTime(cols);
  dropOutliers(cols, tick);
}

/** Appends the usable bars of bars[from .. to) in the window; answers whether they kept time order. */
function readBars(
  bars: readonly Bar[],
  from: number,
  to: number,
  tick: number,
  window: BarWindow | null,
  cols: BarColumns,
): boolean {
  const { time, high, low, close, lowTick, highTick, volume, vwapVolume, source } = cols;
  let m = cols.count;
  let last = m > 0 ? time[m - 1] : -Infinity;
  let sorted = true;
  let lowest = cols.lowestTick;
  let highest = cols.highestTick;
  for (let i = from; i < to; i++) {
    const bar = bars[i];
    const t = bar.time;
    if (window !== null && !inSessionWindow(t, window.start, window.end, window.zone)) continue;
    const h = bar.high;
    const l = bar.low;
    const c = bar.close;
    if (!usableFields(t, bar.open, h, l, c, tick)) continue;
    const lt = Math.round(l / tick);
    const ht = Math.round(h / tick);
    time[m] = t;
    high[m] = h;
    low[m] = l;
    close[m] = c;
    lowTick[m] = lt;
    highTick[m] = ht;
    if (lt < lowest) lowest = lt;
    if (ht > highest) highest = ht;
    // History sources report -1 (or null) for "volume unknown": it counts nowhere.
    const v = bar.volume;
    const usable = typeof v === "number" && v >= 0 && v < Infinity;
    volume[m] = usable ? v : 0;
    vwapVolume[m] = usable ? v : NaN;
    source[m] = i;
    if (t < last) sorted = false;
    last = t;
    m++;
  }
  cols.count = m;
  cols.lowestTick = lowest;
  cols.highestTick = highest;
  return sorted;
}

/** Stable sort of the columns by time (rare: sources deliver bars in order). */
function sortByTime(cols: BarColumns): void {
  const n = cols.count;
  const time = cols.time;
  const order: number[] = [];
  for (let i = 0; i < n; i++) order.push(i);
  order.sort((a, b) => time[a] - time[b] || a - b);
  for (const column of cols.columns()) {
    const copy = column.slice(0, n);
    for (let i = 0; i < n; i++) column[i] = copy[order[i]];
  }
}

/** How many of the first bars the outlier filter's first reference is taken from. */
export const REFERENCE_BARS = 30;

/** Room for the midpoints of the first `REFERENCE_BARS` bars. */
export const midScratch = new Float64Array(REFERENCE_BARS);

/**
 * The outlier filter's first reference, to out[at]: the median of the first n
 * (1 to 30) midpoints in `midScratch`, which it sorts. A typed array's sort is
 * numeric and calls no comparator per pair (the prices are finite here). The
 * reference goes through a typed array rather than back as an answer: a filter
 * loop whose reference starts from an answered number is compiled to box every
 * kept bar's low and high as the next reference, where one read from a typed
 * array stays unboxed.
 */
export function medianMidpoint(n: number, out: Float64Array, at: number): void {
  // The unused places sort last: the whole array is sorted, and no view is made of its first n.
  const mids = midScratch.fill(Infinity, n);
  mids.sort();
  const half = n >> 1;
  out[at] = n % 2 === 1 ? mids[half] : (mids[half - 1] + mids[half]) / 2;
}

const referenceScratch = new Float64Array(1);

function dropOutliers(cols: BarColumns, tick: number): void {
  const n = cols.count;
  const high = cols.high;
  const low = cols.low;
  const first = Math.min(n, REFERENCE_BARS);
  for (let i = 0; i < first; i++) midScratch[i] = (high[i] + low[i]) / 2;
  medianMidpoint(first, referenceScratch, 0);
  let refLow = referenceScratch[0];
  let refHigh = refLow;
  let w = 0;
  const positive = tick > 0;
  for (let i = 0; i < n; i++) {
    const l = low[i];
    const h = high[i];
    // Kept when outlierDistance is within the limit. For a positive tick that is
    // each of its two distances divided by the tick within it (dividing by a
    // positive number keeps their order, so it commutes with the maximum), and the
    // two compares joined by `&` leave no branch for the bars' ups and downs to
    // mispredict: taking the larger distance first costs a mispredicted branch
    // every other bar.
    const within = positive
      ? (+((l - refHigh) / tick <= OUTLIER_LIMIT) & +((refLow - h) / tick <= OUTLIER_LIMIT)) === 1
      : outlierDistance(l, h, refLow, refHigh, tick) <= OUTLIER_LIMIT;
    if (!within) continue;
    if (w !== i) move(cols, i, w);
    w++;
    refLow = l;
    refHigh = h;
  }
  cols.count = w;
}

function move(cols: BarColumns, from: number, to: number): void {
  for (const column of cols.columns()) column[to] = column[from];
}
