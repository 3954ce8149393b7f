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
import { isWindowSelection } from "./sessions";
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
  if (!Number.isFinite(high) || !Number.isFinite(low) || !Number.isFinite(open) || !Number.isFinite(close))
    return false;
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
  const kept = keptBars(bars, tickSize);
  return kept === bars ? bars.slice() : (kept as Bar[]);
}

/** `dropOutlierBars` that answers the given list itself when it keeps every bar in order. */
function keptBars(bars: readonly Bar[], tickSize: number): readonly Bar[] {
  let usable: readonly Bar[] = bars;
  let sorted = true;
  let lastTime = -Infinity;
  for (let i = 0; i < bars.length; i++) {
    const bar = bars[i];
    if (!isUsableBar(bar, tickSize)) {
      const some: Bar[] = bars.slice(0, i);
      for (let j = i + 1; j < bars.length; j++) if (isUsableBar(bars[j], tickSize)) some.push(bars[j]);
      usable = some;
      break;
    }
    if (bar.time < lastTime) sorted = false;
    lastTime = bar.time;
  }
  if (usable.length === 0) return usable;
  if (usable !== bars) {
    sorted = true;
    for (let i = 1; i < usable.length; i++) if (usable[i].time < usable[i - 1].time) sorted = false;
  }
  if (!sorted) usable = usable.slice().sort((a, b) => a.time - b.time); // stable

  const mids: number[] = [];
  for (let i = 0; i < usable.length && i < 30; i++) mids.push((usable[i].high + usable[i].low) / 2);
  mids.sort((a, b) => a - b);
  const half = mids.length >> 1;
  let refLow = mids.length % 2 === 1 ? mids[half] : (mids[half - 1] + mids[half]) / 2;
  let refHigh = refLow;

  let kept: Bar[] | null = null;
  for (let i = 0; i < usable.length; i++) {
    const bar = usable[i];
    if (!(outlierDistanceTicks(bar, refLow, refHigh, tickSize) <= OUTLIER_TICK_LIMIT + TICK_SLACK)) {
      if (kept === null) kept = usable.slice(0, i);
      continue;
    }
    if (kept !== null) kept.push(bar);
    refLow = bar.low;
    refHigh = bar.high;
  }
  return kept ?? usable;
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
    let pv = 0,
      v = 0,
      pv2 = 0;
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
    let lo = 0,
      hi = this.bases.length - 1;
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
    let lo = 0,
      hi = this.offsets.length - 1;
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
    if (!Number.isInteger(level)) return NaN;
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

  constructor(
    readonly letter: string,
    readonly byTick: DenseLevelVolumes,
  ) {}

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
  if (typeof start !== "number" || typeof end !== "number" || !Number.isFinite(start) || !Number.isFinite(end))
    return null;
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
  if (window !== null && !isWindowSelection(bars, window.start, window.end, zone)) {
    source = filterWindow(bars, window.start, window.end, zone);
  }
  const kept = keptBars(source, tick);
  if (kept.length === 0) return emptyRawProfile();

  const scratch = scratchPool.pop() ?? new Scratch();
  try {
    return accumulate(kept, config, tick, k, window, zone, scratch);
  } finally {
    scratch.refs.length = 0;
    scratch.letters.length = 0;
    scratchPool.push(scratch);
  }
}

function filterWindow(bars: readonly Bar[], start: number, end: number, zone: string | undefined): Bar[] {
  const out: Bar[] = [];
  for (let i = 0; i < bars.length; i++) {
    if (inSessionWindow(bars[i].time, start, end, zone)) out.push(bars[i]);
  }
  return out;
}

// The accumulation is split into small functions on purpose: a JavaScript engine
// optimises a small hot loop within a few iterations, while one large function
// runs unoptimised (allocating a heap number per arithmetic step) until its
// compilation finishes, which for a cold chart is most of the first build.

/** Slot runs of the kept bars (bars are in time order, so each slot is one run). */
interface SlotRuns {
  readonly ids: number[];
  /** Bar position where each slot starts; one extra entry holds the bar count. */
  readonly begin: number[];
  readonly minLow: number[];
  readonly maxHigh: number[];
}

function slotRuns(
  kept: readonly Bar[],
  tick: number,
  k: number,
  anchor: number,
  periodMs: number,
  lo: Float64Array,
  hi: Float64Array,
): SlotRuns {
  const ids: number[] = [];
  const begin: number[] = [];
  const minLow: number[] = [];
  const maxHigh: number[] = [];
  let current = NaN;
  let last = -1;
  for (let i = 0; i < kept.length; i++) {
    const bar = kept[i];
    lo[i] = levelIndexOf(bar.low, tick, k);
    hi[i] = levelIndexOf(bar.high, tick, k);
    const slot = Math.floor((bar.time - anchor) / periodMs);
    if (slot !== current) {
      current = slot;
      ids.push(slot);
      begin.push(i);
      minLow.push(bar.low);
      maxHigh.push(bar.high);
      last++;
    } else {
      if (bar.low < minLow[last]) minLow[last] = bar.low;
      if (bar.high > maxHigh[last]) maxHigh[last] = bar.high;
    }
  }
  begin.push(kept.length);
  return { ids, begin, minLow, maxHigh };
}

function fetchVapRows(
  kept: readonly Bar[],
  vap: ProfileConfig["vap"],
  out: (readonly VapRow[] | null | undefined)[],
): boolean {
  if (!vap) return false;
  let any = false;
  for (let i = 0; i < kept.length; i++) {
    const rows = vap.at(kept[i].time);
    out[i] = rows;
    if (rows && rows.length > 0) any = true;
  }
  return any;
}

/** Row intervals (flat pairs): each period's range, plus volume-at-price rows outside their period's range. */
function rowIntervals(
  runs: SlotRuns,
  slotLo: number[],
  slotHi: number[],
  vapRows: (readonly VapRow[] | null | undefined)[] | null,
  k: number,
): number[] {
  const intervals: number[] = [];
  const count = runs.ids.length;
  for (let s = 0; s < count; s++) if (slotLo[s] <= slotHi[s]) intervals.push(slotLo[s], slotHi[s]);
  if (vapRows === null) return intervals;
  for (let s = 0; s < count; s++) {
    for (let i = runs.begin[s]; i < runs.begin[s + 1]; i++) {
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
  return intervals;
}

// Per-slot running figures, kept in a typed array so that updates never allocate.
const P_HIGH = 0,
  P_LOW = 1,
  P_VOLUME = 2,
  P_END = 3,
  MIN_D = 4,
  MAX_D = 5,
  PV = 6,
  V = 7,
  SIDE = 8;

/** Spreads bar volumes over their rows (the slot's bars that have no volume-at-price rows). */
function foldSlotBars(
  kept: readonly Bar[],
  begin: number,
  end: number,
  lo: Float64Array,
  hi: Float64Array,
  shift: number,
  vapRows: (readonly VapRow[] | null | undefined)[] | null,
  vol: Float64Array,
  per: Float64Array,
  acc: Float64Array,
): void {
  for (let i = begin; i < end; i++) {
    const bar = kept[i];
    const barVolume = usableVolume(bar.volume);
    if (bar.high > acc[P_HIGH]) acc[P_HIGH] = bar.high;
    if (bar.low < acc[P_LOW]) acc[P_LOW] = bar.low;
    acc[P_VOLUME] += barVolume;
    if (bar.time + 60_000 > acc[P_END]) acc[P_END] = bar.time + 60_000;
    if (vapRows !== null) {
      const rows = vapRows[i];
      if (rows && rows.length > 0) continue; // taken by addVapRows
    }
    const rawVolume = bar.volume;
    const typical = (bar.high + bar.low + bar.close) / 3;
    if (
      typical === typical &&
      typical !== Infinity &&
      typical !== -Infinity &&
      rawVolume >= 0 &&
      rawVolume < Infinity
    ) {
      acc[PV] += typical * rawVolume;
      acc[V] += rawVolume;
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
      if (dLo < acc[MIN_D]) acc[MIN_D] = dLo;
      if (dHi > acc[MAX_D]) acc[MAX_D] = dHi;
    }
  }
}

/** Adds the slot's volume-at-price rows at their own rows. */
function addVapRows(
  begin: number,
  end: number,
  vapRows: (readonly VapRow[] | null | undefined)[],
  tick: number,
  k: number,
  sLo: number,
  sHi: number,
  shift: number,
  axis: RowAxis,
  vol: Float64Array,
  bvs: Float64Array,
  avs: Float64Array,
  per: Float64Array,
  acc: Float64Array,
): void {
  for (let i = begin; i < end; i++) {
    const rows = vapRows[i];
    if (!rows) continue;
    for (let r = 0; r < rows.length; r++) {
      const row = rows[r];
      const p = row.p;
      if (!Number.isFinite(p)) continue;
      const price = round8(p * tick);
      const rv = row.v;
      if (Number.isFinite(price) && Number.isFinite(rv) && rv >= 0) {
        acc[PV] += price * rv;
        acc[V] += rv;
      }
      const level = levelIndexOfTick(p, k);
      const d = level >= sLo && level <= sHi ? level + shift : axis.denseOf(level);
      const v = usableVolume(rv);
      const b = usableVolume(row.bv);
      const a = usableVolume(row.av);
      vol[d] += v;
      bvs[d] += b;
      avs[d] += a;
      if (b + a > 0) acc[SIDE] = 1;
      const prev = per[d];
      per[d] = prev === prev ? prev + v : v;
      if (d < acc[MIN_D]) acc[MIN_D] = d;
      if (d > acc[MAX_D]) acc[MAX_D] = d;
    }
  }
}

function addTpos(
  tpo: Int32Array,
  letterLists: (string[] | undefined)[],
  from: number,
  to: number,
  letter: string,
): void {
  for (let d = from; d <= to; d++) {
    tpo[d]++;
    const list = letterLists[d];
    if (list === undefined) letterLists[d] = [letter];
    else list.push(letter);
  }
}

/** Moves per[from .. to] into the store and resets it to NaN; answers where it starts in the store. */
function moveToStore(per: Float64Array, from: number, to: number, store: number[]): number {
  const at = store.length;
  for (let d = from; d <= to; d++) store.push(per[d]);
  per.fill(NaN, from, to + 1);
  return at;
}

function emitLevels(
  axis: RowAxis,
  tpo: Int32Array,
  vol: Float64Array,
  bvs: Float64Array,
  avs: Float64Array,
  letterLists: (string[] | undefined)[],
  tick: number,
  k: number,
): { levels: WritableLevel[]; totalTpo: number; totalVolume: number } {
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
  return { levels, totalTpo, totalVolume };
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

  const lo = scratch.float("lo", n);
  const hi = scratch.float("hi", n);
  const runs = slotRuns(kept, tick, k, anchor, periodMs, lo, hi);
  const vapRows = fetchVapRows(kept, config.vap, scratch.refs) ? scratch.refs : null;
  const slotCount = runs.ids.length;

  // A period's TPO rows run from its low's row to its high's row; every bar's own
  // rows lie inside them (a bar with its low above its high has none).
  const slotLo: number[] = [];
  const slotHi: number[] = [];
  for (let s = 0; s < slotCount; s++) {
    slotLo.push(levelIndexOf(runs.minLow[s], tick, k));
    slotHi.push(levelIndexOf(runs.maxHigh[s], tick, k));
  }
  const axis = buildAxis(rowIntervals(runs, slotLo, slotHi, vapRows, k));
  const total = axis.total;

  const vol = scratch.float("vol", total, 0);
  const bvs = scratch.float("bv", total, 0);
  const avs = scratch.float("av", total, 0);
  const tpo = scratch.int("tpo", total);
  const per = scratch.float("per", total, NaN);
  const acc = scratch.float("acc", 9, 0);
  const letterLists = scratch.letters;
  for (let d = 0; d < total; d++) letterLists.push(undefined);
  const store: number[] = [];
  const alphabet = config.tpoCharacters;
  const firstSlot = runs.ids[0];

  let rangeHigh = -Infinity;
  let rangeLow = Infinity;
  const periods: ProfilePeriod[] = [];
  const spans: number[] = []; // per period: store start, first dense row, row count

  for (let s = 0; s < slotCount; s++) {
    const begin = runs.begin[s];
    const end = runs.begin[s + 1];
    const sLo = slotLo[s];
    const sHi = slotHi[s];
    const shift = sLo <= sHi ? axis.denseOf(sLo) - sLo : 0;
    acc[P_HIGH] = -Infinity;
    acc[P_LOW] = Infinity;
    acc[P_VOLUME] = 0;
    acc[P_END] = -Infinity;
    acc[MIN_D] = Infinity;
    acc[MAX_D] = -Infinity;

    foldSlotBars(kept, begin, end, lo, hi, shift, vapRows, vol, per, acc);
    if (vapRows !== null) addVapRows(begin, end, vapRows, tick, k, sLo, sHi, shift, axis, vol, bvs, avs, per, acc);

    const pHigh = acc[P_HIGH];
    const pLow = acc[P_LOW];
    if (pHigh > rangeHigh) rangeHigh = pHigh;
    if (pLow < rangeLow) rangeLow = pLow;

    const letter = tpoLetterFor(runs.ids[s] - firstSlot, alphabet);
    if (sLo <= sHi) addTpos(tpo, letterLists, sLo + shift, sHi + shift, letter);

    // The period's own row volumes move to the shared store; its scratch rows go back to NaN.
    const minD = acc[MIN_D];
    const maxD = acc[MAX_D];
    if (maxD >= minD) spans.push(moveToStore(per, minD, maxD, store), minD, maxD - minD + 1);
    else spans.push(store.length, 0, 0);

    periods.push({
      index: s,
      letter,
      startTime: asEpochMs(kept[begin].time),
      endTime: asEpochMs(acc[P_END]),
      high: asPrice(pHigh),
      low: asPrice(pLow),
      volume: acc[P_VOLUME],
      order: extremeOrder(kept, begin, end, scratch),
    });
  }

  const volumeStore = Float64Array.from(store);
  const periodVolumes: PeriodVolume[] = [];
  for (let s = 0; s < slotCount; s++) {
    const byTick = new DenseLevelVolumes(axis, volumeStore, spans[3 * s], spans[3 * s + 1], spans[3 * s + 2]);
    periodVolumes.push(new LazyPeriodVolume(periods[s].letter, byTick));
  }

  // Every row of the axis lies in a period's range (a TPO) or holds a volume-at-price row.
  const { levels, totalTpo, totalVolume } = emitLevels(axis, tpo, vol, bvs, avs, letterLists, tick, k);
  const pvSum = acc[PV];
  const vSum = acc[V];
  const hasSide = acc[SIDE] === 1;
  acc[PV] = 0;
  acc[V] = 0;
  acc[SIDE] = 0;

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
