// The grid's timeframes, the approximate volume delta of a bar, and the period keys
// that group bars into days, weeks and months.
//
// Intraday buckets are whole multiples of the period since the epoch (UTC), so a 4h
// bar starts at 00:00, 04:00, 08:00 ... UTC whatever the session. Day, week and month
// bars follow the Globex day (the exchange date, rolled at 17:00 exchange time) and
// are stamped 12:00 UTC of the period's first date, which every time zone shows on
// that date.

import {
  DAY_MS,
  dayKeyOfDayNumber,
  dayKeyToUtcMs,
  dayNumberOf,
  sessionDayKey,
  sessionDayNumber,
  weekdayOfDayNumber,
} from "../../analytics/exchangeTime";
import { asEpochMs, type EpochMs } from "../../analytics/profileUnits";
import type { Bar } from "../../analytics/types";

export type TimeframeKind = "intraday" | "day" | "week" | "month";
export type PeriodKind = Exclude<TimeframeKind, "intraday">;

export interface GridTimeframe {
  readonly id: string;
  readonly label: string;
  readonly kind: TimeframeKind;
  /** Minutes per bar of an intraday timeframe; null for days, weeks and months. */
  readonly minutes: number | null;
}

const tf = (id: string, label: string, kind: TimeframeKind, minutes: number | null): GridTimeframe =>
  Object.freeze({ id, label, kind, minutes });

/** The timeframes in menu order. */
export const timeframes: readonly GridTimeframe[] = Object.freeze([
  tf("1m", "1m", "intraday", 1),
  tf("2m", "2m", "intraday", 2),
  tf("5m", "5m", "intraday", 5),
  tf("15m", "15m", "intraday", 15),
  tf("30m", "30m", "intraday", 30),
  tf("1h", "1h", "intraday", 60),
  tf("2h", "2h", "intraday", 120),
  tf("4h", "4h", "intraday", 240),
  tf("1D", "D", "day", null),
  tf("1W", "W", "week", null),
  tf("1M", "M", "month", null),
]);

export const defaultTimeframeId = "5m";

const byId = new Map(timeframes.map((t) => [t.id, t]));

/** The timeframe of an id; any other id reads as the default "5m". */
export function timeframeOf(id: string): GridTimeframe {
  return byId.get(id) ?? byId.get(defaultTimeframeId)!;
}

// ---------------------------------------------------------------------------
// Delta candles

/** The running buying-minus-selling volume inside one output bar. */
export interface DeltaCandle {
  readonly open: 0;
  readonly high: number;
  readonly low: number;
  readonly close: number;
}

/**
 * Buying minus selling volume of a bar, estimated from where it closed in its range:
 * a close on the high counts all of the volume as buying, on the low as selling.
 */
export function approxBarDelta(bar: Bar): number {
  const range = bar.high - bar.low;
  if (!(range > 0)) return 0;
  return ((bar.close - bar.low - (bar.high - bar.close)) / range) * bar.volume;
}

/** Running sum of deltas with the largest and smallest sum reached (both start at 0). */
export interface DeltaRun {
  cum: number;
  hi: number;
  lo: number;
}

export const newDeltaRun = (): DeltaRun => ({ cum: 0, hi: 0, lo: 0 });

export function addBarDelta(run: DeltaRun, bar: Bar): void {
  run.cum += approxBarDelta(bar);
  if (run.cum > run.hi) run.hi = run.cum;
  if (run.cum < run.lo) run.lo = run.cum;
}

export function deltaCandleOf(run: DeltaRun): DeltaCandle {
  return { open: 0, high: run.hi, low: run.lo, close: run.cum };
}

/**
 * The delta candles of a series, one per bar, kept as columns (every candle opens
 * at 0): a 1m series holds over 100,000 of them.
 */
export interface DeltaSeries {
  readonly length: number;
  readonly high: Float64Array;
  readonly low: Float64Array;
  readonly close: Float64Array;
}

export function deltaCandleAt(deltas: DeltaSeries, i: number): DeltaCandle {
  return { open: 0, high: deltas.high[i], low: deltas.low[i], close: deltas.close[i] };
}

/** The candles of a delta series as a list. */
export function deltaCandles(deltas: DeltaSeries): DeltaCandle[] {
  return Array.from({ length: deltas.length }, (_, i) => deltaCandleAt(deltas, i));
}

// ---------------------------------------------------------------------------
// Period keys

/** Minute of the exchange day (17:00) from which a bar belongs to the next Globex day. */
export const globexBoundaryMinute = 1020;
const NOON_MS = 43_200_000;

/** The Globex day of an instant: the exchange date, the next date from 17:00 on. */
export function globexDayKey(time: number): string {
  return sessionDayKey(time, globexBoundaryMinute);
}

const monthStarts = new Map<number, number>();

/** Day number of the first date of the period (day, Monday-to-Sunday week, month) holding a day. */
export function periodStartDay(day: number, kind: PeriodKind): number {
  if (kind === "day") return day;
  if (kind === "week") return day - ((weekdayOfDayNumber(day) + 6) % 7);
  // Asked once per minute bar: remembered per day.
  let start = monthStarts.get(day);
  if (start === undefined) {
    const key = dayKeyOfDayNumber(day);
    start = dayNumberOf(Date.UTC(Number(key.slice(0, 4)), Number(key.slice(5, 7)) - 1, 1));
    if (monthStarts.size > 100_000) monthStarts.clear();
    monthStarts.set(day, start);
  }
  return start;
}

/** The period's key: the day key itself, the Monday of its week, or "YYYY-MM". */
export function periodKeyOf(dayKey: string, kind: PeriodKind): string {
  if (kind === "day") return dayKey;
  if (kind === "month") return dayKey.slice(0, 7);
  const ms = dayKeyToUtcMs(dayKey);
  return ms === null ? dayKey : dayKeyOfDayNumber(periodStartDay(dayNumberOf(ms), "week"));
}

/** 12:00 UTC of the period's first date (the day, the Monday, the first of the month). */
export function periodBarTime(key: string, kind: PeriodKind): EpochMs {
  const ms = dayKeyToUtcMs(kind === "month" ? `${key}-01` : key);
  return asEpochMs(ms === null ? NaN : ms + NOON_MS);
}

/** Day number of the period that holds an instant's Globex day. */
export function periodDayOf(time: number, kind: PeriodKind): number {
  return periodStartDay(sessionDayNumber(time, globexBoundaryMinute), kind);
}

/** `periodBarTime` of a period given by its first day number. */
export function periodDayTime(day: number): EpochMs {
  return asEpochMs(day * DAY_MS + NOON_MS);
}
