// What the program's desktop self-check (and the browser tests through it) can ask
// of the grid in front: its layout as stored, a drawing change of one cell, made
// as the chart's drawing tools make it (plain data through the window's layout
// undo), and the feed it reads; and minutes written to the history cache for the
// grid's roots, as a feed would have stored them.

import { tradingDayKey } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";
import { rollSchedule, storeKeyOf, type FeedId, type RollSegment } from "../market/contracts";
import { gridTickTf, openHistoryCache } from "../store/historyCache";
import type { GridDrawing } from "./drawings/gridDrawing";
import { gridContractOf } from "./feeds/gridContracts";
import type { GridLayout } from "./window/gridLayout";

export interface FrontGrid {
  label: string;
  layout(): GridLayout;
  patchDrawings(index: number, drawings: readonly GridDrawing[]): boolean;
  chooseFeed(feed: FeedId): void;
}

let front: FrontGrid | null = null;

/** The active grid offers itself; answers the function that withdraws it. */
export function offerFrontGrid(grid: FrontGrid): () => void {
  front = grid;
  return () => {
    if (front === grid) front = null;
  };
}

/** The grid in front, or null when a chart (or nothing) is in front. */
export function frontGrid(): FrontGrid | null {
  return front;
}

const minuteMs = 60_000;

/**
 * Writes `minutes` one-minute bars ending before the current minute for each
 * root's grid contract, on the shelf of bars built from trades, walking from
 * `prices[root]`. Each minute goes to the contract that was the front one on its
 * trading day, as a feed following the rolls would have stored it, so a history
 * longer than the current contract's reign reads back whole. Answers the bars
 * written per root, under the store key of its current contract; null outside
 * the program.
 */
export async function seedGridMinutes(
  prices: Readonly<Record<string, number>>,
  minutes: number,
  now: number = Date.now(),
): Promise<Record<string, number> | null> {
  const cache = await openHistoryCache();
  if (cache === null) return null;
  const end = Math.floor(now / minuteMs) * minuteMs;
  const out: Record<string, number> = {};
  for (const [root, price] of Object.entries(prices)) {
    const c = gridContractOf(root, now);
    if (c === null) continue;
    const tick = price / 20_000;
    const bars: Bar[] = [];
    let p = price;
    for (let i = minutes; i >= 1; i--) {
      const open = p;
      p = open + Math.sin(i / 23) * tick * 3 + Math.cos(i / 7) * tick * 2;
      bars.push({
        time: end - i * minuteMs,
        open,
        high: Math.max(open, p) + tick,
        low: Math.min(open, p) - tick,
        close: p,
        volume: 50 + (i % 37),
      });
    }
    for (const [month, own] of minutesByFrontContract(c.symbol, c.contractMonth, bars, now))
      await cache.upsertBars(storeKeyOf(c.symbol, month), gridTickTf, own);
    out[storeKeyOf(c.symbol, c.contractMonth)] = bars.length;
  }
  return out;
}

/**
 * Time-ordered bars split by the contract that was the front one on each bar's
 * trading day (the current contract for days the root's schedule does not cover).
 */
export function minutesByFrontContract(
  root: string,
  current: string,
  bars: readonly Bar[],
  now: number,
): Map<string, Bar[]> {
  const out = new Map<string, Bar[]>();
  if (bars.length === 0) return out;
  let segments: readonly RollSegment[] = [];
  try {
    segments = rollSchedule(root, tradingDayKey(bars[0].time), tradingDayKey(now)).segments;
  } catch {
    // a root without a roll schedule keeps everything on its current contract
  }
  for (const b of bars) {
    const day = tradingDayKey(b.time);
    const month = segments.find((s) => s.fromDay <= day && day <= s.toDay)?.contract ?? current;
    const list = out.get(month);
    if (list === undefined) out.set(month, [b]);
    else list.push(b);
  }
  return out;
}
