// A built profile's rows and periods as numbers: their layout in one typed
// array, how the build writes them from its sums and folds, and the class the
// row and period records are read from (`profileRecords.ts`).

import type { ProfileConfig } from "./profileConfig";
import { periodLetters } from "./profileLetters";
import { countCoverage } from "./profilePeriods";
import type { Scratch } from "./profileScratch";
import { RowAxis, type Indices } from "./rowAxis";
import { asPrice, type Price } from "./profileUnits";

export interface VwapSums {
  readonly pv: number;
  readonly v: number;
}

/** A session's figures besides its rows and periods. */
export interface ProfileTotals {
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

/** Per period in `ProfileColumns.data`, from the period block's start: */
export const P_START = 0; // time of its first bar
export const P_END = 1; // time of its last bar plus one minute
export const P_HIGH = 2;
export const P_LOW = 3;
export const P_VOLUME = 4;
// Its TPO range on the dense axis is not stored: its low's and high's rows on the
// axis answer it (see `rowCoverage` in `profileRecords.ts`).
export const P_STORE = 5; // where its row volumes start in the store
export const P_FROM = 6; // its first dense row with a volume
export const P_ROWS = 7; // its row volumes' length
export const P_UPS = 8; // its extreme order's ups and downs lengths
export const P_DOWNS = 9;
/** Numbers per period with details; without them, only those before `P_STORE` (the rest would be 0). */
export const PERIOD_FIELDS = 10;

/** Where the period block starts: after the row volumes, and the buyer and seller volumes with `sides`. */
function periodBlockAt(total: number, sides: boolean): number {
  return (sides ? 3 : 1) * total;
}

/** Numbers per period (see `PERIOD_FIELDS`). */
function periodStride(details: boolean): number {
  return details ? PERIOD_FIELDS : P_STORE;
}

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
 * `rowCoverage` in `profileRecords.ts`).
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

/** Per-period figures and buffers of the fold, all indexed by period position. */
export interface Fold {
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

/** The highest (sign 1) or lowest (sign -1) of the first n values. */
function extreme(values: Float64Array, n: number, sign: 1 | -1): number {
  let best = -sign * Infinity;
  for (let s = 0; s < n; s++) if (sign * values[s] > sign * best) best = values[s];
  return best;
}

/**
 * The profile's columns from its rows' sums and its periods' folds: the row and
 * period blocks, the extreme orders, the letters and the session's totals.
 * Without volume at price (`sides` false) no row has buyer or seller volume, and
 * without details no period has row volumes or an extreme order: those numbers
 * are 0 and left out.
 */
export function finishColumns(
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
