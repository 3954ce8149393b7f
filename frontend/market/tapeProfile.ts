// The tape profile: live ticks collected by price between bars (the tick tail drawn
// beside the developing period). Adding a tick is one map update; the renderer reads
// a snapshot and regroups it to its row size.

import { round8 } from "../analytics/profileUnits";

const defaultStep = 0.25;

export interface TapeProfile {
  readonly priceStep: number;
  /** Price index (price / step, rounded) -> volume. */
  readonly rows: Map<number, number>;
  trades: number;
  /** NaN before the first tick. */
  lastPrice: number;
  /** Epoch ms of the latest tick; 0 before the first. */
  lastAt: number;
  rebasedAt: number;
}

export interface TapeSnapshotRow {
  price: number;
  volume: number;
}

export interface TapeSnapshot {
  rows: TapeSnapshotRow[];
  tickSize: number;
  /** First and last row price; NaN when there are no rows. */
  low: number;
  high: number;
  trades: number;
  lastPrice: number;
  lastAt: number;
  rebasedAt: number;
}

export interface GroupedTapeRow {
  tickIndex: number;
  price: number;
  volume: number;
}

function positiveOr(value: number, fallback: number): number {
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

export function createTapeProfile(priceStep: number): TapeProfile {
  return {
    priceStep: positiveOr(priceStep, defaultStep),
    rows: new Map(),
    trades: 0,
    lastPrice: NaN,
    lastAt: 0,
    rebasedAt: 0,
  };
}

/** Adds one tick; false (and nothing changed) for a price that is not finite and positive. */
export function addTapeTrade(profile: TapeProfile, tick: { price: number; size?: number; at: number }): boolean {
  const { price, at } = tick;
  if (!(Number.isFinite(price) && price > 0)) return false;
  const size = tick.size !== undefined && Number.isFinite(tick.size) && tick.size > 0 ? tick.size : 0;
  const i = Math.round(price / profile.priceStep);
  profile.rows.set(i, (profile.rows.get(i) ?? 0) + size);
  profile.trades += 1;
  profile.lastPrice = price;
  if (Number.isFinite(at) && at > profile.lastAt) profile.lastAt = at;
  return true;
}

/** Starts the tail afresh (a new or updated latest bar has taken the earlier ticks in). */
export function rebaseTape(profile: TapeProfile, at: number): void {
  profile.rows.clear();
  profile.trades = 0;
  profile.rebasedAt = Number.isFinite(at) ? at : 0;
}

export function tapeSnapshot(profile: TapeProfile): TapeSnapshot {
  const step = profile.priceStep;
  const rows = [...profile.rows.keys()]
    .sort((a, b) => a - b)
    .map((i) => ({ price: round8(i * step), volume: profile.rows.get(i)! }));
  return {
    rows,
    tickSize: step,
    low: rows.length > 0 ? rows[0].price : NaN,
    high: rows.length > 0 ? rows[rows.length - 1].price : NaN,
    trades: profile.trades,
    lastPrice: profile.lastPrice,
    lastAt: profile.lastAt,
    rebasedAt: profile.rebasedAt,
  };
}

/**
 * The snapshot's rows summed into rows of the chart's step (a whole number of ticks,
 * at least one). A row's price is its group index times the group's span in ticks:
 * with a step that is not a whole number of ticks (tick 0.3, step 1.0 groups 3
 * ticks), index x step would place the rows off their ticks.
 */
export function groupTapeRows(
  snapshot: { readonly rows: readonly TapeSnapshotRow[]; readonly tickSize: number },
  step: number,
): GroupedTapeRow[] {
  const s = positiveOr(step, defaultStep);
  const tick = positiveOr(snapshot.tickSize, defaultStep);
  const group = Math.max(1, Math.round(s / tick));
  const sums = new Map<number, number>();
  for (const r of snapshot.rows) {
    const g = Math.round(Math.round(r.price / tick) / group);
    sums.set(g, (sums.get(g) ?? 0) + r.volume);
  }
  return [...sums.keys()]
    .sort((a, b) => a - b)
    .map((g) => ({ tickIndex: g, price: round8(g * group * tick), volume: sums.get(g)! }));
}
