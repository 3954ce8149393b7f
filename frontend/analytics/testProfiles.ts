// Small session builders for the tests of the multi-session reads (not used by
// the program). A session is given as its 30-minute periods, each
// [open, high, low, close]: the first minute trades the period's range, the
// other 29 sit at its close, so TPO counts, ranges and closes are exactly as
// written.

import { buildProfile, type Profile } from "./profile";
import type { ProfileConfigInput } from "./profileConfig";
import type { Bar } from "./types";

export const TEST_MIN = 60_000;
export const TEST_DAY = 86_400_000;
/** 09:30 New York on Monday 2026-01-05. */
export const TEST_T0 = Date.UTC(2026, 0, 5, 14, 30);

export type TestPeriod = readonly [open: number, high: number, low: number, close: number];

export function testBars(day: number, periods: readonly TestPeriod[], volume = 100): Bar[] {
  const bars: Bar[] = [];
  periods.forEach(([o, h, l, c], i) => {
    const start = TEST_T0 + day * TEST_DAY + i * 30 * TEST_MIN;
    bars.push({ time: start, open: o, high: h, low: l, close: c, volume });
    for (let m = 1; m < 30; m++) bars.push({ time: start + m * TEST_MIN, open: c, high: c, low: c, close: c, volume });
  });
  return bars;
}

/** One session's profile (day number `day` after the first test day). */
export function testSession(periods: readonly TestPeriod[], config: ProfileConfigInput = {}, day = 0): Profile {
  return buildProfile(testBars(day, periods), config);
}

/** Sessions on consecutive days; null gives an empty session. */
export function testSessions(
  list: readonly (readonly TestPeriod[] | null)[],
  config: ProfileConfigInput = {},
): Profile[] {
  return list.map((periods, i) => buildProfile(periods === null ? [] : testBars(i, periods), config));
}

/** A session of `periods` periods that all trade [low, high]: a box whose POC sits in its middle. */
export function testBox(
  low: number,
  high: number,
  { open = low, close = (low + high) / 2, periods = 3 }: { open?: number; close?: number; periods?: number } = {},
): TestPeriod[] {
  return Array.from({ length: periods }, (_, i): TestPeriod => [i === 0 ? open : close, high, low, close]);
}
