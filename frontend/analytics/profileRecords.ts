// The row and period records of a profile, made from its columns when they are
// first read: a chart builds the profiles of every day it holds but draws the
// rows of the few on screen.

import {
  P_DOWNS,
  P_END,
  P_FROM,
  P_HIGH,
  P_LOW,
  P_ROWS,
  P_START,
  P_STORE,
  P_UPS,
  P_VOLUME,
  PERIOD_FIELDS,
  type ProfileColumns,
} from "./profileColumns";
import { levelIndexOf, levelPrice } from "./profileConfig";
import { tpoLetters } from "./profileLetters";
import { countCoverage } from "./profilePeriods";
import type { RowAxis } from "./rowAxis";
import { asEpochMs, asPrice, asRowIndex, type EpochMs, type Price, type RowIndex } from "./profileUnits";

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

// Scratch of `levelRecords` (grown on demand): a typed array of its own per
// profile would cost a buffer outside the heap each time records are made.
let coverLo = new Float64Array(1024);
let coverHi = new Float64Array(1024);
let coverCounts = new Float64Array(1024);

/**
 * Each period's TPO range on the dense axis, to lo[s] and hi[s], and each row's
 * TPO count to counts (room for total + 1). A period's range runs from its low's
 * row to its high's row (the axis holds every row between), as the build laid it
 * out; 0 and -1 when it has no row.
 */
function rowCoverage(cols: ProfileColumns, lo: Float64Array, hi: Float64Array, counts: Float64Array): void {
  const { total, slots, data, tick, k, axis } = cols;
  const at = cols.periodAt;
  const stride = cols.periodFields;
  for (let s = 0; s < slots; s++) {
    const low = levelIndexOf(data[at + s * stride + P_LOW], tick, k);
    const high = levelIndexOf(data[at + s * stride + P_HIGH], tick, k);
    const rows = low <= high;
    const dLo = rows ? axis.denseOf(low) : 0;
    lo[s] = dLo;
    hi[s] = rows ? dLo + (high - low) : -1;
  }
  countCoverage(slots, lo, hi, total, counts);
}

/**
 * A profile's rows by position, in the order of its row records (row 0 the
 * lowest): the figures a reader of many days takes from each, which a built
 * profile answers from its numbers without making its row records.
 */
export interface ProfileRows {
  readonly count: number;
  price(row: number): Price;
  /** Number of periods whose range covers the row. */
  tpoCount(row: number): number;
  volume(row: number): number;
  /** How many letters the row holds. */
  letterCount(row: number): number;
  /** The row's i-th letter in period order (i < `letterCount(row)`). */
  letter(row: number, i: number): string;
}

/**
 * `ProfileRows` over a built profile's numbers: the figures its row records
 * would hold. The TPO counts and the periods' ranges are laid out on the first
 * read of either.
 */
export class ColumnRows implements ProfileRows {
  readonly count: number;
  readonly #cols: ProfileColumns;
  /** Each row's TPO count, then each period's first and last dense row (see `rowCoverage`). */
  #cover: Float64Array | null = null;

  constructor(cols: ProfileColumns) {
    this.#cols = cols;
    this.count = cols.total;
  }

  price(row: number): Price {
    const cols = this.#cols;
    return levelPrice(asRowIndex(cols.axis.levelAt(row)), cols.tick, cols.k);
  }

  tpoCount(row: number): number {
    return this.#coverage()[row];
  }

  volume(row: number): number {
    const cols = this.#cols;
    return cols.data[cols.volumeAt + row];
  }

  letterCount(row: number): number {
    return this.#coverage()[row];
  }

  letter(row: number, i: number): string {
    const cover = this.#coverage();
    const cols = this.#cols;
    const lo = cols.total + 1;
    const hi = lo + cols.slots;
    let left = i;
    for (let s = 0; s < cols.slots; s++) {
      if (cover[lo + s] <= row && row <= cover[hi + s] && left-- === 0) return cols.letterOf[s];
    }
    return "";
  }

  #coverage(): Float64Array {
    if (this.#cover === null) {
      const { total, slots } = this.#cols;
      // One array for the three: the counts, then the periods' lows, then their highs.
      const cover = new Float64Array(total + 1 + 2 * slots);
      rowCoverage(this.#cols, cover.subarray(total + 1, total + 1 + slots), cover.subarray(total + 1 + slots), cover);
      this.#cover = cover;
    }
    return this.#cover;
  }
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
  const { axis, data, total, slots, tick, k, sides } = cols;
  if (coverLo.length < slots) {
    coverLo = new Float64Array(Math.max(slots, 2 * coverLo.length));
    coverHi = new Float64Array(coverLo.length);
  }
  if (coverCounts.length < total + 1) coverCounts = new Float64Array(Math.max(total + 1, 2 * coverCounts.length));
  rowCoverage(cols, coverLo, coverHi, coverCounts);
  const counts = coverCounts;
  const letterLists = tpoLetters(total, slots, cols.letterOf, coverLo, coverHi, counts);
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

/**
 * A profile's periods by position, in time order: the figures a reader of many
 * days takes from each, which a built profile answers from its numbers without
 * making its period records.
 */
export interface ProfilePeriods {
  readonly count: number;
  high(period: number): Price;
  low(period: number): Price;
  startTime(period: number): EpochMs;
  endTime(period: number): EpochMs;
  letter(period: number): string;
  order(period: number): ExtremeOrder;
}

/** `ProfilePeriods` over a built profile's numbers; `orderOf` gives each period's extreme order, as to `periodRecords`. */
export class ColumnPeriods implements ProfilePeriods {
  readonly count: number;
  readonly #cols: ProfileColumns;
  readonly #orderOf: (period: number) => ExtremeOrder;

  constructor(cols: ProfileColumns, orderOf: (period: number) => ExtremeOrder) {
    this.#cols = cols;
    this.#orderOf = orderOf;
    this.count = cols.slots;
  }

  #field(period: number, field: number): number {
    const cols = this.#cols;
    return cols.data[cols.periodAt + period * cols.periodFields + field];
  }

  high(period: number): Price {
    return asPrice(this.#field(period, P_HIGH));
  }

  low(period: number): Price {
    return asPrice(this.#field(period, P_LOW));
  }

  startTime(period: number): EpochMs {
    return asEpochMs(this.#field(period, P_START));
  }

  endTime(period: number): EpochMs {
    return asEpochMs(this.#field(period, P_END));
  }

  letter(period: number): string {
    return this.#cols.letterOf[period];
  }

  order(period: number): ExtremeOrder {
    return this.#orderOf(period);
  }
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
export function cutOrders(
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
