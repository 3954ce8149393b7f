// The minute bars already in the history cache for one grid symbol: about 90
// weekdays of the symbol's own contract, and before them the stitched bars of the
// earlier roll contracts. Two shelves: "ib" holds IB minute bars (tf "1m"),
// "tick" the minute bars built from trades ("tick-1m") and from Databento and
// Rithmic minute history ("grid-tick-1m"); a "tick-1m" bar wins its minute.

import { tradingDayKey } from "../../analytics/exchangeTime";
import type { Bar } from "../../analytics/types";
import { rollSchedule, stitchRolledBars, storeKeyOf, tradingDayStartMs } from "../../market/contracts";
import { gridTickTf, ibMinuteTf, tickStoreTf, type HistoryCache } from "../../store/historyCache";
import type { Shelf, StoredBars } from "./feedHub";
import { countTradingDays, nthWeekdayBack, tradingDayEndMs } from "./days";
import { gridContractOf } from "./gridContracts";

/** Weekdays of the look-back, today counting when it is one. */
export const storedLookbackWeekdays = 90;

/** The series of each shelf; later ones win a minute. */
export const storedShelfTf: Readonly<Record<Shelf, readonly string[]>> = Object.freeze({
  ib: [ibMinuteTf],
  tick: [gridTickTf, tickStoreTf],
});

export const emptyStoredBars: StoredBars = Object.freeze({
  older: [],
  front: [],
  reignFromMs: null,
  storeOn: false,
  shelf: null,
});

export interface StoredBarsDeps {
  openHistoryCache(): Promise<HistoryCache | null>;
  now(): number;
}

export function createStoredBars(deps: StoredBarsDeps) {
  async function shelfBars(cache: HistoryCache, key: string, shelf: Shelf, from: number, to: number): Promise<Bar[]> {
    const tfs = storedShelfTf[shelf];
    if (tfs.length === 1) return cache.getBars(key, tfs[0], from, to);
    const lists = await Promise.all(tfs.map((tf) => cache.getBars(key, tf, from, to)));
    const byMinute = new Map<number, Bar>();
    for (const list of lists) for (const b of list) byMinute.set(b.time, b);
    return [...byMinute.values()].sort((a, b) => a.time - b.time);
  }

  async function readShelfBars(root: string, contractMonth: string, shelf: Shelf, now: number): Promise<StoredBars> {
    let cache: HistoryCache | null;
    try {
      cache = await deps.openHistoryCache();
    } catch {
      cache = null;
    }
    if (cache === null) return emptyStoredBars;
    try {
      const today = tradingDayKey(now);
      const firstDay = nthWeekdayBack(today, storedLookbackWeekdays);
      const from = tradingDayStartMs(firstDay);
      const front = await shelfBars(cache, storeKeyOf(root, contractMonth), shelf, from, now);
      const alone: StoredBars = { older: [], front, reignFromMs: null, storeOn: true, shelf };
      let schedule;
      try {
        schedule = rollSchedule(root, firstDay, today);
      } catch {
        return alone;
      }
      const at = schedule.segments.findIndex((s) => s.contract === contractMonth);
      if (at <= 0) return alone;
      const earlier = schedule.segments.slice(0, at);
      const lists = await Promise.all(
        earlier.map((s) =>
          shelfBars(cache, storeKeyOf(root, s.contract), shelf, tradingDayStartMs(s.fromDay), tradingDayEndMs(s.toDay)),
        ),
      );
      const byContract = new Map<string, Bar[]>();
      earlier.forEach((s, i) => byContract.set(s.contract, lists[i]));
      const older = stitchRolledBars({ ...schedule, segments: earlier }, byContract).bars;
      if (older.length === 0) return alone;
      const reignFromMs = tradingDayStartMs(schedule.segments[at].fromDay);
      return { older, front: front.filter((b) => b.time >= reignFromMs), reignFromMs, storeOn: true, shelf };
    } catch {
      return emptyStoredBars;
    }
  }

  /** One shelf, or without one the shelf that holds more: IB unless the tick shelf covers more trading days. */
  async function readStoredBars(root: string, contractMonth: string, shelf?: Shelf | null): Promise<StoredBars> {
    const now = deps.now();
    if (shelf === "ib" || shelf === "tick") return readShelfBars(root, contractMonth, shelf, now);
    const [ib, tick] = await Promise.all([
      readShelfBars(root, contractMonth, "ib", now),
      readShelfBars(root, contractMonth, "tick", now),
    ]);
    const days = (s: StoredBars) => countTradingDays(s.older, s.front);
    if (ib.storeOn) return tick.storeOn && days(tick) > days(ib) ? tick : ib;
    return tick.storeOn ? tick : ib;
  }

  async function storedBarsOfSymbol(symbol: string, shelf?: Shelf | null): Promise<StoredBars> {
    const c = gridContractOf(symbol, deps.now());
    if (c === null) return emptyStoredBars;
    return readStoredBars(c.symbol, c.contractMonth, shelf);
  }

  return { readShelfBars, readStoredBars, storedBarsOfSymbol };
}

export type StoredBarsReader = ReturnType<typeof createStoredBars>;
