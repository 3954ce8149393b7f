// The live trade tape of one stream: every trade folds into its minute's bar and
// into that minute's volume at price (split by aggressor side), and the minutes
// that changed are remembered so that finished ones can be written to the history
// cache as whole rows. The tape is owned by one stream on the window's one thread.

import type { VapSource } from "../analytics/profileConfig";
import type { Bar, Trade, VapRow } from "../analytics/types";
import { tickStoreTf } from "../store/historyCache";
import { updateLiveSpine, type LiveSpine } from "./live-spine";
import { foldTrades, rowsOfMinute, type FoldRow, type MinuteRows } from "../market/tradeFold";

const MINUTE_MS = 60_000;

/** Volume at one price of one minute. */
export type TapeRow = FoldRow;

export interface TradeTape {
  readonly tickSize: number;
  /** Minute start -> tick index -> totals. */
  readonly byMinute: MinuteRows;
  readonly bars: Map<number, Bar>;
  /** Minutes changed since they were last flushed. */
  readonly dirtyMinutes: Set<number>;
  /** The largest trade time folded so far; 0 before the first trade. */
  lastTradeMs: number;
  /** Trades folded (after validation). */
  trades: number;
}

export function createTradeTape(tickSize: number): TradeTape {
  if (!(Number.isFinite(tickSize) && tickSize > 0)) throw new RangeError("A trade tape needs a positive tick size.");
  return { tickSize, byMinute: new Map(), bars: new Map(), dirtyMinutes: new Set(), lastTradeMs: 0, trades: 0 };
}

/** Folds the trades in list order; answers the bars that changed, one per minute, ascending. */
export function addTradesToTape(tape: TradeTape, trades: readonly Trade[]): Bar[] {
  const r = foldTrades(trades, {
    bars: tape.bars,
    rows: tape.byMinute,
    tickSize: tape.tickSize,
    dirty: tape.dirtyMinutes,
  });
  if (r.lastMs > tape.lastTradeMs) tape.lastTradeMs = r.lastMs;
  tape.trades += r.folded;
  return r.changed;
}

export interface TradeBatchResult {
  spine: LiveSpine;
  changedBars: Bar[];
}

/**
 * Folds a batch into the tape, stores the changed bars into the stream's live bars
 * and brings the spine up to date with them; null when no bar changed.
 */
export function applyTradeBatch(
  tape: TradeTape,
  liveBars: Map<number, Bar>,
  spine: LiveSpine | null,
  boundaryMinEt: number,
  trades: readonly Trade[],
): TradeBatchResult | null {
  const changed = addTradesToTape(tape, trades);
  if (changed.length === 0) return null;
  for (const b of changed) liveBars.set(b.time, b);
  const next = updateLiveSpine(spine, { live: liveBars, depthBars: null, reignStartMs: 0, boundaryMinEt }, changed);
  return { spine: next, changedBars: changed };
}

export interface FlushOptions {
  /**
   * The stream is stopping: the minute still filling is written too, since the tape
   * is dropped afterwards and nothing would write its volume at price later.
   */
  final?: boolean;
}

/**
 * The rows of every finished dirty minute (whole totals, by minute then price); those
 * minutes are no longer dirty. The minute of the newest trade stays dirty while it
 * fills, unless the flush is final.
 */
export function flushTapeMinutes(tape: TradeTape, options: FlushOptions = {}): VapRow[] {
  if (tape.trades === 0) return [];
  const current = Math.floor(tape.lastTradeMs / MINUTE_MS) * MINUTE_MS;
  const minutes: number[] = [];
  for (const m of tape.dirtyMinutes) if (options.final === true || m < current) minutes.push(m);
  minutes.sort((a, b) => a - b);
  const out: VapRow[] = [];
  for (const m of minutes) {
    tape.dirtyMinutes.delete(m);
    const rows = tape.byMinute.get(m);
    if (rows !== undefined) for (const r of rowsOfMinute(m, rows)) out.push(r);
  }
  return out;
}

/** Marks the minutes of the rows dirty again; answers how many were not dirty yet. */
export function markDirtyMinutes(tape: TradeTape, rows: readonly VapRow[]): number {
  let n = 0;
  for (const r of rows) {
    if (!Number.isFinite(r.t) || tape.dirtyMinutes.has(r.t)) continue;
    tape.dirtyMinutes.add(r.t);
    n += 1;
  }
  return n;
}

/** Adds every entry whose key the map lacks; present keys keep their values. Answers how many were added. */
export function mergeMissing<K, V>(map: Map<K, V>, entries: Iterable<readonly [K, V]>): number {
  let n = 0;
  for (const [k, v] of entries) {
    if (map.has(k)) continue;
    map.set(k, v);
    n += 1;
  }
  return n;
}

/** A volume-at-price source for the profile builder: the tape's minutes first, else the fallback's. */
export function tapeVapSource(
  key: string,
  fallback: (minuteStart: number) => readonly VapRow[] | null | undefined,
  tape: TradeTape,
): VapSource {
  return {
    key,
    at(minuteStart: number) {
      const rows = tape.byMinute.get(minuteStart);
      return rows !== undefined ? rowsOfMinute(minuteStart, rows) : fallback(minuteStart);
    },
  };
}

// ---------------------------------------------------------------------------
// Writing a flush (the owner's side)

/** What a flush writes to: the history cache's two writers. */
export interface TapeStore {
  upsertBars(contract: string, tf: string, bars: readonly Bar[]): Promise<void>;
  upsertVap(contract: string, rows: readonly VapRow[]): Promise<void>;
}

export interface TapeWrite {
  /** Where to write; null when there is no cache. */
  store: TapeStore | null;
  storeKey: string;
  /** False when the stream's data must not be stored (a test system): the flush only clears. */
  storable: boolean;
  /** The bar series; the trade-fed feeds' minute bars by default. */
  tf?: string;
  final?: boolean;
}

export interface TapeFlushResult {
  rows: number;
  bars: number;
  /** Minutes whose rows or bars still wait for a write after this flush. */
  waitingMinutes: number;
  /** The write's failure, when it failed. */
  error?: string;
}

/**
 * One flush of a stream: the finished minutes' rows and the changed bars collected
 * since the last flush (`pending`, time -> bar) are taken before the write, so trades
 * folded meanwhile stay for the next flush. A failed write puts everything back (a
 * bar that arrived meanwhile wins) so that the next flush writes those minutes again
 * in full.
 */
export async function flushTapeToStore(
  tape: TradeTape,
  pending: Map<number, Bar>,
  write: TapeWrite,
): Promise<TapeFlushResult> {
  const rows = flushTapeMinutes(tape, { final: write.final });
  const taken = [...pending.entries()];
  pending.clear();
  if (!write.storable || write.store === null) return { rows: 0, bars: 0, waitingMinutes: 0 };
  if (rows.length === 0 && taken.length === 0) return { rows: 0, bars: 0, waitingMinutes: 0 };
  const bars = taken.map(([, b]) => b).sort((a, b) => a.time - b.time);
  try {
    if (bars.length > 0) await write.store.upsertBars(write.storeKey, write.tf ?? tickStoreTf, bars);
    if (rows.length > 0) await write.store.upsertVap(write.storeKey, rows);
    return { rows: rows.length, bars: bars.length, waitingMinutes: 0 };
  } catch (e) {
    mergeMissing(pending, taken);
    markDirtyMinutes(tape, rows);
    const minutes = new Set<number>();
    for (const r of rows) minutes.add(r.t);
    for (const b of bars) minutes.add(Math.floor(b.time / MINUTE_MS) * MINUTE_MS);
    return {
      rows: 0,
      bars: 0,
      waitingMinutes: minutes.size,
      error: e instanceof Error ? e.message : String(e),
    };
  }
}
