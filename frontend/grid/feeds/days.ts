// Day arithmetic of the grid's data road, on trading-day keys "YYYY-MM-DD".

import { dayKeyOfDayNumber, dayKeyToUtcMs, tradingDayKey, weekdayOfDayNumber } from "../../analytics/exchangeTime";
import type { Bar } from "../../analytics/types";
import { tradingDayStartMs } from "../../market/contracts";

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;

function dayNumberOfKey(key: string): number {
  const ms = dayKeyToUtcMs(key);
  return ms === null ? NaN : Math.floor(ms / DAY_MS);
}

/** The calendar date after a key's date. */
export function nextDayKey(key: string): string {
  return dayKeyOfDayNumber(dayNumberOfKey(key) + 1);
}

/** The last millisecond of a trading day: the next date's trading start minus 1 ms. */
export function tradingDayEndMs(key: string): number {
  return tradingDayStartMs(nextDayKey(key)) - 1;
}

/** The n-th weekday counted back from a day key, the day itself counting when it is a weekday. */
export function nthWeekdayBack(dayKey: string, n: number): string {
  let day = dayNumberOfKey(dayKey);
  if (!Number.isFinite(day)) return dayKey;
  let count = 0;
  for (;;) {
    const w = weekdayOfDayNumber(day);
    if (w !== 0 && w !== 6) count += 1;
    if (count >= n) return dayKeyOfDayNumber(day);
    day -= 1;
  }
}

/** Distinct trading days of the bars of all the lists together. */
export function countTradingDays(...lists: (readonly Bar[])[]): number {
  const days = new Set<string>();
  for (const bars of lists) for (const b of bars) days.add(tradingDayKey(b.time));
  return days.size;
}

/** 17:00 exchange time on the date before the key: where that Globex day begins. */
export function databentoDayStartMs(key: string): number {
  // The clocks change at 02:00, so 17:00 is an hour after 16:00 on every date.
  return tradingDayStartMs(key) + HOUR_MS;
}
