// The replay clock: speed tables, the bar counts at which TPO periods end, the
// period a replay position lies in, stepping between period ends, and how many
// bars to advance for the time elapsed. Pure: elapsed time is always an argument.

import type { Bar } from "./types";

export interface ReplaySpeed {
  readonly label: string;
  readonly msPerPeriod: number;
}

/** Period-paced speeds (one period per beat), indexed by the preference `replaySpeed2`. */
export const replaySpeeds: readonly ReplaySpeed[] = Object.freeze([
  { label: "⅛×", msPerPeriod: 5200 },
  { label: "¼×", msPerPeriod: 2600 },
  { label: "0.5×", msPerPeriod: 1300 },
  { label: "1×", msPerPeriod: 650 },
  { label: "2×", msPerPeriod: 325 },
  { label: "4×", msPerPeriod: 160 },
]);

export const defaultReplaySpeed = 3;

export interface RealSpeed {
  readonly label: string;
  /** Times real time. */
  readonly multiple: number;
}

/** Real-time speeds, indexed by the preference `replayRealSpeed`. */
export const replayRealSpeeds: readonly RealSpeed[] = Object.freeze([
  { label: "Real", multiple: 1 },
  { label: "2×", multiple: 2 },
  { label: "4×", multiple: 4 },
  { label: "8×", multiple: 8 },
  { label: "16×", multiple: 16 },
  { label: "32×", multiple: 32 },
  { label: "64×", multiple: 64 },
]);

export const defaultReplayRealSpeed = 5;

function indexIn(v: unknown, length: number): number | null {
  return typeof v === "number" && Number.isInteger(v) && v >= 0 && v < length ? v : null;
}

/**
 * The speed index from stored preferences: `replaySpeed2`, else the older
 * `replaySpeed` (an index into a list without the two slowest speeds) moved up by
 * two, else the default.
 */
export function storedReplaySpeed(prefs: { readonly replaySpeed2?: unknown; readonly replaySpeed?: unknown }): number {
  const current = indexIn(prefs.replaySpeed2, replaySpeeds.length);
  if (current !== null) return current;
  const old = prefs.replaySpeed;
  if (typeof old === "number" && Number.isInteger(old) && old >= 0) return Math.min(old + 2, replaySpeeds.length - 1);
  return defaultReplaySpeed;
}

/** The real-time speed index from `replayRealSpeed`, else the default (32×). */
export function storedRealSpeed(value: unknown): number {
  return indexIn(value, replayRealSpeeds.length) ?? defaultReplayRealSpeed;
}

export interface ReplayClock {
  /** The first bar's time. */
  readonly anchor: number;
  /** Period minutes × 60,000. */
  readonly periodMs: number;
}

export interface ReplayStep {
  /** 1-based period. */
  readonly step: number;
  /** The position is exactly at the period's end. */
  readonly complete: boolean;
  /** Progress inside the period, 0 .. 1. */
  readonly frac: number;
}

/** The most common positive spacing between consecutive bars in ms, the smaller on equal counts; 60,000 without one. */
export function typicalBarInterval(bars: readonly Pick<Bar, "time">[]): number {
  const counts = new Map<number, number>();
  for (let i = 1; i < bars.length; i++) {
    const d = bars[i].time - bars[i - 1].time;
    if (d > 0 && Number.isFinite(d)) counts.set(d, (counts.get(d) ?? 0) + 1);
  }
  let best = 60_000;
  let bestCount = 0;
  for (const [d, n] of counts) {
    if (n > bestCount || (n === bestCount && d < best)) {
      best = d;
      bestCount = n;
    }
  }
  return best;
}

/** Real milliseconds per bar at a multiple of real time. */
export function msPerBarAt(intervalMs: number, multiple: number): number {
  return Math.max(1, intervalMs) / Math.max(1, multiple);
}

/** The bar counts at the end of each period, ascending; the last is the number of bars. */
export function periodEnds(bars: readonly Pick<Bar, "time">[], clock: ReplayClock): number[] {
  const out: number[] = [];
  const n = bars.length;
  const periodMs = clock.periodMs > 0 ? clock.periodMs : 60_000;
  const periodOf = (t: number) => Math.floor((t - clock.anchor) / periodMs);
  for (let i = 1; i <= n; i++) {
    if (i === n || periodOf(bars[i].time) !== periodOf(bars[i - 1].time)) out.push(i);
  }
  return out;
}

/** The bar count at the end of period round(k), k clamped to the periods there are; 0 when none. */
export function boundaryAt(boundaries: readonly number[], k: number): number {
  if (boundaries.length === 0) return 0;
  const i = Math.min(boundaries.length, Math.max(1, Math.round(Number.isFinite(k) ? k : 1)));
  return boundaries[i - 1];
}

/** The period a position (bars shown) lies in, whether it sits at the period's end and how far into it. */
export function replayStep(boundaries: readonly number[], position: number): ReplayStep {
  if (boundaries.length === 0 || !(position > 0)) return { step: 1, complete: false, frac: 0 };
  const pos = Math.min(position, boundaries[boundaries.length - 1]);
  let i = 0;
  while (boundaries[i] < pos) i++;
  const end = boundaries[i];
  const prev = i === 0 ? 0 : boundaries[i - 1];
  return { step: i + 1, complete: pos === end, frac: (pos - prev) / Math.max(1, end - prev) };
}

/** The first period end above the position, else the last; 0 without any. */
export function nextBoundary(boundaries: readonly number[], position: number): number {
  if (boundaries.length === 0) return 0;
  for (const b of boundaries) if (b > position) return b;
  return boundaries[boundaries.length - 1];
}

/** The last period end below the position, else the first: never below the first. */
export function prevBoundary(boundaries: readonly number[], position: number): number {
  if (boundaries.length === 0) return 0;
  let out = boundaries[0];
  for (const b of boundaries) if (b < position) out = b;
  return out;
}

/** Whole bars to advance for the elapsed time at `msPerUnit` per unit of `barsInUnit` bars, and the fraction carried over. */
export function replayAdvance(
  barsInUnit: number,
  msPerUnit: number,
  elapsedMs: number,
  carry: number,
): { bars: number; carry: number } {
  const x =
    (Math.max(1, barsInUnit) * Math.max(0, elapsedMs)) / Math.max(1, msPerUnit) + (Number.isFinite(carry) ? carry : 0);
  const bars = Math.floor(x);
  return { bars, carry: x - bars };
}
