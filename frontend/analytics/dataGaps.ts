// Holes in the minute tape, and the late spike of the last hour.
//
// A hole is where minutes are missing between two neighbouring bars (a sleep, a
// dropped connection, a feed restart). Reads that measure speed or the shape of
// a move refuse to read across one: price moved unseen there.

import type { Bar } from "./types";
import { asEpochMs, asPrice, type EpochMs, type Price } from "./profileUnits";

const MINUTE_MS = 60_000;

export interface DataGap {
  /** Start of the first missing minute. */
  readonly fromTime: EpochMs;
  /** Time of the bar after the hole. */
  readonly toTime: EpochMs;
  /** Missing minutes. */
  readonly minutes: number;
}

/** Fewest missing minutes that make a hole. */
export const DATA_GAP_MINIMUM = 3;

/** Holes of at least `minimum` missing minutes between neighbouring bars (sorted by time). */
export function findDataGaps(bars: readonly Pick<Bar, "time">[], minimum = DATA_GAP_MINIMUM): DataGap[] {
  const out: DataGap[] = [];
  for (let i = 1; i < bars.length; i++) {
    const earlier = bars[i - 1].time;
    const later = bars[i].time;
    const missing = Math.round((later - earlier) / MINUTE_MS) - 1;
    if (missing >= minimum)
      out.push({ fromTime: asEpochMs(earlier + MINUTE_MS), toTime: asEpochMs(later), minutes: missing });
  }
  return out;
}

/** Whether some hole overlaps the interval [from, to]. */
export function overlapsDataGap(gaps: readonly DataGap[], from: number, to: number): boolean {
  for (const g of gaps) if (from < g.toTime && to > g.fromTime) return true;
  return false;
}

/** Missing minutes over all holes. */
export function dataGapMinutes(gaps: readonly DataGap[]): number {
  let sum = 0;
  for (const g of gaps) sum += g.minutes;
  return sum;
}

// ---------------------------------------------------------------------------
// Closing spike

export interface ClosingSpike {
  readonly dir: "up" | "down";
  /** The extreme before the cutoff that the last part broke. */
  readonly base: Price;
  /** The extreme reached after the cutoff. */
  readonly extreme: Price;
  /** Distance from the base to the extreme (positive). */
  readonly size: number;
  /** End of the first bar that broke the base. */
  readonly startAt: EpochMs;
  /** Last close. */
  readonly close: Price;
  /** The session closed beyond the base. */
  readonly confirmed: boolean;
}

/**
 * The late break of the session's earlier range by the bars that end after
 * `cutoffMs`. Null without bars, across a hole in the tape, when either part is
 * empty, or when the last part broke neither extreme.
 */
export function closingSpike(bars: readonly Bar[], args: { readonly cutoffMs: number }): ClosingSpike | null {
  if (bars.length === 0 || findDataGaps(bars).length > 0) return null;
  const cutoff = args.cutoffMs;
  let h0 = -Infinity;
  let l0 = Infinity;
  let h1 = -Infinity;
  let l1 = Infinity;
  let lastCount = 0;
  for (const bar of bars) {
    if (bar.time + MINUTE_MS <= cutoff) {
      if (bar.high > h0) h0 = bar.high;
      if (bar.low < l0) l0 = bar.low;
    } else {
      lastCount++;
      if (bar.high > h1) h1 = bar.high;
      if (bar.low < l1) l1 = bar.low;
    }
  }
  if (lastCount === 0 || !Number.isFinite(h0) || !Number.isFinite(l0)) return null;
  const brokeUp = h1 > h0;
  const brokeDown = l1 < l0;
  if (!brokeUp && !brokeDown) return null;
  const close = bars[bars.length - 1].close;
  const closedAbove = brokeUp && close > h0;
  const closedBelow = brokeDown && close < l0;
  let dir: "up" | "down";
  if (closedAbove) dir = "up";
  else if (closedBelow) dir = "down";
  else if (brokeUp && brokeDown) dir = h1 - h0 >= l0 - l1 ? "up" : "down";
  else dir = brokeUp ? "up" : "down";

  let startAt = NaN;
  for (const bar of bars) {
    if (bar.time + MINUTE_MS <= cutoff) continue;
    if (dir === "up" ? bar.high > h0 : bar.low < l0) {
      startAt = bar.time + MINUTE_MS;
      break;
    }
  }
  const up = dir === "up";
  return {
    dir,
    base: asPrice(up ? h0 : l0),
    extreme: asPrice(up ? h1 : l1),
    size: up ? h1 - h0 : l0 - l1,
    startAt: asEpochMs(startAt),
    close: asPrice(close),
    confirmed: up ? closedAbove : closedBelow,
  };
}
