// The two writers that put what the grid's feed hubs receive live into the history
// cache, so that a symbol opened later starts from stored minutes:
//
// - the trade accumulator folds live trade batches into minute bars with volume at
//   price and writes complete minutes as "tick-1m" bars and volume rows, 2 s after
//   the last change;
// - the IB minute store writes the IB hub's new or changed minutes as "1m" bars
//   and refreshes the day summaries of the days they touch, 2 s after the last note.
//
// Each opens the cache once; a cache that cannot be opened makes it keep nothing.

import { tradingDayKey } from "../../analytics/exchangeTime";
import type { Bar, Trade, VapRow } from "../../analytics/types";
import { instrumentOf, tradingDayStartMs } from "../../market/contracts";
import { tradingDayEndMs } from "./days";
import { daySummariesOf, ibMinuteTf, tickStoreTf, type HistoryCache } from "../../store/historyCache";
import {
  addTradesToTape,
  createTradeTape,
  flushTapeMinutes,
  markDirtyMinutes,
  type TradeTape,
} from "../../feeds/trade-tape";

export const writerFlushMs = 2_000;
export const accumulatorKeepMinutes = 60;
const MINUTE_MS = 60_000;

export interface WriterTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

type TradeStore = Pick<HistoryCache, "upsertBars" | "upsertVap">;
type MinuteStore = Pick<HistoryCache, "upsertBars" | "getBars" | "getDaySummaries" | "upsertDaySummaries">;

/** The writer's one opening of the cache: the first answer (or null after a failure) is kept. */
function openOnce<T>(open: () => Promise<T | null>): () => Promise<T | null> {
  let opened: Promise<T | null> | null = null;
  return () => {
    if (opened === null) opened = open().catch(() => null);
    return opened;
  };
}

/** Runs flushes one after the other, so two never write the same entries at once. */
function serialised(run: () => Promise<void>): () => Promise<void> {
  let last: Promise<void> = Promise.resolve();
  return () => {
    last = last.then(run, run);
    return last;
  };
}

// ---------------------------------------------------------------------------
// Live trades

export interface TradeBarAccumulatorOptions {
  openCache(): Promise<TradeStore | null>;
  /** Asked once per flush; false discards the complete minutes. */
  maySave?(): boolean | Promise<boolean>;
  flushDelayMs?: number;
  keepMinutes?: number;
  timers: WriterTimers;
}

interface AccEntry {
  readonly key: string;
  /** The hub's tag of the subscription that feeds it. */
  readonly tag: string;
  readonly acc: TradeTape;
  /** Minute start before which trades are ignored. */
  floor: number;
  failed: boolean;
}

export interface TradeBarAccumulator {
  fold(storeKey: string, tag: string, trades: readonly Trade[]): void;
  flush(): Promise<void>;
  /** For tests: the active entry of a key. */
  entryOf(storeKey: string): { tag: string; floor: number; tape: TradeTape } | null;
  retiredCount(): number;
}

function tickSizeOfKey(storeKey: string): number {
  const at = storeKey.indexOf(":");
  return instrumentOf(at > 0 ? storeKey.slice(0, at) : storeKey).tickSize;
}

export function tradeBarAccumulator(o: TradeBarAccumulatorOptions): TradeBarAccumulator {
  const delay = o.flushDelayMs ?? writerFlushMs;
  const keep = o.keepMinutes ?? accumulatorKeepMinutes;
  const cache = openOnce(o.openCache);
  const active = new Map<string, AccEntry>();
  let retired: AccEntry[] = [];
  let timer: unknown = null;

  function schedule(): void {
    if (timer !== null) return;
    timer = o.timers.setTimeout(() => {
      timer = null;
      void flush();
    }, delay);
  }

  /** Writes the entry's complete dirty minutes; false when the write failed. */
  async function flushEntry(e: AccEntry, store: TradeStore | null, may: boolean): Promise<boolean> {
    const rows: VapRow[] = flushTapeMinutes(e.acc);
    e.failed = false;
    if (rows.length === 0 || store === null || !may) return true;
    const bars: Bar[] = [];
    let last = NaN;
    for (const r of rows) {
      if (r.t === last) continue;
      last = r.t;
      const b = e.acc.bars.get(r.t);
      if (b !== undefined) bars.push(b);
    }
    try {
      await store.upsertBars(e.key, tickStoreTf, bars);
      await store.upsertVap(e.key, rows);
      return true;
    } catch {
      markDirtyMinutes(e.acc, rows);
      e.failed = true;
      return false;
    }
  }

  /** Keeps the last `keep` minutes (and every minute still to be written). */
  function trim(e: AccEntry): void {
    if (e.acc.trades === 0) return;
    let cut = Math.floor(e.acc.lastTradeMs / MINUTE_MS) * MINUTE_MS - keep * MINUTE_MS;
    for (const m of e.acc.dirtyMinutes) if (m < cut) cut = m;
    if (cut <= e.floor) return;
    for (const m of [...e.acc.byMinute.keys()]) if (m < cut) e.acc.byMinute.delete(m);
    for (const m of [...e.acc.bars.keys()]) if (m < cut) e.acc.bars.delete(m);
    e.floor = cut;
  }

  const flush = serialised(async () => {
    if (timer !== null) {
      o.timers.clearTimeout(timer);
      timer = null;
    }
    const taken = retired;
    retired = [];
    const store = await cache();
    let may = true;
    try {
      may = (await (o.maySave?.() ?? true)) === true;
    } catch {
      may = false;
    }
    for (const e of taken) if (!(await flushEntry(e, store, may))) retired.push(e);
    let activeFailed = false;
    for (const e of [...active.values()]) {
      if (!(await flushEntry(e, store, may))) activeFailed = true;
      trim(e);
    }
    if (retired.length > 0 || activeFailed) schedule();
  });

  return {
    fold(storeKey, tag, trades) {
      if (!Array.isArray(trades)) return;
      let e = active.get(storeKey);
      if (e === undefined || e.tag !== tag) {
        let earliest = Infinity;
        for (const t of trades) if (Number.isFinite(t.tMs) && t.tMs < earliest) earliest = t.tMs;
        if (earliest === Infinity) return;
        if (e !== undefined) retired.push(e);
        // Trades before the subscription began are missing from its first minute,
        // so that minute is never written.
        e = {
          key: storeKey,
          tag,
          acc: createTradeTape(tickSizeOfKey(storeKey)),
          floor: Math.floor(earliest / MINUTE_MS) * MINUTE_MS + MINUTE_MS,
          failed: false,
        };
        active.set(storeKey, e);
      }
      const floor = e.floor;
      const kept = trades.every((t) => t.tMs >= floor) ? trades : trades.filter((t) => t.tMs >= floor);
      const before = e.acc.trades;
      addTradesToTape(e.acc, kept);
      if (e.acc.trades > before) schedule();
    },
    flush,
    entryOf(storeKey) {
      const e = active.get(storeKey);
      return e === undefined ? null : { tag: e.tag, floor: e.floor, tape: e.acc };
    },
    retiredCount: () => retired.length,
  };
}

// ---------------------------------------------------------------------------
// IB minutes

export interface IbMinuteStoreOptions {
  openCache(): Promise<MinuteStore | null>;
  delayMs?: number;
  timers: WriterTimers;
}

export interface IbMinuteStore {
  note(storeKey: string, bars: readonly Bar[]): void;
  flush(): Promise<void>;
  /** For tests: minutes waiting per key. */
  pendingCount(storeKey: string): number;
}

export function ibMinuteStore(o: IbMinuteStoreOptions): IbMinuteStore {
  const delay = o.delayMs ?? writerFlushMs;
  const cache = openOnce(o.openCache);
  let pending = new Map<string, Map<number, Bar>>();
  let timer: unknown = null;

  function schedule(): void {
    if (timer !== null) return;
    timer = o.timers.setTimeout(() => {
      timer = null;
      void flush();
    }, delay);
  }

  /** Summaries of the written days, each keeping the complete mark stored for it. */
  async function writeSummaries(store: MinuteStore, key: string, bars: readonly Bar[]): Promise<void> {
    const days = [...new Set(bars.map((b) => tradingDayKey(b.time)))].filter((d) => d !== "").sort();
    if (days.length === 0) return;
    const from = tradingDayStartMs(days[0]);
    const to = tradingDayEndMs(days[days.length - 1]);
    const stored = await store.getBars(key, ibMinuteTf, from, to);
    const wanted = new Set(days);
    const marks = new Map<string, boolean>();
    for (const s of await store.getDaySummaries(key, ibMinuteTf)) marks.set(s.day, s.complete);
    const summaries = daySummariesOf(key, ibMinuteTf, stored)
      .filter((s) => wanted.has(s.day))
      .map((s) => ({ ...s, complete: marks.get(s.day) ?? false }));
    if (summaries.length > 0) await store.upsertDaySummaries(summaries);
  }

  const flush = serialised(async () => {
    if (timer !== null) {
      o.timers.clearTimeout(timer);
      timer = null;
    }
    if (pending.size === 0) return;
    const taken = pending;
    pending = new Map();
    const store = await cache();
    if (store === null) return;
    for (const [key, minutes] of taken) {
      const bars = [...minutes.values()].sort((a, b) => a.time - b.time);
      try {
        await store.upsertBars(key, ibMinuteTf, bars);
      } catch {
        // Back in the queue, unless a newer bar of the minute was noted meanwhile.
        const now = pending.get(key) ?? new Map<number, Bar>();
        for (const b of bars) if (!now.has(b.time)) now.set(b.time, b);
        if (now.size > 0) pending.set(key, now);
        continue;
      }
      try {
        await writeSummaries(store, key, bars);
      } catch {
        // the bars are stored; the summaries follow with the next write of the day
      }
    }
    if (pending.size > 0) schedule();
  });

  return {
    note(storeKey, bars) {
      if (!Array.isArray(bars) || bars.length === 0) return;
      let minutes = pending.get(storeKey);
      if (minutes === undefined) {
        minutes = new Map();
        pending.set(storeKey, minutes);
      }
      for (const b of bars) minutes.set(b.time, b);
      schedule();
    },
    flush,
    pendingCount: (storeKey) => pending.get(storeKey)?.size ?? 0,
  };
}
