// The first stage of the profile builder: the session's bars filtered to the
// window, impossible bars dropped, the session cut into lettered periods, and
// TPOs and volume accumulated per price row.
//
// This module is its entry; the stages live beside it:
//   barColumns.ts         the kept bars (window, usable test, outliers) as columns
//   vapColumns.ts         their minutes' volume-at-price rows as columns
//   profilePeriods.ts     the period clock, the bars' runs per period, each
//                         period's rows on the axis, extreme orders
//   rowAxis.ts            the compressed row axis over the periods' rows
//   profileAccumulate.ts  the one pass (bars in time order) and the general
//                         passes that fold periods and add volume to rows
//   profileColumns.ts     the built profile's numbers and how they are written
//   profileRecords.ts     the row and period records made from them on first read
//   profileLetters.ts     the periods' letters and each row's letters
//   profileScratch.ts     the buffers a build reuses

import { loadKeptBars, type BarWindow } from "./barColumns";
import { inSessionWindow } from "./exchangeTime";
import { accumulate, foldedColumns } from "./profileAccumulate";
import type { ProfileColumns, ProfileTotals } from "./profileColumns";
import { ticksPerLevelOf, type ProfileConfig } from "./profileConfig";
import { narrowIndices, orderPass, periodAnchor, slotRuns } from "./profilePeriods";
import {
  cutOrders,
  levelRecords,
  periodOrders,
  periodRecords,
  periodVolumeRecords,
  type ExtremeOrder,
  type PeriodVolume,
  type ProfilePeriod,
  type WritableLevel,
} from "./profileRecords";
import { Scratch, scratchPool } from "./profileScratch";
import { isWindowSelection, windowRuns } from "./sessions";
import type { Bar, VapRow } from "./types";
import { asPrice, round8 } from "./profileUnits";

export { isUsableBar, OUTLIER_TICK_LIMIT, outlierDistanceTicks } from "./barColumns";
export { ProfileColumns, type ProfileTotals, type VwapSums } from "./profileColumns";
export { tpoLetterFor } from "./profileLetters";
export {
  ColumnPeriods,
  ColumnRows,
  levelRecords,
  periodOrders,
  periodRecords,
  periodVolumeRecords,
  VOLUME_NODES,
  type ExtremeOrder,
  type LevelVolumes,
  type PeriodVolume,
  type ProfileLevel,
  type ProfilePeriod,
  type ProfilePeriods,
  type ProfileRows,
  type VolumeNode,
  type WritableLevel,
} from "./profileRecords";

/** Rows, periods and totals of one session. */
export interface RawProfile extends ProfileTotals {
  readonly levels: WritableLevel[];
  readonly periods: readonly ProfilePeriod[];
  readonly periodVolumes: readonly PeriodVolume[];
}

// ---------------------------------------------------------------------------
// Outlier filter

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

/** The session window a profile of `config` keeps its bars in; null when it keeps every bar. */
export function windowOf(config: ProfileConfig): BarWindow | null {
  const start = config.sessionStartMinuteUtc;
  const end = config.sessionEndMinuteUtc;
  if (typeof start !== "number" || typeof end !== "number" || !Number.isFinite(start) || !Number.isFinite(end))
    return null;
  return { start, end, zone: config.sessionZone };
}

/** Whether the window leaves out every one of bars[from ..], as a profile build's filter would. */
export function windowLeavesOut(bars: readonly Bar[], from: number, window: BarWindow): boolean {
  // From the end: a list that adds a whole day (a week so far) has one of its last
  // bars inside nearly any window, and a live minute is the last bar.
  for (let i = bars.length - 1; i >= from; i--)
    if (inSessionWindow(bars[i].time, window.start, window.end, window.zone)) return false;
  return true;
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
 * Loads the bars a profile keeps into a scratch and hands it over; null when no
 * bar is kept. `sorted`, when given, is tried first with the window's runs (or
 * the per-bar filter): it answers what `build` would, or undefined to leave the
 * bars to `build`.
 */
function withKeptBars<T>(
  bars: readonly Bar[],
  config: ProfileConfig,
  build: (scratch: Scratch, window: BarWindow | null) => T,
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
    return build(scratch, window);
  } finally {
    scratchPool.push(scratch);
  }
}
