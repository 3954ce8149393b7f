// The grid benchmarks' data: 90 weekday sessions of 1,380 one-minute bars (18:00
// to 17:00 exchange time, a seeded random walk on a 0.25 tick), 124,200 bars.

import { exchangeTimeZone, zoneOffsetMinutes, type Bar } from "../../frontend/analytics";

export const MIN = 60_000;
const DAY = 86_400_000;
export const DAYS = 90;
export const BARS_PER_DAY = 1380;
export const TICK = 0.25;

/** One minute opening at `openTicks`, a few ticks of range and some volume. */
export function minuteBar(rand: () => number, time: number, openTicks: number): Bar {
  const c = openTicks + Math.round((rand() - 0.5) * 6);
  const hi = Math.max(openTicks, c) + Math.floor(rand() * 4);
  const lo = Math.min(openTicks, c) - Math.floor(rand() * 4);
  const volume = Math.max(1, Math.round(900 * (0.5 + rand())));
  return { time, open: openTicks * TICK, high: hi * TICK, low: lo * TICK, close: c * TICK, volume };
}

/**
 * 90 weekdays of minutes ending on `lastDayMs`'s day (2026-06-19 unless given),
 * each session from 18:00 the evening before.
 */
export function makeMinutes(rand: () => number, lastDayMs: number = Date.UTC(2026, 5, 19)): Bar[] {
  const days: number[] = [];
  for (let day = Math.floor(lastDayMs / DAY); days.length < DAYS; day--) {
    const wd = (((day + 4) % 7) + 7) % 7;
    if (wd !== 0 && wd !== 6) days.unshift(day);
  }
  const bars: Bar[] = [];
  let ticks = Math.round(5300 / TICK);
  for (const day of days) {
    const evening = (day - 1) * DAY + 18 * 3_600_000;
    const open = evening - zoneOffsetMinutes(exchangeTimeZone, evening, -240) * MIN;
    for (let i = 0; i < BARS_PER_DAY; i++) {
      const bar = minuteBar(rand, open + i * MIN, ticks);
      ticks = Math.round(bar.close / TICK);
      bars.push(bar);
    }
  }
  return bars;
}
