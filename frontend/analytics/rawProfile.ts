// The first stage of the profile builder: the session's bars filtered to the
// window, impossible bars dropped, the session cut into lettered periods, and
// TPOs and volume accumulated per price row.
//
// The inner loops run over every bar of every session of every profile set, so
// rows are accumulated in dense typed arrays indexed by row, and all price
// arithmetic is done on integer tick and row indices. Rows are laid out on a
// compressed axis: the union of the periods' row ranges (plus the odd
// volume-at-price row outside them), so a session with a price gap does not pay
// for the empty rows inside the gap.

import { inSessionWindow, minuteOfDay } from "./exchangeTime";
import {
  FALLBACK_TPO_CHARACTERS,
  levelIndexOf,
  levelIndexOfTick,
  levelPrice,
  ticksPerLevelOf,
  type ProfileConfig,
} from "./profileConfig";
import { usableVolume, type Bar, type VapRow } from "./types";
import { asEpochMs, asPrice, asRowIndex, round8, type EpochMs, type Price, type RowIndex } from "./units";

export type VolumeNode = "normal" | "hvn" | "lvn";

/** One price row of a profile. */
export interface ProfileLevel {
  readonly price: Price;
  /** The row (level) index: the tick index only when `ticksPerLevel` is 1. */
  readonly tickIndex: RowIndex;
  /** Number of periods whose range covers the row. */
  readonly tpoCount: number;
  /** Those periods' letters, in period order. */
  readonly letters: readonly string[];
  readonly volume: number;
  /** Buyer-initiated volume (volume-at-price rows only; else 0; absent on composite rows). */
  readonly bv?: number;
  /** Seller-initiated volume (volume-at-price rows only; else 0; absent on composite rows). */
  readonly av?: number;
  readonly inValueArea: boolean;
  readonly node: VolumeNode;
}

/** A level while its profile is being completed. */
export type WritableLevel = { -readonly [K in keyof ProfileLevel]: ProfileLevel[K] };

/**
 * The order in which a period made its extremes. `ups` holds three numbers per
 * new running high: the high, the lowest low of the period's later bars (+Infinity
 * when none) and the bar's position in the period; `downs` likewise per new
 * running low: the low, the highest later high (-Infinity) and the position.
 */
export interface ExtremeOrder {
  readonly ups: readonly number[];
  readonly downs: readonly number[];
}

/** One period that holds at least one bar. */
export interface ProfilePeriod {
  readonly index: number;
  readonly letter: string;
  /** Time of the period's first bar. */
  readonly startTime: EpochMs;
  /** Time of its last bar plus one minute. */
  readonly endTime: EpochMs;
  readonly high: Price;
  readonly low: Price;
  /** Sum of its bars' usable volume. */
  readonly volume: number;
  readonly order: ExtremeOrder;
}

/** A period's volume per row: read-only map semantics over a dense store. */
export interface LevelVolumes {
  readonly size: number;
  get(level: RowIndex | number): number | undefined;
  has(level: RowIndex | number): boolean;
  forEach(fn: (volume: number, level: RowIndex) => void): void;
  entries(): IterableIterator<[RowIndex, number]>;
  [Symbol.iterator](): IterableIterator<[RowIndex, number]>;
}

export interface PeriodVolume {
  readonly letter: string;
  /** Row index -> the period's volume at that row. */
  readonly byTick: LevelVolumes;
  /** The map's volumes in ascending order. */
  readonly sorted: Float64Array;
}

export interface VwapSums {
  readonly pv: number;
  readonly v: number;
}

export interface RawProfile {
  readonly levels: WritableLevel[];
  readonly periods: readonly ProfilePeriod[];
  readonly periodVolumes: readonly PeriodVolume[];
  readonly rangeHigh: Price;
  readonly rangeLow: Price;
  readonly open: Price;
  readonly close: Price;
  readonly vwap: Price;
  readonly vwapSums: VwapSums;
  readonly totalTpo: number;
  readonly totalVolume: number;
  readonly hasSide: boolean;
}

// ---------------------------------------------------------------------------
// Outlier filter

/** Largest range of a bar, and largest step from the last kept bar, in ticks. */
export const OUTLIER_TICK_LIMIT = 10_000;
// Ranges are divided by ticks such as 0.1 that have no exact binary form; without
// the slack a range of exactly 10,000 ticks reads as 10,000.000000000002.
const TICK_SLACK = 1e-9;

/** Whether a bar can be real: finite prices, a range of at most 10,000 ticks, safe tick indices. */
export function isUsableBar(bar: Bar, tickSize: number): boolean {
  const { open, high, low, close } = bar;
  if (!Number.isFinite(high) || !Number.isFinite(low) || !Number.isFinite(open) || !Number.isFinite(close)) return false;
  if (!Number.isFinite(bar.time)) return false;
  if (!((high - low) / tickSize <= OUTLIER_TICK_LIMIT + TICK_SLACK)) return false;
  return Number.isSafeInteger(Math.round(low / tickSize)) && Number.isSafeInteger(Math.round(high / tickSize));
}

/** Distance in ticks from a bar to a reference range; 0 when they overlap. */
export function outlierDistanceTicks(bar: Bar, refLow: number, refHigh: number, tickSize: number): number {
  return Math.max(0, bar.low - refHigh, refLow - bar.high) / tickSize;
}

/**
 * The usable bars sorted by time, without the bars that lie more than 10,000 ticks
 * away from the last kept bar (the first is measured against the median midpoint
 * of the first 30 bars).
 */
export function dropOutlierBars(bars: readonly Bar[], tickSize: number): Bar[] {
  const usable: Bar[] = [];
  let sorted = true;
  let lastTime = -Infinity;
  for (let i = 0; i < bars.length; i++) {
    const bar = bars[i];
    if (!isUsableBar(bar, tickSize)) continue;
    if (bar.time < lastTime) sorted = false;
    lastTime = bar.time;
    usable.push(bar);
  }
  if (usable.length === 0) return usable;
  if (!sorted) usable.sort((a, b) => a.time - b.time); // stable

  const mids: number[] = [];
  for (let i = 0; i < usable.length && i < 30; i++) mids.push((usable[i].high + usable[i].low) / 2);
  mids.sort((a, b) => a - b);
  const half = mids.length >> 1;
  let refLow = mids.length % 2 === 1 ? mids[half] : (mids[half - 1] + mids[half]) / 2;
  let refHigh = refLow;

  const kept: Bar[] = [];
  for (let i = 0; i < usable.length; i++) {
    const bar = usable[i];
    if (!(outlierDistanceTicks(bar, refLow, refHigh, tickSize) <= OUTLIER_TICK_LIMIT + TICK_SLACK)) continue;
    kept.push(bar);
    refLow = bar.low;
    refHigh = bar.high;
  }
  return kept;
}

// ---------------------------------------------------------------------------
// VWAP

export interface VwapContribution {
  readonly pv: number;
  readonly v: number;
  /** Sum of price squared x volume, for the VWAP deviation. */
  readonly pv2: number;
}

/**
 * A bar's share of the VWAP sums: from its minute's volume-at-price rows when
 * given, else at its typical price. Null when the bar's price or volume cannot
 * count.
 */
export function vwapContribution(bar: Bar, tickSize: number, rows?: readonly VapRow[] | null): VwapContribution | null {
  if (rows && rows.length > 0) {
    let pv = 0, v = 0, pv2 = 0;
    for (const row of rows) {
      const price = round8(row.p * tickSize);
      const rv = row.v;
      if (!Number.isFinite(price) || !Number.isFinite(rv) || rv < 0) continue;
      pv += price * rv;
      v += rv;
      pv2 += price * price * rv;
    }
    return { pv, v, pv2 };
  }
  const typical = (bar.high + bar.low + bar.close) / 3;
  const volume = bar.volume;
  if (!Number.isFinite(typical) || !Number.isFinite(volume) || volume < 0) return null;
  return { pv: typical * volume, v: volume, pv2: typical * typical * volume };
}

// ---------------------------------------------------------------------------
// Letters

/**
 * Letter of period n: the n-th character of the alphabet, then two characters
 * (with 48 letters: 48 is "AA", 49 "AB", 96 "BA"). An empty or missing alphabet
 * letters A-Z, a-z.
 */
export function tpoLetterFor(n: number, alphabet?: string): string {
  const chars = typeof alphabet === "string" && alphabet.length > 0 ? alphabet : FALLBACK_TPO_CHARACTERS;
  const L = chars.length;
  if (!(n >= 0)) return chars[0];
  if (n < L) return chars[n];
  // Beyond two characters the same scheme simply continues (three characters and so on).
  return tpoLetterFor(Math.floor(n / L) - 1, chars) + chars[n % L];
}

// ---------------------------------------------------------------------------
// Dense row axis

/** Segments of consecutive rows laid end to end: row base[i] + j sits at dense position off[i] + j. */
class RowAxis {
  constructor(
    readonly bases: Float64Array,
    readonly offsets: Float64Array,
    readonly lengths: Float64Array,
    readonly total: number,
  ) {}

  /** Dense position of a row, or -1 when the row is on no segment. */
  denseOf(level: number): number {
    let lo = 0, hi = this.bases.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const base = this.bases[mid];
      if (level < base) hi = mid - 1;
      else if (level >= base + this.lengths[mid]) lo = mid + 1;
      else return this.offsets[mid] + (level - base);
    }
    return -1;
  }

  levelAt(dense: number): number {
    let lo = 0, hi = this.offsets.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.offsets[mid] <= dense) lo = mid;
      else hi = mid - 1;
    }
    return this.bases[lo] + (dense - this.offsets[lo]);
  }
}

/** A period's volumes: dense positions [from, from + count) of a shared store; NaN marks a row it never touched. */
class DenseLevelVolumes implements LevelVolumes {
  private cachedSize = -1;

  constructor(
    private readonly axis: RowAxis,
    private readonly store: Float64Array,
    private readonly storeStart: number,
    private readonly from: number,
    private readonly count: number,
  ) {}

  private at(level: number): number {
    const d = this.axis.denseOf(level);
    if (d < this.from || d >= this.from + this.count) return NaN;
    return this.store[this.storeStart + d - this.from];
  }

  get size(): number {
    if (this.cachedSize < 0) {
      let n = 0;
      for (let i = 0; i < this.count; i++) if (this.store[this.storeStart + i] === this.store[this.storeStart + i]) n++;
      this.cachedSize = n;
    }
    return this.cachedSize;
  }

  get(level: number): number | undefined {
    const v = this.at(level);
    return v === v ? v : undefined;
  }

  has(level: number): boolean {
    const v = this.at(level);
    return v === v;
  }

  forEach(fn: (volume: number, level: RowIndex) => void): void {
    for (const [level, volume] of this.entries()) fn(volume, level);
  }

  *entries(): IterableIterator<[RowIndex, number]> {
    for (let i = 0; i < this.count; i++) {
      const v = this.store[this.storeStart + i];
      if (v === v) yield [asRowIndex(this.axis.levelAt(this.from + i)), v];
    }
  }

  [Symbol.iterator](): IterableIterator<[RowIndex, number]> {
    return this.entries();
  }

  /** Ascending volumes of the touched rows. */
  sortedVolumes(): Float64Array {
    const out = new Float64Array(this.size);
    let n = 0;
    for (let i = 0; i < this.count; i++) {
      const v = this.store[this.storeStart + i];
      if (v === v) out[n++] = v;
    }
    return out.sort();
  }
}

class LazyPeriodVolume implements PeriodVolume {
  private sortedCache: Float64Array | null = null;

  constructor(readonly letter: string, readonly byTick: DenseLevelVolumes) {}

  get sorted(): Float64Array {
    // Most readers never look at the sorted volumes; sort on first use.
    if (this.sortedCache === null) this.sortedCache = this.byTick.sortedVolumes();
    return this.sortedCache;
  }
}

// ---------------------------------------------------------------------------
// Scratch buffers, reused between builds (grown on demand, never shrunk)

class Scratch {
  f64 = new Map<string, Float64Array>();
  i32 = new Map<string, Int32Array>();
  refs: (readonly VapRow[] | null | undefined)[] = [];
  letters: (string[] | undefined)[] = [];

  float(name: string, n: number, fill?: number): Float64Array {
    let a = this.f64.get(name);
    if (a === undefined || a.length < n) {
      a = new Float64Array(Math.max(n, 1024, a ? a.length * 2 : 0));
      this.f64.set(name, a);
      if (fill !== undefined && fill !== 0) a.fill(fill);
      return a;
    }
    if (fill !== undefined) a.fill(fill, 0, n);
    return a;
  }

  int(name: string, n: number): Int32Array {
    let a = this.i32.get(name);
    if (a === undefined || a.length < n) {
      a = new Int32Array(Math.max(n, 1024, a ? a.length * 2 : 0));
      this.i32.set(name, a);
      return a;
    }
    a.fill(0, 0, n);
    return a;
  }
}

const scratchPool: Scratch[] = [];

const NO_LETTERS: readonly string[] = Object.freeze([]) as readonly string[];

// ---------------------------------------------------------------------------
// buildRawProfile

export function emptyRawProfile(): RawProfile {
  const nan = asPrice(NaN);
  return {
    levels: [],
    periods: [],
    periodVolumes: [],
    rangeHigh: nan,
    rangeLow: nan,
    open: nan,
    close: nan,
    vwap: nan,
    vwapSums: { pv: 0, v: 0 },
    totalTpo: 0,
    totalVolume: 0,
    hasSide: false,
  };
}

function windowOf(config: ProfileConfig): { start: number; end: number } | null {
  const start = config.sessionStartMinuteUtc;
  const end = config.sessionEndMinuteUtc;
  if (typeof start !== "number" || typeof end !== "number" || !Number.isFinite(start) || !Number.isFinite(end)) return null;
  return { start, end };
}

/**
 * Rows, periods and totals of one session. `config` must be complete (defaults
 * laid under it). Bars and volume-at-price rows whose volume is negative or not a
 * finite number add nothing to rows, periods or totals.
 */
export function buildRawProfile(bars: readonly Bar[], config: ProfileConfig): RawProfile {
  const tick = config.tickSize;
  const k = ticksPerLevelOf(config);
  const window = windowOf(config);
  const zone = config.sessionZone;

  let source: readonly Bar[] = bars;
  if (window !== null) {
    const inWindow: Bar[] = [];
    for (let i = 0; i < bars.length; i++) {
      const t = bars[i].time;
      if (inSessionWindow(t, window.start, window.end, zone)) inWindow.push(bars[i]);
    }
    source = inWindow;
  }
  const kept = dropOutlierBars(source, tick);
  const n = kept.length;
  if (n === 0) return emptyRawProfile();

  const scratch = scratchPool.pop() ?? new Scratch();
  try {
    return accumulate(kept, config, tick, k, window, zone, scratch);
  } finally {
    scratch.refs.length = 0;
    scratch.letters.length = 0;
    scratchPool.push(scratch);
  }
}

function accumulate(
  kept: readonly Bar[],
  config: ProfileConfig,
  tick: number,
  k: number,
  window: { start: number; end: number } | null,
  zone: string | undefined,
  scratch: Scratch,
): RawProfile {
  const n = kept.length;
  const periodMs = config.periodMinutes * 60_000;

  // Period clock: anchored at the session's start minute when there is a window.
  const firstTime = kept[0].time;
  let anchor = firstTime;
  if (window !== null) {
    const since = (((minuteOfDay(firstTime, zone) - window.start) % 1440) + 1440) % 1440;
    anchor = Math.floor(firstTime / 60_000) * 60_000 - since * 60_000;
  }

  // Pass 1: rows of every bar, the slot runs, and the rows' extent.
  const lo = scratch.float("lo", n);
  const hi = scratch.float("hi", n);
  const vapRows = scratch.refs;
  const vap = config.vap;
  const slotIds: number[] = [];
  const slotBegin: number[] = [];
  const slotMinLow: number[] = [];
  const slotMaxHigh: number[] = [];
  let currentSlot = NaN;
  for (let i = 0; i < n; i++) {
    const bar = kept[i];
    lo[i] = levelIndexOf(bar.low, tick, k);
    hi[i] = levelIndexOf(bar.high, tick, k);
    vapRows[i] = vap ? vap.at(bar.time) : undefined;
    const slot = Math.floor((bar.time - anchor) / periodMs);
    if (slot !== currentSlot) {
      currentSlot = slot;
      slotIds.push(slot);
      slotBegin.push(i);
      slotMinLow.push(bar.low);
      slotMaxHigh.push(bar.high);
    } else {
      const s = slotIds.length - 1;
      if (bar.low < slotMinLow[s]) slotMinLow[s] = bar.low;
      if (bar.high > slotMaxHigh[s]) slotMaxHigh[s] = bar.high;
    }
  }
  const slotCount = slotIds.length;
  slotBegin.push(n);
  // A period's TPO rows run from its low's row to its high's row; every bar's own
  // rows lie inside them (a bar with its low above its high has none).
  const slotLo: number[] = [];
  const slotHi: number[] = [];
  for (let s = 0; s < slotCount; s++) {
    slotLo.push(levelIndexOf(slotMinLow[s], tick, k));
    slotHi.push(levelIndexOf(slotMaxHigh[s], tick, k));
  }

  // Row axis: the periods' row ranges, plus volume-at-price rows outside their own
  // period's range (rare: a print away from the bar's recorded range).
  const intervals: number[] = [];
  for (let s = 0; s < slotCount; s++) if (slotLo[s] <= slotHi[s]) intervals.push(slotLo[s], slotHi[s]);
  if (vap) {
    for (let s = 0; s < slotCount; s++) {
      for (let i = slotBegin[s]; i < slotBegin[s + 1]; i++) {
        const rows = vapRows[i];
        if (!rows) continue;
        for (let r = 0; r < rows.length; r++) {
          const p = rows[r].p;
          if (!Number.isFinite(p)) continue;
          const level = levelIndexOfTick(p, k);
          if (level < slotLo[s] || level > slotHi[s]) intervals.push(level, level);
        }
      }
    }
  }
  const axis = buildAxis(intervals);
  const total = axis.total;
  const slotShift: number[] = [];
  for (let s = 0; s < slotCount; s++) slotShift.push(axis.denseOf(slotLo[s]) - slotLo[s]);

  // Pass 2: volume, TPOs, periods.
  const vol = scratch.float("vol", total, 0);
  const bvs = scratch.float("bv", total, 0);
  const avs = scratch.float("av", total, 0);
  const tpo = scratch.int("tpo", total);
  const per = scratch.float("per", total, NaN);
  const letterLists = scratch.letters;
  for (let d = 0; d < total; d++) letterLists[d] = undefined;
  const store: number[] = [];
  const alphabet = config.tpoCharacters;
  const firstSlot = slotIds[0];

  let pvSum = 0;
  let vSum = 0;
  let hasSide = false;
  let rangeHigh = -Infinity;
  let rangeLow = Infinity;
  const periods: ProfilePeriod[] = [];
  const periodVolumes: PeriodVolume[] = [];
  const pending: { from: number; count: number; storeStart: number; letter: string }[] = [];

  for (let s = 0; s < slotCount; s++) {
    const begin = slotBegin[s];
    const end = slotBegin[s + 1];
    const shift = slotShift[s];
    const sLo = slotLo[s];
    const sHi = slotHi[s];
    let minD = Infinity;
    let maxD = -Infinity;
    let pHigh = -Infinity;
    let pLow = Infinity;
    let pVolume = 0;
    let pEnd = -Infinity;

    for (let i = begin; i < end; i++) {
      const bar = kept[i];
      const barVolume = usableVolume(bar.volume);
      if (bar.high > pHigh) pHigh = bar.high;
      if (bar.low < pLow) pLow = bar.low;
      pVolume += barVolume;
      if (bar.time + 60_000 > pEnd) pEnd = bar.time + 60_000;

      const rows = vapRows[i];
      if (rows && rows.length > 0) {
        for (let r = 0; r < rows.length; r++) {
          const row = rows[r];
          const p = row.p;
          if (!Number.isFinite(p)) continue;
          const price = round8(p * tick);
          const rv = row.v;
          if (Number.isFinite(price) && Number.isFinite(rv) && rv >= 0) {
            pvSum += price * rv;
            vSum += rv;
          }
          const level = levelIndexOfTick(p, k);
          const d = level >= sLo && level <= sHi ? level + shift : axis.denseOf(level);
          const v = usableVolume(rv);
          const b = usableVolume(row.bv);
          const a = usableVolume(row.av);
          vol[d] += v;
          bvs[d] += b;
          avs[d] += a;
          if (b + a > 0) hasSide = true;
          const prev = per[d];
          per[d] = prev === prev ? prev + v : v;
          if (d < minD) minD = d;
          if (d > maxD) maxD = d;
        }
      } else {
        const typical = (bar.high + bar.low + bar.close) / 3;
        const bv = bar.volume;
        if (Number.isFinite(typical) && Number.isFinite(bv) && bv >= 0) {
          pvSum += typical * bv;
          vSum += bv;
        }
        const l = lo[i];
        const h = hi[i];
        const count = h - l + 1;
        if (count > 0) {
          const share = barVolume / count;
          const dLo = l + shift;
          const dHi = h + shift;
          for (let d = dLo; d <= dHi; d++) {
            vol[d] += share;
            const prev = per[d];
            per[d] = prev === prev ? prev + share : share;
          }
          if (dLo < minD) minD = dLo;
          if (dHi > maxD) maxD = dHi;
        }
      }
    }
    if (pHigh > rangeHigh) rangeHigh = pHigh;
    if (pLow < rangeLow) rangeLow = pLow;

    const letter = tpoLetterFor(slotIds[s] - firstSlot, alphabet);
    const tLo = sLo + shift;
    const tHi = sHi + shift;
    for (let d = tLo; d <= tHi; d++) {
      tpo[d]++;
      const list = letterLists[d];
      if (list === undefined) letterLists[d] = [letter];
      else list.push(letter);
    }

    // The period's own row volumes move to the shared store; its scratch rows go back to NaN.
    let from = 0;
    let count = 0;
    if (maxD >= minD) {
      from = minD;
      count = maxD - minD + 1;
      for (let d = minD; d <= maxD; d++) store.push(per[d]);
      per.fill(NaN, minD, maxD + 1);
    }
    pending.push({ from, count, storeStart: store.length - count, letter });

    periods.push({
      index: s,
      letter,
      startTime: asEpochMs(kept[begin].time),
      endTime: asEpochMs(pEnd),
      high: asPrice(pHigh),
      low: asPrice(pLow),
      volume: pVolume,
      order: extremeOrder(kept, begin, end, scratch),
    });
  }

  const volumeStore = Float64Array.from(store);
  for (const p of pending) {
    periodVolumes.push(new LazyPeriodVolume(p.letter, new DenseLevelVolumes(axis, volumeStore, p.storeStart, p.from, p.count)));
  }

  // Emit every row of the axis: each lies in a period's range (a TPO) or holds a
  // volume-at-price row.
  const levels: WritableLevel[] = [];
  let totalTpo = 0;
  let totalVolume = 0;
  for (let seg = 0; seg < axis.bases.length; seg++) {
    const base = axis.bases[seg];
    const off = axis.offsets[seg];
    const len = axis.lengths[seg];
    for (let j = 0; j < len; j++) {
      const d = off + j;
      const level = asRowIndex(base + j);
      const count = tpo[d];
      const volume = vol[d];
      totalTpo += count;
      totalVolume += volume;
      levels.push({
        price: levelPrice(level, tick, k),
        tickIndex: level,
        tpoCount: count,
        letters: letterLists[d] ?? NO_LETTERS,
        volume,
        bv: bvs[d],
        av: avs[d],
        inValueArea: false,
        node: "normal",
      });
    }
  }

  return {
    levels,
    periods,
    periodVolumes,
    rangeHigh: asPrice(rangeHigh),
    rangeLow: asPrice(rangeLow),
    open: asPrice(kept[0].open),
    close: asPrice(kept[n - 1].close),
    vwap: asPrice(vSum > 0 ? pvSum / vSum : NaN),
    vwapSums: { pv: pvSum, v: vSum },
    totalTpo,
    totalVolume,
    hasSide,
  };
}

/** Merges [lo, hi] row intervals (flat pairs) into the dense axis. */
function buildAxis(flat: number[]): RowAxis {
  const count = flat.length / 2;
  const order: number[] = [];
  for (let i = 0; i < count; i++) order.push(i);
  order.sort((a, b) => flat[2 * a] - flat[2 * b]);
  const bases: number[] = [];
  const lengths: number[] = [];
  let curLo = NaN;
  let curHi = NaN;
  for (const i of order) {
    const l = flat[2 * i];
    const h = flat[2 * i + 1];
    if (curLo === curLo && l <= curHi + 1) {
      if (h > curHi) curHi = h;
      continue;
    }
    if (curLo === curLo) {
      bases.push(curLo);
      lengths.push(curHi - curLo + 1);
    }
    curLo = l;
    curHi = h;
  }
  if (curLo === curLo) {
    bases.push(curLo);
    lengths.push(curHi - curLo + 1);
  }
  const offsets = new Float64Array(bases.length);
  let total = 0;
  for (let i = 0; i < bases.length; i++) {
    offsets[i] = total;
    total += lengths[i];
  }
  return new RowAxis(Float64Array.from(bases), offsets, Float64Array.from(lengths), total);
}

/** The extreme order of the bars kept[begin .. end). */
function extremeOrder(kept: readonly Bar[], begin: number, end: number, scratch: Scratch): ExtremeOrder {
  const len = end - begin;
  const laterLow = scratch.float("laterLow", len + 1);
  const laterHigh = scratch.float("laterHigh", len + 1);
  laterLow[len] = Infinity;
  laterHigh[len] = -Infinity;
  for (let j = len - 1; j >= 0; j--) {
    const bar = kept[begin + j];
    laterLow[j] = Math.min(laterLow[j + 1], bar.low);
    laterHigh[j] = Math.max(laterHigh[j + 1], bar.high);
  }
  const ups: number[] = [];
  const downs: number[] = [];
  let runHigh = -Infinity;
  let runLow = Infinity;
  for (let j = 0; j < len; j++) {
    const bar = kept[begin + j];
    if (bar.high > runHigh) {
      runHigh = bar.high;
      ups.push(bar.high, laterLow[j + 1], j);
    }
    if (bar.low < runLow) {
      runLow = bar.low;
      downs.push(bar.low, laterHigh[j + 1], j);
    }
  }
  return { ups, downs };
}
