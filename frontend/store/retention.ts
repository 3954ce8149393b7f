// History retention, coverage and bar maps: the rules behind the chart window's
// clear dialogs, its stored-days line and its history fills. The dialogs and the
// purge calls themselves belong to the chart window.

import { DAY_MS, dayKeyOfDayNumber, dayKeyToUtcMs, tradingDayKey, weekdayOfDayNumber } from "../analytics/exchangeTime";
import { isClosedHoliday } from "../analytics/holidays";
import type { Bar } from "../analytics/types";
import { tradingDayStartMs } from "../market/contracts";
import { daySummariesOf, type DaySummary } from "./historyCache";

export type RetentionChoiceId = "3m" | "6m" | "1y" | "3y";
export type ClearChoiceId = RetentionChoiceId | "all";
export type ClearScope = "bars" | "daily" | "tick";

export interface RetentionChoice {
  readonly id: RetentionChoiceId;
  readonly label: string;
  readonly months: number;
}

export const retentionChoices: readonly RetentionChoice[] = Object.freeze([
  { id: "3m", label: "3 months", months: 3 },
  { id: "6m", label: "6 months", months: 6 },
  { id: "1y", label: "1 year", months: 12 },
  { id: "3y", label: "3 years", months: 36 },
]);

export const clearChoices: readonly { readonly id: ClearChoiceId; readonly label: string }[] = Object.freeze([
  ...retentionChoices.map(({ id, label }) => ({ id, label })),
  { id: "all", label: "All days" },
]);

export interface RetentionCutoff {
  /** The first trading day kept. */
  keepFromDay: string;
  /** Where that trading day begins (16:00 exchange time on the date before). */
  cutoffMs: number;
}

/** What a clear by the choice keeps; throws for an id that is not a clear choice. */
export function retentionCutoff(nowMs: number, id: ClearChoiceId | string): RetentionCutoff {
  if (!Number.isFinite(nowMs)) throw new RangeError("A retention cut-off needs a finite time.");
  let key: string;
  if (id === "all") {
    // Only the developing day stays.
    key = tradingDayKey(nowMs);
  } else {
    const choice = retentionChoices.find((c) => c.id === id);
    if (choice === undefined) throw new RangeError(`"${id}" is not a retention choice.`);
    const d = new Date(nowMs);
    // Date.UTC rolls a day beyond the target month's end forward into the next month.
    const ms = Date.UTC(d.getUTCFullYear(), d.getUTCMonth() - choice.months, d.getUTCDate());
    key = dayKeyOfDayNumber(Math.floor(ms / DAY_MS));
  }
  return { keepFromDay: key, cutoffMs: tradingDayStartMs(key) };
}

export interface ClearFlags {
  purgeBusy?: boolean;
  /** A confirmation of another scope is open. */
  otherConfirmOpen?: boolean;
  /** The name of the tick feed the chart is reading, or null. */
  tickFeed?: string | null;
  tickFillRunning?: boolean;
  backfillRunning?: boolean;
}

/** Why a clear of the scope cannot start now, or null when it can. */
export function clearBlockedReason(scope: ClearScope | string, flags: ClearFlags): string | null {
  if (flags.purgeBusy) return "A clear is still running. Try again when it finishes.";
  if (flags.otherConfirmOpen) return "Finish the other clear first: press Delete or Cancel there.";
  if (scope === "daily") return null;
  const feed = flags.tickFeed;
  if (scope === "tick" && feed) {
    return `This chart is reading ${feed}. Disconnect ${feed} in Connections, then clear.`;
  }
  if (flags.tickFillRunning) return "Tick history is still downloading. Try again when it finishes.";
  if (flags.backfillRunning) return "The IB backfill is still running. Try again when it finishes.";
  return null;
}

export interface DayCoverage {
  days: number;
  /** Weekdays between the first and the last stored day that hold no bars. */
  gaps: string[];
  firstDay: string | null;
  lastDay: string | null;
}

/**
 * How many days hold bars, and the weekdays missing between the first and the last
 * (never today, never a day the market was closed; early-close days can be gaps).
 */
export function historyCoverage(
  summaries: readonly { day: string; barCount: number }[],
  todayKey: string,
  isClosed: (day: string) => boolean = isClosedHoliday,
): DayCoverage {
  const held = new Set<string>();
  for (const s of summaries) if (s.barCount > 0 && dayKeyToUtcMs(s.day) !== null) held.add(s.day);
  const days = [...held].sort();
  if (days.length === 0) return { days: 0, gaps: [], firstDay: null, lastDay: null };
  const first = Math.floor(dayKeyToUtcMs(days[0])! / DAY_MS);
  const last = Math.floor(dayKeyToUtcMs(days[days.length - 1])! / DAY_MS);
  const gaps: string[] = [];
  for (let d = first + 1; d < last; d += 1) {
    const weekday = weekdayOfDayNumber(d);
    if (weekday === 0 || weekday === 6) continue;
    const key = dayKeyOfDayNumber(d);
    if (held.has(key) || key === todayKey || isClosed(key)) continue;
    gaps.push(key);
  }
  return { days: days.length, gaps, firstDay: days[0], lastDay: days[days.length - 1] };
}

export interface StoredDay {
  barCount: number;
  lastT: number;
}

/** Fresh days (not today, with bars) that match what is stored: a fill need not rewrite them. */
export function unchangedDays(
  stored: ReadonlyMap<string, StoredDay>,
  fresh: readonly { day: string; barCount: number; lastT: number }[],
  todayKey: string,
): string[] {
  const out: string[] = [];
  for (const f of fresh) {
    if (f.day === todayKey || !(f.barCount > 0)) continue;
    const s = stored.get(f.day);
    if (s !== undefined && s.barCount === f.barCount && s.lastT === f.lastT) out.push(f.day);
  }
  return out;
}

/** Adds the bars whose time the map lacks; answers how many were added. */
export function addNewBars(map: Map<number, Bar>, bars: readonly Bar[]): number {
  let n = 0;
  for (const b of bars) {
    if (map.has(b.time)) continue;
    map.set(b.time, b);
    n += 1;
  }
  return n;
}

/** The trading-day keys of the bars' times. */
export function barDays(bars: Iterable<Bar>): Set<string> {
  const out = new Set<string>();
  for (const b of bars) {
    const k = tradingDayKey(b.time);
    if (k !== "") out.add(k);
  }
  return out;
}

/** Day summaries of the map's bars on the given trading days (never complete). */
export function daySummariesFor(
  map: ReadonlyMap<number, Bar>,
  contract: string,
  tf: string,
  days: ReadonlySet<string>,
): DaySummary[] {
  if (days.size === 0) return [];
  const bars: Bar[] = [];
  for (const b of map.values()) if (days.has(tradingDayKey(b.time))) bars.push(b);
  return daySummariesOf(contract, tf, bars);
}
