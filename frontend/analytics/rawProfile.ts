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

import {
  BarColumns,
  loadKeptBars,
  MAX_SAFE,
  medianMidpoint,
  midScratch,
  OUTLIER_LIMIT,
  OUTLIER_TICK_LIMIT,
  outlierDistance,
  REFERENCE_BARS,
  usableFields,
  type BarWindow,
} from "./barColumns";
import { inSessionWindow, minuteOfDay } from "./exchangeTime";
import { isWindowSelection, windowRuns } from "./sessions";
import {
  FALLBACK_TPO_CHARACTERS,
  levelIndexOf,
  levelIndexOfTick,
  levelPrice,
  ticksPerLevelOf,
  type ProfileConfig,
  type VapSource,
} from "./profileConfig";
import { usableVolume, type Bar, type VapRow } from "./types";
import { asEpochMs, asPrice, asRowIndex, round8, type EpochMs, type Price, type RowIndex } from "./profileUnits";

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

export { OUTLIER_TICK_LIMIT };

/** Whether a bar can be real: finite prices, a range of at most 10,000 ticks, safe tick indices. */
export function isUsableBar(bar: Bar, tickSize: number): boolean {
  return usableFields(bar.time, bar.open, bar.high, bar.low, bar.close, tickSize);
}

/** Distance in ticks from a bar to a reference range; 0 when they overlap. */
export function outlierDistanceTicks(bar: Bar, refLow: number, refHigh: number, tickSize: number): number {
  return outlierDistance(bar.low, bar.high, refLow, refHigh, tickSize);
}

/**
 * The usable bars sorted by time, without the bars that lie more than 10,000 ticks
 * away from the last kept bar (the first is measured against the median midpoint
 * of the first 30 bars).
 */
export function dropOutlierBars(bars: readonly Bar[], tickSize: number): Bar[] {
  const scratch = scratchPool.pop() ?? new Scratch();
  try {
    const cols = scratch.bars;
    loadKeptBars(bars, tickSize, null, cols);
    const kept: Bar[] = [];
    for (let i = 0; i < cols.count; i++) kept.push(bars[cols.source[i]]);
    return kept;
  } finally {
    scratchPool.push(scratch);
  }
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

/**
 * Segments of consecutive rows laid end to end: row base[i] + j sits at dense
 * position off[i] + j. The segments are one list of (base, offset, length)
 * triples, and a built profile keeps them at the end of its own numbers: every
 * profile keeps its axis, and each typed array costs the engine three objects
 * and a buffer of its own.
 */
class RowAxis {
  constructor(
    /** base, offset and length of segment i at at + 3i, at + 3i + 1 and at + 3i + 2. */
    readonly segments: Float64Array,
    readonly at: number,
    readonly count: number,
    readonly total: number,
  ) {}

  /** First row of segment `seg`. */
  segmentBase(seg: number): number {
    return this.segments[this.at + 3 * seg];
  }

  /** Dense position of segment `seg`'s first row. */
  segmentOffset(seg: number): number {
    return this.segments[this.at + 3 * seg + 1];
  }

  /** Rows on segment `seg`. */
  segmentLength(seg: number): number {
    return this.segments[this.at + 3 * seg + 2];
  }

  /** Dense position of a row, or -1 when the row is on no segment. */
  denseOf(level: number): number {
    const segs = this.segments;
    const at = this.at;
    let lo = 0,
      hi = this.count - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const base = segs[at + 3 * mid];
      if (level < base) hi = mid - 1;
      else if (level >= base + segs[at + 3 * mid + 2]) lo = mid + 1;
      else return segs[at + 3 * mid + 1] + (level - base);
    }
    return -1;
  }

  levelAt(dense: number): number {
    const segs = this.segments;
    const at = this.at;
    let lo = 0,
      hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (segs[at + 3 * mid + 1] <= dense) lo = mid;
      else hi = mid - 1;
    }
    return segs[at + 3 * lo] + (dense - segs[at + 3 * lo + 1]);
  }
}

/** The axis of no row. */
const NO_AXIS = new RowAxis(new Float64Array(0), 0, 0, 0);

/**
 * A period's volumes: dense positions [from, from + count) of a shared store; NaN
 * marks a row it never touched. One object serves as the period's record and as
 * its row map (`byTick` is the object itself): a chart of 400 days holds tens of
 * thousands of them, and every object the build allocates is copied by the
 * collector once or twice before it settles.
 */
class DensePeriodVolume implements PeriodVolume, LevelVolumes {
  // Declared, not initialised in the class body: fields are set in the
  // constructor only, in one order, so that every instance shares one shape.
  declare readonly letter: string;
  declare private readonly axis: RowAxis;
  declare private readonly store: Float64Array;
  declare private readonly storeStart: number;
  declare private readonly from: number;
  declare private readonly count: number;
  declare private cachedSize: number;
  declare private sortedCache: Float64Array | null;

  constructor(letter: string, axis: RowAxis, store: Float64Array, storeStart: number, from: number, count: number) {
    this.letter = letter;
    this.axis = axis;
    this.store = store;
    this.storeStart = storeStart;
    this.from = from;
    this.count = count;
    this.cachedSize = -1;
    this.sortedCache = null;
  }

  get byTick(): LevelVolumes {
    return this;
  }

  get sorted(): Float64Array {
    // Most readers never look at the sorted volumes; sort on first use.
    if (this.sortedCache === null) this.sortedCache = this.sortedVolumes();
    return this.sortedCache;
  }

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
  private sortedVolumes(): Float64Array {
    const out = new Float64Array(this.size);
    let n = 0;
    for (let i = 0; i < this.count; i++) {
      const v = this.store[this.storeStart + i];
      if (v === v) out[n++] = v;
    }
    return out.sort();
  }
}

// ---------------------------------------------------------------------------
// Scratch buffers, reused between builds (grown on demand, never shrunk)

/** The minute volume-at-price rows of the kept bars, as columns. */
class VapColumns {
  /** Per kept bar: 1 when its minute has rows at all (its own volume is then not spread). */
  hasRows = new Uint8Array(0);
  /** Per kept bar: its first row; one more entry ends the last bar's rows. */
  first = new Int32Array(0);
  /** Per row (rows with a finite `p` only): tick index, row index, v (NaN when it cannot count), bv, av. */
  tick = new Float64Array(0);
  level = new Float64Array(0);
  volume = new Float64Array(0);
  buyer = new Float64Array(0);
  seller = new Float64Array(0);

  reserveBars(n: number): void {
    if (this.hasRows.length >= n + 1) return;
    const size = Math.max(n + 1, 2 * this.hasRows.length, 1024);
    this.hasRows = new Uint8Array(size);
    this.first = new Int32Array(size);
  }

  /** Room for n rows, keeping the first `keep`. */
  reserveRows(n: number, keep: number): void {
    if (this.tick.length >= n) return;
    const size = Math.max(n, 2 * this.tick.length, 4096);
    const grow = (a: Float64Array) => {
      const b = new Float64Array(size);
      b.set(a.subarray(0, keep));
      return b;
    };
    this.tick = grow(this.tick);
    this.level = grow(this.level);
    this.volume = grow(this.volume);
    this.buyer = grow(this.buyer);
    this.seller = grow(this.seller);
  }
}

/** Row indices, dense positions and period numbers of a build. */
type Indices = Int32Array | Float64Array;

/** Magnitude below which a row index, a dense position and a shift between them all fit 32 bits. */
const NARROW_LIMIT = 2 ** 30;

/**
 * Whether the kept bars' row indices, dense positions and period numbers fit
 * 32-bit integers: every tick (outliers included) and the periods since the
 * anchor below 2^30 in magnitude.
 */
function narrowIndices(cols: BarColumns, anchor: number, periodMs: number): boolean {
  return (
    cols.lowestTick > -NARROW_LIMIT &&
    cols.highestTick < NARROW_LIMIT &&
    (cols.time[cols.count - 1] - anchor) / periodMs < NARROW_LIMIT
  );
}

/** Where a build lays out its periods' rows (see `layOutPeriods`). */
interface PeriodLayout {
  /** Each period's lowest and highest row. */
  slotLo: Indices;
  slotHi: Indices;
  /** The dense axis over every period's rows (and volume-at-price rows). */
  axis: RowAxis;
  /** Each period's shift from row to dense position, and its dense range. */
  shifts: Indices;
  dLo: Indices;
  dHi: Indices;
}

class Scratch {
  readonly bars = new BarColumns();
  readonly vap = new VapColumns();
  readonly layout: PeriodLayout = {
    slotLo: NO_INDICES,
    slotHi: NO_INDICES,
    axis: NO_AXIS,
    shifts: NO_INDICES,
    dLo: NO_INDICES,
    dHi: NO_INDICES,
  };
  private readonly f64 = new Map<string, Float64Array>();
  private readonly i32 = new Map<string, Int32Array>();
  private readonly lists = new Map<string, number[]>();

  /** A buffer of at least n numbers; with `fill`, its first n set to it. */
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

  /** A buffer of at least n integers, the first n zero. */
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

  /**
   * A buffer of at least n whole numbers (contents undefined): 32-bit integers
   * when `narrow`, which the engine reads without boxing them while the code is
   * still unoptimised, else fractions.
   */
  indices(name: string, n: number, narrow: boolean): Indices {
    if (!narrow) return this.float(name, n);
    let a = this.i32.get(name);
    if (a === undefined || a.length < n) {
      a = new Int32Array(Math.max(n, 1024, a ? a.length * 2 : 0));
      this.i32.set(name, a);
    }
    return a;
  }

  /** The buffer `name` grown to at least n numbers, its first `keep` kept. */
  grow(name: string, n: number, keep: number): Float64Array {
    const old = this.float(name, 0);
    if (old.length >= n) return old;
    const grown = new Float64Array(Math.max(n, 2 * old.length));
    grown.set(old.subarray(0, keep));
    this.f64.set(name, grown);
    return grown;
  }
}

const scratchPool: Scratch[] = [];

/**
 * The periods' rows of a build, in the scratch's layout: each period's TPO rows
 * run from its low's row to its high's row, and every bar's own rows lie inside
 * them (a bar with its low above its high has none).
 */
function layOutPeriods(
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

// A profile's numbers are a view on a block shared with the profiles built after
// it: a typed array with memory of its own costs microseconds to make (the memory,
// its bookkeeping), several times a view on a block, and a chart makes thousands
// of profiles. A block's memory is freed with the last profile that uses it; the
// numbers of a profile larger than a quarter of a block get memory of their own.
// Blocks are only ever appended to, so a view starts out zero like a new array.
const BLOCK_BYTES = 64 * 1024;
let block = new ArrayBuffer(0);
let blockUsed = 0;

function profileNumbers(n: number): Float64Array {
  const bytes = 8 * n;
  if (bytes > BLOCK_BYTES / 4) return new Float64Array(n);
  if (blockUsed + bytes > block.byteLength) {
    block = new ArrayBuffer(BLOCK_BYTES);
    blockUsed = 0;
  }
  const view = new Float64Array(block, blockUsed, n);
  blockUsed += bytes;
  return view;
}

const NO_LETTERS: readonly string[] = Object.freeze([]) as readonly string[];
const NO_STORE = new Float64Array(0);
const NO_INDICES = new Int32Array(0);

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

function windowOf(config: ProfileConfig): BarWindow | null {
  const start = config.sessionStartMinuteUtc;
  const end = config.sessionEndMinuteUtc;
  if (typeof start !== "number" || typeof end !== "number" || !Number.isFinite(start) || !Number.isFinite(end))
    return null;
  return { start, end, zone: config.sessionZone };
}

/**
 * Rows, periods and totals of one session. `config` must be complete (defaults
 * laid under it). Bars and volume-at-price rows whose volume is negative or not a
 * finite number add nothing to rows, periods or totals.
 */
export function buildRawProfile(bars: readonly Bar[], config: ProfileConfig): RawProfile {
  const cols = buildProfileColumns(bars, config);
  if (cols === null) return emptyRawProfile();
  const orders = periodOrders(cols);
  return {
    levels: levelRecords(cols, -1, -1, null),
    periods: periodRecords(cols, (s) => orders[s]),
    periodVolumes: periodVolumeRecords(cols),
    ...cols.takeTotals(),
  };
}

/**
 * `buildRawProfile` as columns; null when no bar is kept. Without `details` the
 * periods' extreme orders and row volumes are left out (`details` false on the
 * columns): everything else, rows and every figure included, is the same.
 */
export function buildProfileColumns(
  bars: readonly Bar[],
  config: ProfileConfig,
  details = true,
): ProfileColumns | null {
  const tick = config.tickSize;
  const k = ticksPerLevelOf(config);
  return withKeptBars(
    bars,
    config,
    (scratch, window) => accumulate(bars, config, tick, k, window, scratch, details),
    details || config.vap !== undefined
      ? null
      : (scratch, window, filter, runs) => foldedColumns(bars, config, tick, k, window, filter, runs, scratch),
  );
}

/**
 * Every period's extreme order, as `buildRawProfile` answers them, from the bars
 * alone (no rows or volumes); null when no bar is kept.
 */
export function buildPeriodOrders(bars: readonly Bar[], config: ProfileConfig): ExtremeOrder[] | null {
  return withKeptBars(bars, config, (scratch, window) => {
    const cols = scratch.bars;
    const n = cols.count;
    const begin = scratch.int("begin", n + 1);
    const anchor = periodAnchor(cols.time[0], window);
    const periodMs = config.periodMinutes * 60_000;
    const narrow = narrowIndices(cols, anchor, periodMs);
    const slotCount = slotRuns(
      cols,
      ticksPerLevelOf(config),
      anchor,
      periodMs,
      scratch.indices("lo", n, narrow),
      scratch.indices("hi", n, narrow),
      scratch.indices("ids", n, narrow),
      begin,
      scratch.float("minLow", n),
      scratch.float("maxHigh", n),
    );
    const { ups, downs, counts } = orderPass(cols, slotCount, begin, scratch, true);
    return cutOrders(ups, 0, downs, 0, counts, slotCount);
  });
}

/**
 * The extreme orders of the kept bars' periods in the scratch's buffers (see
 * `extremeOrders`); without `walk`, none (every count 0).
 */
function orderPass(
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
 * Loads the bars a profile keeps into a scratch and hands it over; null when no
 * bar is kept. `sorted`, when given, is tried first with the window's runs (or
 * the per-bar filter): it answers what `use` would, or undefined to leave the
 * bars to `use`.
 */
function withKeptBars<T>(
  bars: readonly Bar[],
  config: ProfileConfig,
  use: (scratch: Scratch, window: BarWindow | null) => T,
  sorted:
    | ((
        scratch: Scratch,
        window: BarWindow | null,
        filter: BarWindow | null,
        runs: number[] | null,
      ) => T | null | undefined)
    | null = null,
): T | null {
  const window = windowOf(config);
  // A window selection already holds only bars inside the window; in a sorted day
  // session the window's bars are found by binary search.
  const filter = window !== null && !isWindowSelection(bars, window.start, window.end, window.zone) ? window : null;
  const runs = filter === null ? null : windowRuns(bars, filter.start, filter.end, filter.zone);
  const scratch = scratchPool.pop() ?? new Scratch();
  try {
    if (sorted !== null) {
      const built = sorted(scratch, window, runs === null ? filter : null, runs);
      if (built !== undefined) return built;
    }
    loadKeptBars(bars, config.tickSize, runs === null ? filter : null, scratch.bars, runs);
    if (scratch.bars.count === 0) return null;
    return use(scratch, window);
  } finally {
    scratchPool.push(scratch);
  }
}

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
function foldedColumns(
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
      // The usable test of `readBars`, written out for the same reason.
      const h = bar.high;
      const l = bar.low;
      const o = bar.open;
      const c = bar.close;
      if (typeof h !== "number" || typeof l !== "number" || typeof o !== "number" || typeof c !== "number") continue;
      if (typeof t !== "number" || !(t > -Infinity && t < Infinity && h > -Infinity && h < Infinity)) continue;
      if (!(l > -Infinity && l < Infinity && o > -Infinity && o < Infinity && c > -Infinity && c < Infinity)) continue;
      if (!((h - l) / tick <= OUTLIER_LIMIT)) continue;
      const lt = Math.round(l / tick);
      const ht = Math.round(h / tick);
      if (!(lt <= MAX_SAFE && lt >= -MAX_SAFE && ht <= MAX_SAFE && ht >= -MAX_SAFE)) continue;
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

// The build is a sequence of passes, each one small function with one loop over
// all kept bars (or all periods, or all rows). A JavaScript engine optimises a
// long loop while it runs, and compiles a small function quickly; a large
// function, or one called per period, runs unoptimised for much of a cold
// chart's first build.

/** Row index of every kept bar's low and high, and the runs of bars per period slot. */
function slotRuns(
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

/** Reads the minute rows of every kept bar once; answers whether any minute had rows. */
function gatherVapRows(cols: BarColumns, vap: VapSource, k: number, out: VapColumns): boolean {
  const n = cols.count;
  out.reserveBars(n);
  let any = false;
  let r = 0;
  for (let i = 0; i < n; i++) {
    out.first[i] = r;
    const rows = vap.at(cols.time[i]);
    if (!rows || rows.length === 0) {
      out.hasRows[i] = 0;
      continue;
    }
    out.hasRows[i] = 1;
    any = true;
    out.reserveRows(r + rows.length, r);
    r = gatherMinute(rows, k, out, r);
  }
  out.first[n] = r;
  return any;
}

function gatherMinute(rows: readonly VapRow[], k: number, out: VapColumns, r: number): number {
  for (let j = 0; j < rows.length; j++) {
    const row = rows[j];
    const p = row.p;
    if (!Number.isFinite(p)) continue;
    const v = row.v;
    out.tick[r] = p;
    out.level[r] = levelIndexOfTick(p, k);
    out.volume[r] = Number.isFinite(v) && v >= 0 ? v : NaN;
    out.buyer[r] = usableVolume(row.bv);
    out.seller[r] = usableVolume(row.av);
    r++;
  }
  return r;
}

/** Row intervals (flat pairs): each period's range, plus volume-at-price rows outside their period's range. */
function rowIntervals(
  slotCount: number,
  begin: Int32Array,
  slotLo: Indices,
  slotHi: Indices,
  vap: VapColumns | null,
): number[] {
  const intervals: number[] = [];
  for (let s = 0; s < slotCount; s++) if (slotLo[s] <= slotHi[s]) intervals.push(slotLo[s], slotHi[s]);
  if (vap === null) return intervals;
  const level = vap.level;
  for (let s = 0; s < slotCount; s++) {
    const from = vap.first[begin[s]];
    const to = vap.first[begin[s + 1]];
    const sLo = slotLo[s];
    const sHi = slotHi[s];
    for (let r = from; r < to; r++) {
      const l = level[r];
      if (l < sLo || l > sHi) intervals.push(l, l);
    }
  }
  return intervals;
}

/** Per-period figures and buffers of the fold, all indexed by period position. */
interface Fold {
  readonly high: Float64Array;
  readonly low: Float64Array;
  readonly volume: Float64Array;
  /** Time of the period's first bar. */
  readonly start: Float64Array;
  readonly end: Float64Array;
  /** Per period: where its row volumes start in the store, its first dense row, its row count. */
  readonly spans: Float64Array;
  /** pv, v and (1 when buyer/seller volume was seen) side, over all periods. */
  readonly sums: Float64Array;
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

// ---------------------------------------------------------------------------
// The built rows and periods, as columns

/** Per period in `ProfileColumns.data`, from the period block's start: */
const P_START = 0; // time of its first bar
const P_END = 1; // time of its last bar plus one minute
const P_HIGH = 2;
const P_LOW = 3;
const P_VOLUME = 4;
// Its TPO range on the dense axis is not stored: its low's and high's rows on the
// axis answer it (see `rowCoverage`).
const P_STORE = 5; // where its row volumes start in the store
const P_FROM = 6; // its first dense row with a volume
const P_ROWS = 7; // its row volumes' length
const P_UPS = 8; // its extreme order's ups and downs lengths
const P_DOWNS = 9;
/** Numbers per period with details; without them, only those before `P_STORE` (the rest would be 0). */
const PERIOD_FIELDS = 10;

/** Where the period block starts: after the row volumes, and the buyer and seller volumes with `sides`. */
function periodBlockAt(total: number, sides: boolean): number {
  return (sides ? 3 : 1) * total;
}

/** Numbers per period (see `PERIOD_FIELDS`). */
function periodStride(details: boolean): number {
  return details ? PERIOD_FIELDS : P_STORE;
}

/** A session's figures besides its rows and periods. */
export type ProfileTotals = Omit<RawProfile, "levels" | "periods" | "periodVolumes">;

/**
 * One session's rows and periods as numbers, from which the row and period
 * records are made when they are first read. A chart builds the profiles of
 * every day it holds but draws the rows of the few on screen: the records of
 * the others (four objects per row, about ten per period) would only be copied
 * about by the collector.
 *
 * `data` holds, each block `total` long, the rows' volumes and, with volume at
 * price, buyer and seller volumes (without, they are 0 and not stored); then
 * `periodFields` numbers per period; then the extreme orders' ups of every
 * period, then their downs; then the row axis's segments. A row's TPO count is
 * not stored: the periods whose range covers the row answer it (see
 * `rowCoverage`).
 */
export class ProfileColumns {
  constructor(
    readonly axis: RowAxis,
    /** Rows. */
    readonly total: number,
    /** Periods. */
    readonly slots: number,
    readonly data: Float64Array,
    /** Every period's row volumes, laid end to end. */
    readonly store: Float64Array,
    readonly letterOf: readonly string[],
    readonly tick: number,
    readonly k: number,
    /** Where the ups and the downs start in `data`. */
    readonly upsAt: number,
    readonly downsAt: number,
    readonly largestTpo: number,
    /** False when built without the periods' extreme orders and row volumes. */
    readonly details: boolean,
    totals: ProfileTotals,
    /** Whether the buyer and seller blocks are stored. */
    readonly sides: boolean,
  ) {
    this.#totals = totals;
  }

  #totals: ProfileTotals | null;

  /**
   * The rows' TPO counts as the build counted them, in its scratch: for the
   * profile made from these columns to read once, right after the build (the
   * next build overwrites them). Null once taken.
   */
  buildTpo: Float64Array | null = null;

  /**
   * The session's totals, handed over once: the profile made from these columns
   * keeps them in fields of its own, and the columns let them go.
   */
  takeTotals(): ProfileTotals {
    const totals = this.#totals;
    if (totals === null) throw new Error("the totals of these profile columns were already taken");
    this.#totals = null;
    return totals;
  }

  /** Numbers per period: `PERIOD_FIELDS` with details, else those before `P_STORE`. */
  get periodFields(): number {
    return periodStride(this.details);
  }

  get volumeAt(): number {
    return 0;
  }

  get periodAt(): number {
    return periodBlockAt(this.total, this.sides);
  }

  /** Row index of every row, in row order. */
  rowIndices(out: Float64Array): Float64Array {
    const axis = this.axis;
    for (let seg = 0; seg < axis.count; seg++) {
      const base = axis.segmentBase(seg);
      const off = axis.segmentOffset(seg);
      const len = axis.segmentLength(seg);
      for (let j = 0; j < len; j++) out[off + j] = base + j;
    }
    return out;
  }

  /** Time of the first period's first bar. */
  get firstStart(): number {
    return this.data[this.periodAt + P_START];
  }

  /** End of the last period. */
  get lastEnd(): number {
    return this.data[this.periodAt + (this.slots - 1) * this.periodFields + P_END];
  }

  periodHigh(s: number): number {
    return this.data[this.periodAt + s * this.periodFields + P_HIGH];
  }

  periodLow(s: number): number {
    return this.data[this.periodAt + s * this.periodFields + P_LOW];
  }
}

// Scratch of `rowCoverage` and `tpoLetters` (grown on demand): a typed array of
// its own per profile would cost a buffer outside the heap each time records are
// made.
let letterEdges = new Uint8Array(1024);
let letterFill = new Int32Array(1024);
let coverLo = new Float64Array(1024);
let coverHi = new Float64Array(1024);
let coverCounts = new Float64Array(1024);

/**
 * Each row's TPO count to out[0 .. total): how many periods s have a dense range
 * dLo[s] .. dHi[s] (none when dLo[s] > dHi[s]) covering the row. out needs room
 * for total + 1 numbers.
 */
function countCoverage(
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
 * Each period's TPO range on the dense axis, to coverLo[s] and coverHi[s], and
 * each row's TPO count to coverCounts. A period's range runs from its low's row
 * to its high's row (the axis holds every row between), as the build laid it
 * out; 0 and -1 when it has no row.
 */
function rowCoverage(cols: ProfileColumns): void {
  const { total, slots, data, tick, k, axis } = cols;
  if (coverLo.length < slots) {
    coverLo = new Float64Array(Math.max(slots, 2 * coverLo.length));
    coverHi = new Float64Array(coverLo.length);
  }
  if (coverCounts.length < total + 1) coverCounts = new Float64Array(Math.max(total + 1, 2 * coverCounts.length));
  const at = cols.periodAt;
  const stride = cols.periodFields;
  for (let s = 0; s < slots; s++) {
    const lo = levelIndexOf(data[at + s * stride + P_LOW], tick, k);
    const hi = levelIndexOf(data[at + s * stride + P_HIGH], tick, k);
    const rows = lo <= hi;
    const dLo = rows ? axis.denseOf(lo) : 0;
    coverLo[s] = dLo;
    coverHi[s] = rows ? dLo + (hi - lo) : -1;
  }
  countCoverage(slots, coverLo, coverHi, total, coverCounts);
}

/**
 * Every row's letters in period order, in lists of their final length, from each
 * period's dense range lo[s] .. hi[s] and each row's TPO count (as `rowCoverage`
 * lays them out). A row covered by the same periods as the row below it shares
 * that row's list (the lists are read-only): the set of periods only changes at a
 * row where some period's range starts, or just above one where a range ends, and
 * a third to a half of the rows of a chart are not such a row.
 */
function tpoLetters(
  cols: ProfileColumns,
  lo: Float64Array,
  hi: Float64Array,
  counts: Float64Array,
): (readonly string[])[] {
  const { total, slots, letterOf } = cols;
  if (letterEdges.length < total + 1) {
    letterEdges = new Uint8Array(Math.max(total + 1, 2 * letterEdges.length));
    letterFill = new Int32Array(letterEdges.length);
  }
  const edge = letterEdges.fill(0, 0, total + 1);
  const fill = letterFill.fill(0, 0, total);
  for (let s = 0; s < slots; s++) {
    const from = lo[s];
    const to = hi[s];
    if (from > to) continue;
    edge[from] = 1;
    edge[to + 1] = 1;
  }
  const lists: string[][] = [];
  for (let d = 0; d < total; d++) {
    const count = counts[d];
    if (d > 0 && edge[d] === 0) lists.push(lists[d - 1]);
    else lists.push(count > 0 ? new Array<string>(count) : (NO_LETTERS as string[]));
  }
  for (let s = 0; s < slots; s++) {
    const letter = letterOf[s];
    const to = hi[s];
    for (let d = lo[s]; d <= to; d++) if (d === 0 || edge[d] === 1) lists[d][fill[d]++] = letter;
  }
  return lists;
}

/**
 * The row records. Rows valPos .. vahPos are in the value area; `nodes` gives
 * each row's volume node (null: all "normal").
 */
export function levelRecords(
  cols: ProfileColumns,
  valPos: number,
  vahPos: number,
  nodes: Uint8Array | null,
): WritableLevel[] {
  const { axis, data, total, tick, k, sides } = cols;
  rowCoverage(cols);
  const counts = coverCounts;
  const letterLists = tpoLetters(cols, coverLo, coverHi, counts);
  const levels: WritableLevel[] = [];
  for (let seg = 0; seg < axis.count; seg++) {
    const base = axis.segmentBase(seg);
    const off = axis.segmentOffset(seg);
    const len = axis.segmentLength(seg);
    for (let j = 0; j < len; j++) {
      const d = off + j;
      const level = asRowIndex(smallInteger(base + j));
      levels.push({
        price: levelPrice(level, tick, k),
        tickIndex: level,
        tpoCount: smallInteger(counts[d]),
        letters: letterLists[d],
        volume: smallInteger(data[d]),
        bv: sides ? smallInteger(data[total + d]) : 0,
        av: sides ? smallInteger(data[2 * total + d]) : 0,
        inValueArea: d >= valPos && d <= vahPos,
        node: nodes === null ? "normal" : VOLUME_NODES[nodes[d]],
      });
    }
  }
  return levels;
}

/** Volume node codes, as `levelRecords` reads them. */
export const VOLUME_NODES: readonly VolumeNode[] = ["normal", "hvn", "lvn"];

/** The period records; `orderOf` gives each period's extreme order. */
export function periodRecords(cols: ProfileColumns, orderOf: (period: number) => ExtremeOrder): ProfilePeriod[] {
  const { data, slots, letterOf } = cols;
  const at = cols.periodAt;
  const stride = cols.periodFields;
  const periods: ProfilePeriod[] = [];
  for (let s = 0; s < slots; s++) {
    const p = at + s * stride;
    periods.push({
      index: s,
      letter: letterOf[s],
      startTime: asEpochMs(data[p + P_START]),
      endTime: asEpochMs(data[p + P_END]),
      high: asPrice(data[p + P_HIGH]),
      low: asPrice(data[p + P_LOW]),
      volume: smallInteger(data[p + P_VOLUME]),
      order: orderOf(s),
    });
  }
  return periods;
}

/** Every period's extreme order, from columns built with details. */
export function periodOrders(cols: ProfileColumns): ExtremeOrder[] {
  const { data, slots } = cols;
  if (!cols.details) throw new Error("extreme orders need columns built with details");
  const counts = new Int32Array(2 * slots);
  for (let s = 0; s < slots; s++) {
    const p = cols.periodAt + s * PERIOD_FIELDS;
    counts[2 * s] = data[p + P_UPS];
    counts[2 * s + 1] = data[p + P_DOWNS];
  }
  return cutOrders(data, cols.upsAt, data, cols.downsAt, counts, slots);
}

/**
 * Per period its ups from ups[upsAt ..] and its downs from downs[downsAt ..], in
 * period order; counts[2s] and counts[2s + 1] are period s's two lengths.
 */
function cutOrders(
  ups: Float64Array,
  upsAt: number,
  downs: Float64Array,
  downsAt: number,
  counts: Int32Array,
  slots: number,
): ExtremeOrder[] {
  let upTotal = 0;
  let downTotal = 0;
  for (let s = 0; s < slots; s++) {
    upTotal += counts[2 * s];
    downTotal += counts[2 * s + 1];
  }
  // The orders are cut with `slice` from a plain list of fractions, which copies
  // into a list of exactly its length in one step (a list grown by `push` keeps
  // room for more: tens of thousands of periods, two lists each).
  const values = orderList(upTotal + downTotal);
  for (let i = 0; i < upTotal; i++) values[i] = ups[upsAt + i];
  for (let i = 0; i < downTotal; i++) values[upTotal + i] = downs[downsAt + i];
  const orders: ExtremeOrder[] = [];
  let u = 0;
  let w = upTotal;
  for (let s = 0; s < slots; s++) {
    const upCount = counts[2 * s];
    const downCount = counts[2 * s + 1];
    orders.push({ ups: values.slice(u, u + upCount), downs: values.slice(w, w + downCount) });
    u += upCount;
    w += downCount;
  }
  return orders;
}

let orderScratch: number[] = new Array<number>(1024).fill(0.5);

/** A plain list of fractions of at least n entries (contents undefined). */
function orderList(n: number): number[] {
  if (orderScratch.length < n) orderScratch = new Array<number>(Math.max(n, 2 * orderScratch.length)).fill(0.5);
  return orderScratch;
}

/** Every period's row volumes over the store (of columns built with details). */
export function periodVolumeRecords(cols: ProfileColumns): PeriodVolume[] {
  const { data, slots, letterOf, axis, store } = cols;
  if (!cols.details) throw new Error("period volumes need columns built with details");
  const at = cols.periodAt;
  const out: PeriodVolume[] = [];
  for (let s = 0; s < slots; s++) {
    const p = at + s * PERIOD_FIELDS;
    out.push(
      new DensePeriodVolume(
        letterOf[s],
        axis,
        store,
        smallInteger(data[p + P_STORE]),
        smallInteger(data[p + P_FROM]),
        smallInteger(data[p + P_ROWS]),
      ),
    );
  }
  return out;
}

/**
 * The same number, as a small integer where it is one. A number read from a
 * typed array is a fraction to the engine even when it is whole, and a record's
 * fraction field holds its value in a box of its own: one more object per field
 * for the collector to copy. Negative zero stays itself.
 */
function smallInteger(x: number): number {
  const i = x | 0;
  return i === x && (i !== 0 || 1 / x > 0) ? i : x;
}

/** Period clock: anchored at the session's start minute when there is a window, else at the first bar. */
function periodAnchor(firstTime: number, window: BarWindow | null): number {
  if (window === null) return firstTime;
  const since = (((minuteOfDay(firstTime, window.zone) - window.start) % 1440) + 1440) % 1440;
  return Math.floor(firstTime / 60_000) * 60_000 - since * 60_000;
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

/** Letters start at the first slot that holds a bar; a slot without bars uses up its letter. */
function periodLetters(slotCount: number, ids: Indices, alphabet: string): readonly string[] {
  if (slotCount <= SHARED_LETTERS_LIMIT && ids[slotCount - 1] - ids[0] === slotCount - 1)
    return firstLetters(slotCount, alphabet);
  const letters: string[] = [];
  for (let s = 0; s < slotCount; s++) letters.push(tpoLetterFor(ids[s] - ids[0], alphabet));
  return letters;
}

// Periods without a gap are lettered from the alphabet's start: their letter lists
// are shared (frozen), one per alphabet and count, instead of one per profile.
const SHARED_LETTERS_LIMIT = 1024;
const sharedLetters = new Map<string, (readonly string[])[]>();

function firstLetters(count: number, alphabet: string): readonly string[] {
  let byCount = sharedLetters.get(alphabet);
  if (byCount === undefined) {
    if (sharedLetters.size >= 8) sharedLetters.clear();
    byCount = [];
    sharedLetters.set(alphabet, byCount);
  }
  let letters = byCount[count];
  if (letters === undefined) {
    const made: string[] = [];
    for (let s = 0; s < count; s++) made.push(tpoLetterFor(s, alphabet));
    letters = byCount[count] = Object.freeze(made);
  }
  return letters;
}

/** The highest (sign 1) or lowest (sign -1) of the first n values. */
function extreme(values: Float64Array, n: number, sign: 1 | -1): number {
  let best = -sign * Infinity;
  for (let s = 0; s < n; s++) if (sign * values[s] > sign * best) best = values[s];
  return best;
}

function accumulate(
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
 * The profile's columns from its rows' sums and its periods' folds: the row and
 * period blocks, the extreme orders, the letters and the session's totals.
 * Without volume at price (`sides` false) no row has buyer or seller volume, and
 * without details no period has row volumes or an extreme order: those numbers
 * are 0 and left out.
 */
function finishColumns(
  config: ProfileConfig,
  tick: number,
  k: number,
  axis: RowAxis,
  slotCount: number,
  ids: Indices,
  dLo: Indices,
  dHi: Indices,
  vol: Float64Array,
  bvs: Float64Array,
  avs: Float64Array,
  sides: boolean,
  fold: Fold,
  store: Float64Array,
  ups: Float64Array,
  downs: Float64Array,
  counts: Int32Array,
  details: boolean,
  open: number,
  close: number,
  scratch: Scratch,
): ProfileColumns {
  const total = axis.total;
  const upCount = details ? sumEvery(counts, 0, slotCount) : 0;
  const downCount = details ? sumEvery(counts, 1, slotCount) : 0;
  // Every row of the axis lies in a period's range (a TPO) or holds a volume-at-price row.
  const periodAt = periodBlockAt(total, sides);
  const stride = periodStride(details);
  const upsAt = periodAt + stride * slotCount;
  const axisAt = upsAt + upCount + downCount;
  const data = profileNumbers(axisAt + 3 * axis.count);
  const rowSums = scratch.float("rowSums", 3);
  const tpo = scratch.float("tpo", total + 1);
  rowColumns(data, tpo, total, slotCount, dLo, dHi, vol, bvs, avs, sides, rowSums);
  periodColumns(data, periodAt, stride, slotCount, fold, counts);
  copyInto(data, upsAt, ups, 0, upCount);
  copyInto(data, upsAt + upCount, downs, 0, downCount);
  copyInto(data, axisAt, axis.segments, axis.at, 3 * axis.count);
  const totalTpo = rowSums[0];
  const totalVolume = rowSums[1];
  const largestTpo = rowSums[2];

  const pv = fold.sums[0];
  const v = fold.sums[1];
  const columns = new ProfileColumns(
    new RowAxis(data, axisAt, axis.count, total),
    total,
    slotCount,
    data,
    store,
    periodLetters(slotCount, ids, config.tpoCharacters),
    tick,
    k,
    upsAt,
    upsAt + upCount,
    largestTpo,
    details,
    {
      rangeHigh: asPrice(extreme(fold.high, slotCount, 1)),
      rangeLow: asPrice(extreme(fold.low, slotCount, -1)),
      open: asPrice(open),
      close: asPrice(close),
      vwap: asPrice(v > 0 ? pv / v : NaN),
      vwapSums: { pv, v },
      totalTpo,
      totalVolume,
      hasSide: fold.sums[2] === 1,
    },
    sides,
  );
  columns.buildTpo = tpo;
  return columns;
}

/**
 * The row blocks of `data`: volumes and, with `sides`, buyer and seller volumes;
 * each row's TPO count (one per period covering the row) to `tpo`, which is not
 * stored. `sums` gets the TPO and volume totals and the largest TPO count.
 */
function rowColumns(
  data: Float64Array,
  tpo: Float64Array,
  total: number,
  slotCount: number,
  dLo: Indices,
  dHi: Indices,
  vol: Float64Array,
  bvs: Float64Array,
  avs: Float64Array,
  sides: boolean,
  sums: Float64Array,
): void {
  countCoverage(slotCount, dLo, dHi, total, tpo);
  let totalTpo = 0;
  let totalVolume = 0;
  let largestTpo = 0;
  for (let d = 0; d < total; d++) {
    const c = tpo[d];
    totalTpo += c;
    totalVolume += vol[d];
    if (c > largestTpo) largestTpo = c;
  }
  copyInto(data, 0, vol, 0, total);
  if (sides) {
    copyInto(data, total, bvs, 0, total);
    copyInto(data, 2 * total, avs, 0, total);
  }
  sums[0] = totalTpo;
  sums[1] = totalVolume;
  sums[2] = largestTpo;
}

/**
 * source[from .. from + n) to target[at ..]. A loop rather than `set` of a `subarray`: the
 * view is an object per call, several per profile.
 */
function copyInto(target: Float64Array, at: number, source: Float64Array, from: number, n: number): void {
  for (let i = 0; i < n; i++) target[at + i] = source[from + i];
}

/** values[from] + values[from + 2] + ... (n of them). */
function sumEvery(values: Int32Array, from: number, n: number): number {
  let sum = 0;
  for (let i = 0; i < n; i++) sum += values[from + 2 * i];
  return sum;
}

/** The period block of `data`, from `at`, `stride` numbers per period (see `ProfileColumns.periodFields`). */
function periodColumns(
  data: Float64Array,
  at: number,
  stride: number,
  slotCount: number,
  fold: Fold,
  counts: Int32Array,
): void {
  const spans = fold.spans;
  for (let s = 0; s < slotCount; s++) {
    const p = at + s * stride;
    data[p + P_START] = fold.start[s];
    data[p + P_END] = fold.end[s];
    data[p + P_HIGH] = fold.high[s];
    data[p + P_LOW] = fold.low[s];
    data[p + P_VOLUME] = fold.volume[s];
    if (stride === P_STORE) continue;
    data[p + P_STORE] = spans[3 * s];
    data[p + P_FROM] = spans[3 * s + 1];
    data[p + P_ROWS] = spans[3 * s + 2];
    data[p + P_UPS] = counts[2 * s];
    data[p + P_DOWNS] = counts[2 * s + 1];
  }
}

/** Widest span of rows that `coveredAxis` lays out on a map of rows. */
const COVER_LIMIT = 1 << 16;

/**
 * The dense axis from a map of the rows between the lowest and the highest: every
 * period's range and every volume-at-price row marked, then the runs of marked
 * rows read off (the same runs `buildAxis` merges, with no list or sort). Null
 * when the rows span more than `COVER_LIMIT` (outliers kept apart by a gap).
 */
function coveredAxis(
  slotCount: number,
  slotLo: Indices,
  slotHi: Indices,
  vap: VapColumns | null,
  barCount: number,
  scratch: Scratch,
): RowAxis | null {
  let min = Infinity;
  let max = -Infinity;
  for (let s = 0; s < slotCount; s++) {
    if (slotLo[s] > slotHi[s]) continue;
    if (slotLo[s] < min) min = slotLo[s];
    if (slotHi[s] > max) max = slotHi[s];
  }
  const rowsFrom = vap === null ? 0 : vap.first[0];
  const rowsTo = vap === null ? 0 : vap.first[barCount];
  const level = vap === null ? null : vap.level;
  for (let r = rowsFrom; r < rowsTo; r++) {
    if (level![r] < min) min = level![r];
    if (level![r] > max) max = level![r];
  }
  if (!(max >= min)) return NO_AXIS;
  const span = max - min + 1;
  if (span > COVER_LIMIT) return null;
  const cover = scratch.int("cover", span);
  for (let s = 0; s < slotCount; s++) if (slotLo[s] <= slotHi[s]) cover.fill(1, slotLo[s] - min, slotHi[s] - min + 1);
  for (let r = rowsFrom; r < rowsTo; r++) cover[level![r] - min] = 1;
  let runs = 0;
  for (let i = 0; i < span; i++) if (cover[i] === 1 && (i === 0 || cover[i - 1] === 0)) runs++;
  // The build's axis is scratch: the profile's columns keep a copy of it.
  const segments = scratch.float("segments", 3 * runs);
  let seg = 0;
  let total = 0;
  for (let i = 0; i < span;) {
    if (cover[i] === 0) {
      i++;
      continue;
    }
    let j = i;
    while (j < span && cover[j] === 1) j++;
    segments[3 * seg] = min + i;
    segments[3 * seg + 1] = total;
    segments[3 * seg + 2] = j - i;
    total += j - i;
    seg++;
    i = j;
  }
  return new RowAxis(segments, 0, runs, total);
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
  const segments = new Float64Array(3 * bases.length);
  let total = 0;
  for (let i = 0; i < bases.length; i++) {
    segments[3 * i] = bases[i];
    segments[3 * i + 1] = total;
    segments[3 * i + 2] = lengths[i];
    total += lengths[i];
  }
  return new RowAxis(segments, 0, bases.length, total);
}
