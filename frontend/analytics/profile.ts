// The profile builder: value area, points of control, volume nodes and the
// initial balance on top of the raw rows and periods, memoised per bar list.

import {
  effectiveConfigField,
  levelPrice,
  resolveProfileConfig,
  PROFILE_CONFIG_FIELDS,
  type ProfileConfig,
  type ProfileConfigInput,
} from "./profileConfig";
import {
  buildPeriodOrders,
  buildProfileColumns,
  ColumnPeriods,
  ColumnRows,
  emptyRawProfile,
  levelRecords,
  periodOrders,
  periodRecords,
  periodVolumeRecords,
  VOLUME_NODES,
  windowLeavesOut,
  windowOf,
  type ExtremeOrder,
  type ProfileColumns,
  type ProfileLevel,
  type ProfilePeriod,
  type ProfilePeriods,
  type ProfileRows,
  type PeriodVolume,
  type VwapSums,
  type WritableLevel,
} from "./rawProfile";
import type { BarWindow } from "./barColumns";
import type { Bar } from "./types";
import { asEpochMs, asPrice, asRowIndex, PRICE_EPSILON, type EpochMs, type Price } from "./profileUnits";

/**
 * A built profile. Immutable once built: memoised profiles are shared between
 * every chart and read that asks for the same session, so no caller may change one.
 * A profile without levels is how every consumer recognises a session without data.
 */
export interface Profile {
  /** Ascending price; `inValueArea` and `node` filled in. */
  readonly levels: readonly ProfileLevel[];
  /** In time order (empty for composites). */
  readonly periods: readonly ProfilePeriod[];
  /** One per period (absent on composites). */
  readonly periodVolumes?: readonly PeriodVolume[];
  /** Point of control by the config's value-area metric (the value area's centre row). */
  readonly poc: Price;
  readonly vah: Price;
  readonly val: Price;
  /** Point of control by TPO count. */
  readonly tpoc: Price;
  /** Point of control by volume. */
  readonly vpoc: Price;
  readonly rangeHigh: Price;
  readonly rangeLow: Price;
  readonly open: Price;
  readonly close: Price;
  /** Volume-weighted average price, or not-a-number. */
  readonly vwap: Price;
  readonly vwapSums: VwapSums;
  readonly ibHigh: Price;
  readonly ibLow: Price;
  readonly totalTpo: number;
  readonly totalVolume: number;
  /** Buyer/seller volume is present (absent on composites). */
  readonly hasSide?: boolean;
  readonly valueAreaTpo: number;
  readonly valueAreaVolume: number;
  /** The complete config used (defaults laid under the caller's). */
  readonly config: ProfileConfig;
  /** Display name of the session set. */
  readonly label?: string;
}

export type ProfileMetric = "tpo" | "volume";

export type { ProfilePeriods, ProfileRows } from "./rawProfile";

export interface ValueAreaResult {
  /** Row positions; -1 when there are no rows. */
  readonly pocPos: number;
  readonly vahPos: number;
  readonly valPos: number;
  /** Prices; not-a-number when there are no rows. */
  readonly poc: Price;
  readonly vah: Price;
  readonly val: Price;
}

export const volumeNodeDefaults = Object.freeze({
  smoothingRadius: 1,
  comparisonWindow: 2,
  hvnFactor: 1.25,
  lvnFactor: 0.6,
});

type MetricRow = Pick<ProfileLevel, "tickIndex" | "tpoCount" | "volume">;

function metricOf(row: MetricRow, volume: boolean): number {
  return volume ? row.volume : row.tpoCount;
}

/**
 * Position of the row with the largest metric; among equals the one nearest the
 * middle of the rows' range of level indices, then the lower one. -1 for no rows.
 */
export function pocIndex(rows: readonly MetricRow[], metric: ProfileMetric | string): number {
  const { ticks, values } = metricColumns(rows, metric === "volume");
  return pocOf(ticks, values, 0, rows.length);
}

/** The rows' level indices and metric, as columns. */
function metricColumns(rows: readonly MetricRow[], volume: boolean): { ticks: Float64Array; values: Float64Array } {
  const n = rows.length;
  const ticks = new Float64Array(n);
  const values = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    ticks[i] = rows[i].tickIndex;
    values[i] = metricOf(rows[i], volume);
  }
  return { ticks, values };
}

/** `pocIndex` over n rows: row i's level index is ticks[i], its metric values[at + i]. */
function pocOf(ticks: ArrayLike<number>, values: ArrayLike<number>, at: number, n: number): number {
  if (n === 0) return -1;
  // Twice the middle keeps the distance comparison in integers.
  const middle2 = ticks[0] + ticks[n - 1];
  let best = 0;
  let bestMetric = values[at];
  let bestDist = Math.abs(2 * ticks[0] - middle2);
  for (let i = 1; i < n; i++) {
    const m = values[at + i];
    if (m < bestMetric) continue;
    const dist = Math.abs(2 * ticks[i] - middle2);
    if (m > bestMetric || dist < bestDist) {
      best = i;
      bestMetric = m;
      bestDist = dist;
    }
  }
  return best;
}

/** values[from] + values[from + 1] + ... + values[to - 1], added in that order. */
function sumRange(values: Float64Array, from: number, to: number): number {
  let sum = 0;
  for (let i = from; i < to; i++) sum += values[i];
  return sum;
}

/**
 * Grows the value area from the POC row until `percent` of the metric is captured:
 * "pair" expansion compares and adds two rows per step, any other one row; equal
 * sums go up, and a step always adds its whole group. Rows in ascending price.
 */
export function computeValueArea(
  rows: readonly (MetricRow & Pick<ProfileLevel, "price">)[],
  percent: number,
  metric: ProfileMetric | string,
  expansion: string,
): ValueAreaResult {
  const n = rows.length;
  if (n === 0) {
    const nan = asPrice(NaN);
    return { pocPos: -1, vahPos: -1, valPos: -1, poc: nan, vah: nan, val: nan };
  }
  const { ticks, values } = metricColumns(rows, metric === "volume");
  const { poc, low, high } = valueAreaOf(ticks, values, 0, n, percent, expansion);
  return {
    pocPos: poc,
    vahPos: high,
    valPos: low,
    poc: rows[poc].price,
    vah: rows[high].price,
    val: rows[low].price,
  };
}

export interface ValueAreaSpan {
  readonly poc: number;
  readonly low: number;
  readonly high: number;
}

/**
 * `computeValueArea`'s row positions over rows given as columns: row i's level
 * index is ticks[i] and its metric values[i], for the first n rows (n > 0). For a
 * caller that keeps its rows in typed arrays of its own between calls.
 */
export function valueAreaOfColumns(
  ticks: ArrayLike<number>,
  values: ArrayLike<number>,
  n: number,
  percent: number,
  expansion: string,
): ValueAreaSpan {
  return valueAreaOf(ticks, values, 0, n, percent, expansion);
}

/** `computeValueArea`'s row positions over n rows (as `pocOf` reads them; n > 0). */
function valueAreaOf(
  ticks: ArrayLike<number>,
  values: ArrayLike<number>,
  at: number,
  n: number,
  percent: number,
  expansion: string,
): ValueAreaSpan {
  let total = 0;
  for (let i = 0; i < n; i++) total += values[at + i];
  const target = total * percent;
  const poc = pocOf(ticks, values, at, n);
  let low = poc;
  let high = poc;
  let captured = values[at + poc];
  const step = expansion === "pair" ? 2 : 1;
  const last = n - 1;
  // Rows remain above or below while (last - high) + low > 0 (low >= 0, high <=
  // last): one compare, where `high < last || low > 0` reaches its second only
  // once the area touches the top row, which the first profiles seldom do.
  while (captured < target && last - high + low > 0) {
    let above = 0;
    let below = 0;
    for (let j = 1; j <= step; j++) {
      if (high + j <= last) above += values[at + high + j];
      if (low - j >= 0) below += values[at + low - j];
    }
    if (high < last && (low === 0 || above >= below)) {
      for (let j = 0; j < step && high < last; j++) captured += values[at + ++high];
    } else if (low > 0) {
      for (let j = 0; j < step && low > 0; j++) captured += values[at + --low];
    }
  }
  return { poc, low, high };
}

/**
 * Marks high- and low-volume nodes: a row whose smoothed volume (mean of itself
 * and its neighbours) is a local maximum within two rows each side and at least
 * 1.25 x the mean row volume is "hvn"; a local minimum at most 0.6 x the mean is
 * "lvn". Plateaus mark every member. Answers the same rows.
 */
export function markVolumeNodes<T extends { volume: number; node: ProfileLevel["node"] }>(rows: T[]): T[] {
  const n = rows.length;
  const volumes = new Float64Array(n);
  for (let i = 0; i < n; i++) volumes[i] = rows[i].volume;
  const codes = new Uint8Array(n);
  if (!volumeNodeCodes(volumes, 0, n, codes)) return rows;
  for (let i = 0; i < n; i++) rows[i].node = VOLUME_NODES[codes[i]];
  return rows;
}

/**
 * `markVolumeNodes` over the volumes values[at .. at + n): each row's code (an
 * index into `VOLUME_NODES`) to out. False, and nothing written, when the rows
 * hold no volume.
 */
function volumeNodeCodes(values: ArrayLike<number>, at: number, n: number, out: Uint8Array): boolean {
  if (n === 0) return false;
  let total = 0;
  for (let i = 0; i < n; i++) total += values[at + i];
  const mean = total / n;
  if (!(mean > 0)) return false;
  const { smoothingRadius: radius, comparisonWindow: win, hvnFactor, lvnFactor } = volumeNodeDefaults;
  if (smoothScratch.length < n) smoothScratch = new Float64Array(Math.max(n, 2 * smoothScratch.length));
  const smooth = smoothScratch;
  for (let i = 0; i < n; i++) {
    let sum = 0;
    let count = 0;
    for (let j = Math.max(0, i - radius); j <= Math.min(n - 1, i + radius); j++) {
      sum += values[at + j];
      count++;
    }
    smooth[i] = sum / count;
  }
  const hvn = mean * hvnFactor;
  const lvn = mean * lvnFactor;
  for (let i = 0; i < n; i++) {
    const v = smooth[i];
    let isMax = true;
    let isMin = true;
    for (let j = Math.max(0, i - win); j <= Math.min(n - 1, i + win); j++) {
      if (j === i) continue;
      if (smooth[j] > v) isMax = false;
      if (smooth[j] < v) isMin = false;
    }
    out[i] = isMax && v >= hvn ? HVN : isMin && v <= lvn ? LVN : NORMAL;
  }
  return true;
}

/** Smoothed volumes of `volumeNodeCodes` (grown on demand; only the first n are read). */
let smoothScratch = new Float64Array(1024);

const NORMAL = 0;
const HVN = 1;
const LVN = 2;

/** Highest high and lowest low of the first max(1, count) periods; not-a-number without periods. */
export function initialBalanceOf(
  periods: readonly Pick<ProfilePeriod, "high" | "low">[],
  count: number,
): { high: Price; low: Price } {
  if (periods.length === 0) return { high: asPrice(NaN), low: asPrice(NaN) };
  const take = initialBalanceTake(periods.length, count);
  let high = -Infinity;
  let low = Infinity;
  for (let i = 0; i < take; i++) {
    if (periods[i].high > high) high = periods[i].high;
    if (periods[i].low < low) low = periods[i].low;
  }
  return { high: asPrice(high), low: asPrice(low) };
}

/** How many of `periods` periods the initial balance spans (periods > 0). */
function initialBalanceTake(periods: number, count: number): number {
  return Math.min(periods, Math.max(1, Number.isFinite(count) ? Math.floor(count) : 1));
}

/**
 * How many built profiles have had their row and their period records made (on
 * first read): what a chart of many days should raise only for the columns it draws.
 */
export const profileRecordCounter = { levels: 0, periods: 0 };

/** How many profiles have been built (memo misses included, memo hits not): what a repaint must not raise. */
export const profileBuildCounter = { built: 0 };

/** The profile of one session's bars. */
export function buildProfile(bars: readonly Bar[], config: ProfileConfigInput = {}): Profile {
  return buildLabelled(bars, config, undefined);
}

/** `buildProfile` with the set's label as its last field when there is one (no copy of the record for it). */
function buildLabelled(bars: readonly Bar[], config: ProfileConfigInput, label: string | undefined): Profile {
  profileBuildCounter.built++;
  const full = resolveProfileConfig(config);
  // Without volume at price the periods' details can be built again from the bars
  // alone (a bar list is never changed in place); the rows behind a volume-at-price
  // source may move on (a live tape), so with one they are built now.
  const cols = buildProfileColumns(bars, full, full.vap !== undefined);
  return cols === null ? emptyProfile(full, label) : new ColumnProfile(cols, bars, full, label);
}

/** The profile of a session without a usable bar. */
function emptyProfile(full: ProfileConfig, label: string | undefined): Profile {
  const raw = emptyRawProfile();
  const nan = asPrice(NaN);
  const profile: { -readonly [K in keyof Profile]: Profile[K] } = {
    levels: raw.levels,
    periods: raw.periods,
    periodVolumes: raw.periodVolumes,
    poc: nan,
    vah: nan,
    val: nan,
    tpoc: nan,
    vpoc: nan,
    rangeHigh: raw.rangeHigh,
    rangeLow: raw.rangeLow,
    open: raw.open,
    close: raw.close,
    vwap: raw.vwap,
    vwapSums: raw.vwapSums,
    ibHigh: nan,
    ibLow: nan,
    totalTpo: raw.totalTpo,
    totalVolume: raw.totalVolume,
    hasSide: raw.hasSide,
    valueAreaTpo: 0,
    valueAreaVolume: 0,
    config: full,
  };
  if (label !== undefined) profile.label = label;
  return profile;
}

/** Volume node codes of the rows whose records are being made (grown on demand). */
let nodeScratch = new Uint8Array(1024);

/** Level indices of the rows of the profile being built (grown on demand). */
let rowIndexScratch = new Float64Array(1024);

/**
 * A built profile over its columns. Every figure is computed when it is built;
 * `levels`, `periods` and `periodVolumes` are own enumerable properties like
 * every other field, but their records are made on first read and kept: a chart
 * reads the rows of the profiles on screen, not of the hundreds it holds.
 */
class ColumnProfile {
  /** Null once every record is made: the records then answer for themselves. */
  #cols: ProfileColumns | null;
  /**
   * The bars it was built from, for the periods' extreme orders and row volumes
   * when they were left out: most profiles of a chart never have their periods
   * read, so those are built again from the bars on first read.
   */
  #bars: readonly Bar[] | null;
  /** The columns with those details, once built, until the orders and the period volumes are made. */
  #detail: ProfileColumns | null = null;
  /** The periods' extreme orders, once read (when the periods were made without them). */
  #orders: readonly ExtremeOrder[] | null = null;
  readonly #valPos: number;
  readonly #vahPos: number;
  #levels: readonly ProfileLevel[] | undefined;
  #periods: readonly ProfilePeriod[] | undefined;
  #periodVolumes: readonly PeriodVolume[] | undefined;
  declare readonly levels: readonly ProfileLevel[];
  declare readonly periods: readonly ProfilePeriod[];
  declare readonly periodVolumes: readonly PeriodVolume[];
  declare readonly poc: Price;
  declare readonly vah: Price;
  declare readonly val: Price;
  declare readonly tpoc: Price;
  declare readonly vpoc: Price;
  declare readonly rangeHigh: Price;
  declare readonly rangeLow: Price;
  declare readonly open: Price;
  declare readonly close: Price;
  declare readonly vwap: Price;
  declare readonly vwapSums: VwapSums;
  declare readonly ibHigh: Price;
  declare readonly ibLow: Price;
  declare readonly totalTpo: number;
  declare readonly totalVolume: number;
  declare readonly hasSide: boolean;
  declare readonly valueAreaTpo: number;
  declare readonly valueAreaVolume: number;
  declare readonly config: ProfileConfig;
  declare readonly label?: string;

  constructor(cols: ProfileColumns, bars: readonly Bar[], full: ProfileConfig, label: string | undefined) {
    // The record fields in the order of every other profile's. One call a field
    // with its name written out: until the engine optimises this constructor,
    // that costs half of one `Object.defineProperties` with the three, which
    // reads the descriptors anew on every call.
    Object.defineProperty(this, "levels", LEVELS_FIELD);
    Object.defineProperty(this, "periods", PERIODS_FIELD);
    Object.defineProperty(this, "periodVolumes", PERIOD_VOLUMES_FIELD);
    const n = cols.total;
    if (rowIndexScratch.length < n) rowIndexScratch = new Float64Array(Math.max(n, 2 * rowIndexScratch.length));
    const ticks = cols.rowIndices(rowIndexScratch);
    const data = cols.data;
    // The TPO counts are the build's, in its scratch: read here, right after it.
    const tpo = cols.buildTpo!;
    cols.buildTpo = null;
    const volumeAt = cols.volumeAt;
    const va =
      full.valueAreaMetric === "volume"
        ? valueAreaOf(ticks, data, volumeAt, n, full.valueAreaPercent, full.valueAreaExpansion)
        : valueAreaOf(ticks, tpo, 0, n, full.valueAreaPercent, full.valueAreaExpansion);
    const vaTpo = sumRange(tpo, va.low, va.high + 1);
    const vaVolume = sumRange(data, volumeAt + va.low, volumeAt + va.high + 1);
    const take = initialBalanceTake(cols.slots, full.initialBalancePeriods);
    let ibHigh = -Infinity;
    let ibLow = Infinity;
    for (let s = 0; s < take; s++) {
      if (cols.periodHigh(s) > ibHigh) ibHigh = cols.periodHigh(s);
      if (cols.periodLow(s) < ibLow) ibLow = cols.periodLow(s);
    }
    const price = (pos: number) => levelPrice(asRowIndex(ticks[pos]), cols.tick, cols.k);
    const totals = cols.takeTotals();
    this.#cols = cols;
    this.#bars = cols.details ? null : bars;
    this.#valPos = va.low;
    this.#vahPos = va.high;
    this.poc = price(va.poc);
    this.vah = price(va.high);
    this.val = price(va.low);
    this.tpoc = price(pocOf(ticks, tpo, 0, n));
    this.vpoc = price(pocOf(ticks, data, volumeAt, n));
    this.rangeHigh = totals.rangeHigh;
    this.rangeLow = totals.rangeLow;
    this.open = totals.open;
    this.close = totals.close;
    this.vwap = totals.vwap;
    this.vwapSums = totals.vwapSums;
    this.ibHigh = asPrice(ibHigh);
    this.ibLow = asPrice(ibLow);
    this.totalTpo = totals.totalTpo;
    this.totalVolume = totals.totalVolume;
    this.hasSide = totals.hasSide;
    this.valueAreaTpo = vaTpo;
    this.valueAreaVolume = vaVolume;
    this.config = full;
    if (label !== undefined) (this as { label?: string }).label = label;
  }

  static levelsOf(p: ColumnProfile): readonly ProfileLevel[] {
    if (p.#levels === undefined) {
      const cols = p.#cols!;
      if (nodeScratch.length < cols.total) nodeScratch = new Uint8Array(Math.max(cols.total, 2 * nodeScratch.length));
      const codes = nodeScratch;
      const nodes = volumeNodeCodes(cols.data, cols.volumeAt, cols.total, codes) ? codes : null;
      p.#levels = levelRecords(cols, p.#valPos, p.#vahPos, nodes);
      profileRecordCounter.levels++;
      ColumnProfile.release(p);
    }
    return p.#levels;
  }

  static periodsOf(p: ColumnProfile): readonly ProfilePeriod[] {
    if (p.#periods === undefined) {
      const cols = p.#cols!;
      if (cols.details) {
        const orders = periodOrders(cols);
        p.#orders = orders;
        p.#periods = periodRecords(cols, (s) => orders[s]);
      } else {
        // Most readers of periods want their ranges and times: the orders wait for a reader of theirs.
        p.#periods = periodRecords(cols, (s) => new DeferredOrder(p, s));
      }
      profileRecordCounter.periods++;
      ColumnProfile.release(p);
    }
    return p.#periods;
  }

  /** Every period's extreme order (made once, for the period records and `profilePeriodsOf` alike). */
  static ordersOf(p: ColumnProfile): readonly ExtremeOrder[] {
    if (p.#orders === null) {
      // From the columns with details (the profile's own with volume at price, or
      // those the period volumes have built), else from the bars (the orders alone
      // cost about half a build).
      const detail = p.#detail ?? (p.#cols !== null && p.#cols.details ? p.#cols : null);
      const orders = detail !== null ? periodOrders(detail) : buildPeriodOrders(p.#bars!, p.config);
      if (orders === null || orders.length !== (p.#periods?.length ?? p.#cols!.slots))
        throw new Error("a profile's bars changed after it was built");
      p.#orders = orders;
      ColumnProfile.release(p);
    }
    return p.#orders;
  }

  static periodVolumesOf(p: ColumnProfile): readonly PeriodVolume[] {
    if (p.#periodVolumes === undefined) {
      p.#periodVolumes = periodVolumeRecords(ColumnProfile.detailOf(p));
      ColumnProfile.release(p);
    }
    return p.#periodVolumes;
  }

  /** The columns with the periods' details: the same build as the profile's, with them. */
  private static detailOf(p: ColumnProfile): ProfileColumns {
    if (p.#detail !== null) return p.#detail;
    const cols = p.#cols;
    if (cols !== null && cols.details) return cols;
    const detail = buildProfileColumns(p.#bars!, p.config, true);
    // The same bars and settings give the same columns; anything else is a list changed in place.
    if (detail === null || (cols !== null && (detail.slots !== cols.slots || detail.total !== cols.total)))
      throw new Error("a profile's bars changed after it was built");
    p.#detail = detail;
    return detail;
  }

  /**
   * Lets the bars and the detail go once the orders and the period volumes are
   * made, and the columns once every record is (the period volumes keep what
   * they read).
   */
  private static release(p: ColumnProfile): void {
    if (p.#orders !== null && p.#periodVolumes !== undefined) {
      p.#detail = null;
      p.#bars = null;
    }
    if (p.#levels !== undefined && p.#periods !== undefined && p.#periodVolumes !== undefined) p.#cols = null;
  }

  static columnsOf(p: object): ProfileColumns | null {
    return #cols in p ? p.#cols : null;
  }
}

const LEVELS_FIELD: PropertyDescriptor = {
  enumerable: true,
  get(this: ColumnProfile) {
    return ColumnProfile.levelsOf(this);
  },
};

const PERIODS_FIELD: PropertyDescriptor = {
  enumerable: true,
  get(this: ColumnProfile) {
    return ColumnProfile.periodsOf(this);
  },
};

const PERIOD_VOLUMES_FIELD: PropertyDescriptor = {
  enumerable: true,
  get(this: ColumnProfile) {
    return ColumnProfile.periodVolumesOf(this);
  },
};

/**
 * A period's extreme order whose lists are made on first read, with every other
 * period's of the profile. Like the profile's own records, `ups` and `downs` are
 * own enumerable properties, so the order reads as a plain record.
 */
class DeferredOrder implements ExtremeOrder {
  readonly #profile: ColumnProfile;
  readonly #period: number;
  declare readonly ups: readonly number[];
  declare readonly downs: readonly number[];

  constructor(profile: ColumnProfile, period: number) {
    // As the profile's record fields, one call a field.
    Object.defineProperty(this, "ups", UPS_FIELD);
    Object.defineProperty(this, "downs", DOWNS_FIELD);
    this.#profile = profile;
    this.#period = period;
  }

  static of(o: DeferredOrder): ExtremeOrder {
    return ColumnProfile.ordersOf(o.#profile)[o.#period];
  }
}

const UPS_FIELD: PropertyDescriptor = {
  enumerable: true,
  get(this: DeferredOrder) {
    return DeferredOrder.of(this).ups;
  },
};

const DOWNS_FIELD: PropertyDescriptor = {
  enumerable: true,
  get(this: DeferredOrder) {
    return DeferredOrder.of(this).downs;
  },
};

// A layout of every day a chart holds reads these of every profile; on a built
// profile they are read without making its row and period records.

/** The number of rows of a profile and the largest TPO count of a row (0 without rows). */
export function rowOutlineOf(profile: Pick<Profile, "levels">): { readonly rows: number; readonly largestTpo: number } {
  const cols = ColumnProfile.columnsOf(profile);
  if (cols !== null) return { rows: cols.total, largestTpo: cols.largestTpo };
  let largestTpo = 0;
  for (const l of profile.levels) if (l.tpoCount > largestTpo) largestTpo = l.tpoCount;
  return { rows: profile.levels.length, largestTpo };
}

/**
 * The number of rows of a profile (0 for one whose `levels` is not a list), on a
 * built profile without making its row records: how a reader of many days tells
 * the days with data from the others.
 */
export function rowCountOf(profile: Pick<Profile, "levels">): number {
  const cols = ColumnProfile.columnsOf(profile);
  if (cols !== null) return cols.total;
  const levels = profile.levels;
  return Array.isArray(levels) ? levels.length : 0;
}

/** The number of periods of a profile, the start of the first and the end of the last (not-a-number without periods). */
export function periodOutlineOf(profile: Pick<Profile, "periods">): {
  readonly periods: number;
  readonly firstStart: number;
  readonly lastEnd: number;
} {
  const cols = ColumnProfile.columnsOf(profile);
  if (cols !== null) return { periods: cols.slots, firstStart: cols.firstStart, lastEnd: cols.lastEnd };
  const p = profile.periods;
  const n = p.length;
  return { periods: n, firstStart: n > 0 ? p[0].startTime : NaN, lastEnd: n > 0 ? p[n - 1].endTime : NaN };
}

/**
 * Hands `visit` each row's price and volume, in the order of `levels`; on a
 * built profile without making its row records (a sum over hundreds of days
 * reads only these two figures of every row).
 */
export function forEachRowVolume(
  profile: Pick<Profile, "levels">,
  visit: (price: Price, volume: number) => void,
): void {
  const cols = ColumnProfile.columnsOf(profile);
  if (cols === null) {
    for (const l of profile.levels) visit(l.price, l.volume);
    return;
  }
  const { axis, data, tick, k } = cols;
  const volumeAt = cols.volumeAt;
  for (let seg = 0; seg < axis.count; seg++) {
    const base = axis.segmentBase(seg);
    const off = axis.segmentOffset(seg);
    const len = axis.segmentLength(seg);
    for (let j = 0; j < len; j++) visit(levelPrice(asRowIndex(base + j), tick, k), data[volumeAt + off + j]);
  }
}

/** A row as `levelRows` reads it: the fields a reader leaves unread may be missing. */
export interface RowRecord {
  readonly price: number;
  readonly tpoCount?: number;
  readonly letters?: readonly string[];
  readonly volume?: number;
}

/** `ProfileRows` over row records (a reader reads only the fields its rows have). */
class RecordRows implements ProfileRows {
  readonly count: number;
  readonly #rows: readonly RowRecord[];

  constructor(rows: readonly RowRecord[]) {
    this.#rows = rows;
    this.count = rows.length;
  }

  price(row: number): Price {
    return asPrice(this.#rows[row].price);
  }

  tpoCount(row: number): number {
    return this.#rows[row].tpoCount!;
  }

  volume(row: number): number {
    return this.#rows[row].volume!;
  }

  letterCount(row: number): number {
    return this.#rows[row].letters!.length;
  }

  letter(row: number, i: number): string {
    return this.#rows[row].letters![i];
  }
}

/** Row records, or rows read already, as `ProfileRows`. */
export function levelRows(rows: readonly RowRecord[] | ProfileRows): ProfileRows {
  return Array.isArray(rows) ? new RecordRows(rows) : (rows as ProfileRows);
}

/**
 * A profile's rows by position, in the order of `levels`: on a built profile
 * read from its numbers, without making its row records (a reader of hundreds of
 * days reads a few figures of every row of each).
 */
export function profileRowsOf(profile: Pick<Profile, "levels">): ProfileRows {
  const cols = ColumnProfile.columnsOf(profile);
  return cols !== null ? new ColumnRows(cols) : new RecordRows(profile.levels);
}

/** A period as `periodList` reads it: the fields a reader leaves unread may be missing. */
export interface PeriodRecord {
  readonly high: number;
  readonly low: number;
  readonly startTime?: number;
  readonly endTime?: number;
  readonly letter?: string;
  readonly order?: ExtremeOrder;
}

/** `ProfilePeriods` over period records (a reader reads only the fields its periods have). */
class RecordPeriods implements ProfilePeriods {
  readonly count: number;
  readonly #periods: readonly PeriodRecord[];

  constructor(periods: readonly PeriodRecord[]) {
    this.#periods = periods;
    this.count = periods.length;
  }

  high(period: number): Price {
    return asPrice(this.#periods[period].high);
  }

  low(period: number): Price {
    return asPrice(this.#periods[period].low);
  }

  startTime(period: number): EpochMs {
    return asEpochMs(this.#periods[period].startTime!);
  }

  endTime(period: number): EpochMs {
    return asEpochMs(this.#periods[period].endTime!);
  }

  letter(period: number): string {
    return this.#periods[period].letter!;
  }

  order(period: number): ExtremeOrder {
    return this.#periods[period].order!;
  }
}

/** The first period for which `test` holds (by position, as `findIndex` over records); -1 for none. */
export function findPeriod(periods: Pick<ProfilePeriods, "count">, test: (period: number) => boolean): number {
  for (let i = 0; i < periods.count; i++) if (test(i)) return i;
  return -1;
}

/** Period records, or periods read already, as `ProfilePeriods`. */
export function periodList(periods: readonly PeriodRecord[] | ProfilePeriods): ProfilePeriods {
  return Array.isArray(periods) ? new RecordPeriods(periods) : (periods as ProfilePeriods);
}

/**
 * A profile's periods by position, in time order: on a built profile read from
 * its numbers, without making its period records (the extreme orders are made,
 * once, when one is read).
 */
export function profilePeriodsOf(profile: Pick<Profile, "periods">): ProfilePeriods {
  const cols = ColumnProfile.columnsOf(profile);
  if (cols === null) return new RecordPeriods(profile.periods);
  const p = profile as ColumnProfile;
  return new ColumnPeriods(cols, (s) => ColumnProfile.ordersOf(p)[s]);
}

/** Sets `inValueArea` on rows valPos .. vahPos and answers their TPO and volume sums. */
export function markValueArea(levels: WritableLevel[], va: ValueAreaResult): { tpo: number; volume: number } {
  let tpo = 0;
  let volume = 0;
  if (va.valPos < 0) return { tpo, volume };
  for (let i = va.valPos; i <= va.vahPos; i++) {
    levels[i].inValueArea = true;
    tpo += levels[i].tpoCount;
    volume += levels[i].volume;
  }
  return { tpo, volume };
}

// ---------------------------------------------------------------------------
// Memo

/** One memo value per (object, key), living as long as the object; never evicted otherwise. */
export class WeakMemo<O extends object, V> {
  private readonly table = new WeakMap<O, Map<string, V>>();

  get(object: O, key: string, compute: () => V): V {
    let perObject = this.table.get(object);
    if (perObject === undefined) {
      perObject = new Map();
      this.table.set(object, perObject);
    } else if (perObject.has(key)) {
      return perObject.get(key)!;
    }
    const value = compute();
    perObject.set(key, value);
    return value;
  }
}

function field(v: unknown): string {
  // Each field is tagged with its kind and texts carry their length, so an absent
  // field, a number and a text can never write the same key.
  if (v === undefined || v === null) return "~";
  if (typeof v === "number") return `n${v}`;
  if (typeof v === "string") return `s${v.length}:${v}`;
  return `j${JSON.stringify(v)}`;
}

/** The memo key text of a label and the key values of a config (see `keyValues`). */
function keyText(label: string | undefined, values: readonly unknown[]): string {
  let key = field(label);
  for (const v of values) key += "|" + field(v);
  return key;
}

/**
 * `buildProfile`, memoised by the identity of the bar list and the settings: the
 * same list with an equal config answers the identical profile without building.
 * Callers pass the identical list for unchanged data and a new `vap` key whenever
 * the volume-at-price rows change.
 */
export function cachedProfile(bars: readonly Bar[], config: ProfileConfigInput = {}, label?: string): Profile {
  // Front cache: the last few settings asked of this list, compared field by
  // field, so that a repeat (many per second during replay) builds no key text.
  let recent = recentProfiles.get(bars);
  // Index loops: these run for every profile of a cold chart, before the engine
  // has optimised them, where an array iterator allocates a result per step.
  if (recent !== undefined) {
    for (let i = 0; i < recent.length; i++) if (sameSettings(recent[i], config, label)) return recent[i].profile;
  }
  // Resolved once: the key values are read off it, and the build takes it as it is.
  const full = resolveProfileConfig(config);
  const values = keyValues(full);
  // Settings that differ field by field can still write the same key (0 and -0),
  // and settings pushed out of the front cache wait under their key text. Only
  // those make a key: most lists of a chart are asked for one setting or a few.
  let profile: Profile | undefined;
  if (recent !== undefined) {
    for (let i = 0; i < recent.length && profile === undefined; i++)
      if (sameKey(recent[i], label, values)) profile = recent[i].profile;
    const keyed = keyedProfiles.get(bars);
    if (profile === undefined && keyed !== undefined) profile = keyed.get(keyText(label, values));
  }
  // A volume-at-price source's rows can move on under the same bars: those are not kept across lists.
  const window = bars.length > 0 && full.vap === undefined ? windowOf(full) : null;
  if (profile === undefined && window !== null) profile = sameAfterAppend(bars, window, label, values);
  profile ??= buildLabelled(bars, full, label);
  if (window !== null) noteListProfile(bars, label, values, profile);
  if (recent === undefined) {
    recent = [];
    recentProfiles.set(bars, recent);
  } else if (recent.length >= RECENT_LIMIT) {
    const old = recent.shift()!;
    let keyed = keyedProfiles.get(bars);
    if (keyed === undefined) {
      keyed = new Map();
      keyedProfiles.set(bars, keyed);
    }
    keyed.set(keyText(old.label, old.values), old.profile);
  }
  recent.push({ label, values, profile });
  return profile;
}

interface RecentProfile {
  readonly label: string | undefined;
  readonly values: readonly unknown[];
  readonly profile: Profile;
}

// A live update hands a day's profiles a new list: the same bar objects with a
// minute more at its end. A profile whose session window leaves out every new bar
// (the overnight set of a day that trades on) keeps what it had, so it is answered
// again rather than built again: the chart then paints its column from the layer
// it has. Kept by the list's first bar, the newest list for each setting.
interface ListProfile extends RecentProfile {
  readonly bars: readonly Bar[];
}

const listProfiles = new WeakMap<Bar, ListProfile[]>();

/** The profile built from an earlier list that these bars only add to, outside its window; none otherwise. */
function sameAfterAppend(
  bars: readonly Bar[],
  window: BarWindow,
  label: string | undefined,
  values: readonly unknown[],
): Profile | undefined {
  const list = listProfiles.get(bars[0]);
  if (list === undefined) return undefined;
  for (let i = 0; i < list.length; i++) {
    const e = list[i];
    if (!sameKey(e, label, values) || !isPrefix(e.bars, bars)) continue;
    return windowLeavesOut(bars, e.bars.length, window) ? e.profile : undefined;
  }
  return undefined;
}

/** Whether `bars` starts with the bar objects of `head`, in order. */
function isPrefix(head: readonly Bar[], bars: readonly Bar[]): boolean {
  if (head.length > bars.length) return false;
  for (let i = head.length - 1; i >= 0; i--) if (head[i] !== bars[i]) return false;
  return true;
}

function noteListProfile(
  bars: readonly Bar[],
  label: string | undefined,
  values: readonly unknown[],
  profile: Profile,
): void {
  let list = listProfiles.get(bars[0]);
  if (list === undefined) {
    list = [];
    listProfiles.set(bars[0], list);
  }
  const entry = { bars, label, values, profile };
  for (let i = 0; i < list.length; i++)
    if (sameKey(list[i], label, values)) {
      list[i] = entry;
      return;
    }
  if (list.length >= RECENT_LIMIT) list.shift();
  list.push(entry);
}

const recentProfiles = new WeakMap<readonly Bar[], RecentProfile[]>();
const RECENT_LIMIT = 16;
// Profiles of settings pushed out of a list's front cache, by key text: with the
// front cache, every profile built from the list.
const keyedProfiles = new WeakMap<readonly Bar[], Map<string, Profile>>();
// The memo key is every configuration field.
const KEY_FIELDS = PROFILE_CONFIG_FIELDS;

/** Whether the entry's settings write the same key text as these, without writing it. */
function sameKey(r: RecentProfile, label: string | undefined, values: readonly unknown[]): boolean {
  if (r.label !== label) return false;
  for (let i = 0; i < values.length; i++) if (!sameKeyValue(r.values[i], values[i])) return false;
  return true;
}

/** Whether `field` writes the same text for the two values. */
function sameKeyValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  const ta = typeof a;
  const tb = typeof b;
  if (ta === "number" && tb === "number") return a !== a && b !== b; // NaN; 0 and -0 are ===
  if (a === undefined || a === null) return b === undefined || b === null;
  if (b === undefined || b === null) return false;
  if ((ta === "number" || ta === "string") && (tb === "number" || tb === "string")) return false;
  return field(a) === field(b);
}

/**
 * The fields of a resolved config as the memo key sees them, in `KEY_FIELDS`
 * order: what `keyFieldValue` reads from the settings it was resolved from.
 */
function keyValues(full: ProfileConfig): readonly unknown[] {
  // Resolved configs are frozen and shared by equal settings: their key values are
  // read once, not once per profile. Not with volume at price, whose source's key
  // is the caller's to change.
  let values = full.vap === undefined ? keyValueMemo.get(full) : undefined;
  if (values === undefined) {
    const made: unknown[] = [];
    for (let i = 0; i < KEY_FIELDS.length; i++) {
      const name = KEY_FIELDS[i];
      made.push(name === "vap" ? full.vap?.key : full[name]);
    }
    values = made;
    if (full.vap === undefined) keyValueMemo.set(full, values);
  }
  return values;
}

const keyValueMemo = new WeakMap<ProfileConfig, readonly unknown[]>();

/** A field as the memo key sees it (the volume-at-price source by its key). */
function keyFieldValue(config: ProfileConfigInput, name: (typeof KEY_FIELDS)[number]): unknown {
  return name === "vap" ? effectiveConfigField(config, "vap")?.key : effectiveConfigField(config, name);
}

function sameSettings(r: RecentProfile, config: ProfileConfigInput, label: string | undefined): boolean {
  if (r.label !== label) return false;
  for (let j = 0; j < COMPARE_ORDER.length; j++) {
    const i = COMPARE_ORDER[j];
    if (!Object.is(r.values[i], keyFieldValue(config, KEY_FIELDS[i]))) return false;
  }
  return true;
}

// The fields in which a chart's profile sets of one list differ first: the sets
// of a day share its bar list, and a miss is then told at the first field.
const FIRST_COMPARED: readonly (typeof KEY_FIELDS)[number][] = [
  "sessionStartMinuteUtc",
  "sessionEndMinuteUtc",
  "ticksPerLevel",
  "periodMinutes",
];
const COMPARE_ORDER: readonly number[] = [
  ...FIRST_COMPARED.map((name) => KEY_FIELDS.indexOf(name)),
  ...KEY_FIELDS.map((_, i) => i).filter((i) => !FIRST_COMPARED.includes(KEY_FIELDS[i])),
];

// ---------------------------------------------------------------------------
// Developing POC trail

export interface TpocTrail {
  readonly current: Price;
  readonly trail: readonly { readonly letter: string; readonly price: Price }[];
}

/**
 * The developing TPO point of control after each period, for the chart's marks:
 * the periods (but the last) whose developing POC differs from the final one.
 */
export function tpocTrail(profile: Pick<Profile, "levels" | "periods" | "tpoc">): TpocTrail {
  const { levels, periods } = profile;
  if (levels.length === 0 || periods.length === 0) return { current: profile.tpoc, trail: [] };

  const periodOf = new Map<string, number>();
  periods.forEach((p, i) => {
    if (!periodOf.has(p.letter)) periodOf.set(p.letter, i);
  });
  const rowsByPeriod: number[][] = periods.map(() => []);
  levels.forEach((level, row) => {
    for (const letter of level.letters) {
      const p = periodOf.get(letter);
      if (p !== undefined) rowsByPeriod[p].push(row);
    }
  });

  const counts = new Int32Array(levels.length);
  let touchedLo = Infinity;
  let touchedHi = -Infinity;
  let firstRow = Infinity;
  let lastRow = -Infinity;
  const developing: (Price | null)[] = [];
  for (let p = 0; p < periods.length; p++) {
    for (const row of rowsByPeriod[p]) {
      counts[row]++;
      const level = levels[row].tickIndex;
      if (level < touchedLo) touchedLo = level;
      if (level > touchedHi) touchedHi = level;
      if (row < firstRow) firstRow = row;
      if (row > lastRow) lastRow = row;
    }
    let best = -1;
    let bestCount = 0;
    let bestDist = Infinity;
    const middle2 = touchedLo + touchedHi;
    for (let row = firstRow; row <= lastRow; row++) {
      const c = counts[row];
      if (c <= 0 || c < bestCount) continue;
      const dist = Math.abs(2 * levels[row].tickIndex - middle2);
      if (c > bestCount || dist < bestDist) {
        best = row;
        bestCount = c;
        bestDist = dist;
      }
    }
    developing.push(best < 0 ? null : levels[best].price);
  }

  let current = profile.tpoc;
  if (!Number.isFinite(current)) {
    for (let i = developing.length - 1; i >= 0; i--) {
      if (developing[i] !== null) {
        current = developing[i]!;
        break;
      }
    }
  }
  const trail: { letter: string; price: Price }[] = [];
  for (let p = 0; p < periods.length - 1; p++) {
    const price = developing[p];
    if (price !== null && !(Math.abs(price - current) < PRICE_EPSILON))
      trail.push({ letter: periods[p].letter, price });
  }
  return { current, trail };
}
