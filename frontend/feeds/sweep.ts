// The sweep range of newly ingested bars: the price span the chart checks alerts
// and plans against. A bar far from the last accepted close (a bad print, or the
// first bar after a contract change) is held back until the next bar confirms the
// jump, so one stray price never sweeps every level in between.

import type { Trade } from "../analytics/types";

/** Farther than this from the reference close, a bar waits for confirmation. */
export const farLimitTicks = 10_000;

export interface SweepBar {
  readonly low: number;
  readonly high: number;
  readonly close: number;
  /** Exactly false: the bar moves the reference but does not extend the range. */
  readonly sweep?: boolean;
}

export interface SweepState {
  /** The last accepted close. */
  readonly ref: number | null;
  /** A far close held back until confirmed. */
  readonly far: number | null;
}

export interface SweepResult {
  /** +Infinity when no bar extended the range. */
  lo: number;
  /** -Infinity when no bar extended the range. */
  hi: number;
  lastC: number | null;
  /** The reference at the start, or the confirmed far close. */
  prev: number | null;
  state: SweepState;
  dropped: number;
}

export const emptySweepState: SweepState = Object.freeze({ ref: null, far: null });

function usable(b: SweepBar, tick: number): boolean {
  if (!Number.isFinite(b.close) || !(Number.isFinite(tick) && tick > 0)) return false;
  const lo = b.low / tick;
  const hi = b.high / tick;
  return Number.isSafeInteger(Math.round(lo)) && Number.isSafeInteger(Math.round(hi)) && hi - lo <= farLimitTicks;
}

/** Ticks from the price to the nearest edge of the bar; 0 inside it. */
function ticksAway(b: SweepBar, price: number, tick: number): number {
  return Math.max(0, b.low - price, price - b.high) / tick;
}

export function sweepRange(bars: readonly SweepBar[], state: SweepState, tick: number): SweepResult {
  let ref = state.ref;
  let far = state.far;
  let prev = ref;
  let lo = Infinity;
  let hi = -Infinity;
  let lastC: number | null = null;
  let dropped = 0;
  for (const b of bars) {
    if (!usable(b, tick)) {
      dropped += 1;
      continue;
    }
    if (ref !== null && ticksAway(b, ref, tick) > farLimitTicks) {
      if (far !== null && ticksAway(b, far, tick) <= farLimitTicks) {
        // Confirmed: the market really is over there; the span starts afresh from it.
        prev = far;
        lo = Infinity;
        hi = -Infinity;
      } else {
        far = b.close;
        dropped += 1;
        continue;
      }
    }
    if (b.sweep !== false) {
      if (b.low < lo) lo = b.low;
      if (b.high > hi) hi = b.high;
    }
    ref = b.close;
    lastC = b.close;
    far = null;
  }
  return { lo, hi, lastC, prev, state: { ref, far }, dropped };
}

/** The state after walking the bars in time order from nothing. */
export function sweepState(bars: readonly (SweepBar & { readonly time: number })[], tick: number): SweepState {
  const sorted = [...bars].sort((a, b) => a.time - b.time);
  return sweepRange(sorted, emptySweepState, tick).state;
}

/** One single-price bar per valid trade. */
export function tradesAsBars(trades: readonly Trade[]): SweepBar[] {
  const out: SweepBar[] = [];
  for (const t of trades) {
    if (!(Number.isFinite(t.price) && t.price > 0 && Number.isFinite(t.size) && t.size >= 0 && Number.isFinite(t.tMs)))
      continue;
    out.push({ low: t.price, high: t.price, close: t.price });
  }
  return out;
}
