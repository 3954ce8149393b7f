// The one fold of trades into 1-minute bars and per-minute volume at price by
// aggressor side. Every reader of trades uses it: the chart's live tape, the
// grid's feed hubs and minute writers, the watchboard's minute bars and the
// downloads that store a day of trades. Pure: maps in, maps changed, no clock.
//
// A bar already in the map is never changed in place: a minute whose bar changes
// gets a new Bar object, so a bar handed out in a dataset stays as it was.

import type { Bar, Trade, VapRow } from "../analytics/types";

const MINUTE_MS = 60_000;

/** Volume at one price of one minute. */
export interface FoldRow {
  v: number;
  bv: number;
  av: number;
}

/** Minute start -> tick index -> totals. */
export type MinuteRows = Map<number, Map<number, FoldRow>>;

export interface FoldTarget {
  /** Minute start -> bar. */
  readonly bars: Map<number, Bar>;
  /** Volume at price per minute; null folds the bars only. */
  readonly rows: MinuteRows | null;
  /** The price step of the tick indices; read only with rows. */
  readonly tickSize: number;
  /** Minutes whose bar or rows changed are added here. */
  readonly dirty?: Set<number>;
}

export interface FoldResult {
  /** The bars that changed, one per minute, ascending. */
  readonly changed: Bar[];
  /** Trades folded (those that passed the checks). */
  readonly folded: number;
  /** Distinct minutes that received a trade. */
  readonly touched: number;
  /** The largest trade time folded; -Infinity when none. */
  readonly lastMs: number;
  /** The start of the newest minute that received a trade; -Infinity when none. */
  readonly newestMinute: number;
}

/** A trade the fold takes: a finite price above 0, a finite size of at least 0, a finite time. */
export function isUsableTrade(t: Trade): boolean {
  return Number.isFinite(t.price) && t.price > 0 && Number.isFinite(t.size) && t.size >= 0 && Number.isFinite(t.tMs);
}

/** The bar of one minute while a batch is folded; one Bar object is made per minute at the end. */
interface WorkBar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  changed: boolean;
}

/** Folds the trades in list order (a late trade still sets its own minute's close). */
export function foldTrades(trades: readonly Trade[], target: FoldTarget): FoldResult {
  const work = new Map<number, WorkBar>();
  const tick = target.tickSize;
  const withRows = target.rows !== null;
  if (withRows && !(Number.isFinite(tick) && tick > 0))
    throw new RangeError("Volume at price needs a positive tick size.");
  let lastMinute = NaN;
  let rows: Map<number, FoldRow> | undefined;
  // The current minute's bar lives in locals while its trades are folded, and goes
  // back into its work record when the minute changes and at the end.
  let bar: WorkBar | undefined;
  let high = 0;
  let low = 0;
  let close = 0;
  let volume = 0;
  let changed = false;
  // Runs of trades share a minute and often a price: the row and the dirty mark of
  // the last one are kept at hand.
  let lastP = NaN;
  let row: FoldRow | undefined;
  let marked = NaN;
  let lastMs = -Infinity;
  let newestMinute = -Infinity;
  let folded = 0;
  for (let i = 0; i < trades.length; i++) {
    const t = trades[i];
    const price = t.price;
    const size = t.size;
    const at = t.tMs;
    if (!(Number.isFinite(price) && price > 0 && Number.isFinite(size) && size >= 0 && Number.isFinite(at))) continue;
    const minute = Math.floor(at / MINUTE_MS) * MINUTE_MS;
    if (minute !== lastMinute) {
      if (bar !== undefined) {
        bar.high = high;
        bar.low = low;
        bar.close = close;
        bar.volume = volume;
        bar.changed = changed;
      }
      rows = withRows ? target.rows!.get(minute) : undefined;
      bar = work.get(minute);
      if (bar === undefined) {
        const stored = target.bars.get(minute);
        if (stored !== undefined) {
          bar = { ...stored, time: minute, changed: false };
          work.set(minute, bar);
        }
      }
      if (bar !== undefined) {
        high = bar.high;
        low = bar.low;
        close = bar.close;
        volume = bar.volume;
        changed = bar.changed;
      }
      lastMinute = minute;
      lastP = NaN;
      if (minute > newestMinute) newestMinute = minute;
    }

    // A trade of size 0 only makes a row where the minute has none at that price yet.
    let touched = false;
    if (withRows) {
      const p = Math.round(price / tick);
      if (p !== lastP) {
        row = rows?.get(p);
        lastP = p;
      }
      touched = size > 0 || row === undefined;
      if (touched) {
        if (rows === undefined) {
          rows = new Map();
          target.rows!.set(minute, rows);
        }
        if (row === undefined) {
          row = { v: 0, bv: 0, av: 0 };
          rows.set(p, row);
        }
        row.v += size;
        if (t.s === 1) row.bv += size;
        else if (t.s === -1) row.av += size;
      }
    }

    let barChanged: boolean;
    if (bar === undefined) {
      bar = { time: minute, open: price, high: price, low: price, close: price, volume: size, changed: true };
      work.set(minute, bar);
      high = low = close = price;
      volume = size;
      changed = barChanged = true;
    } else {
      barChanged = price > high || price < low || price !== close || size > 0;
      if (price > high) high = price;
      if (price < low) low = price;
      close = price;
      volume += size;
      if (barChanged) changed = true;
    }

    if ((touched || barChanged) && marked !== minute) {
      target.dirty?.add(minute);
      marked = minute;
    }
    if (at > lastMs) lastMs = at;
    folded += 1;
  }
  if (bar !== undefined) {
    bar.high = high;
    bar.low = low;
    bar.close = close;
    bar.volume = volume;
    bar.changed = changed;
  }

  const out: Bar[] = [];
  for (const w of work.values()) {
    if (!w.changed) continue;
    const b: Bar = { time: w.time, open: w.open, high: w.high, low: w.low, close: w.close, volume: w.volume };
    target.bars.set(w.time, b);
    out.push(b);
  }
  if (out.length > 1) out.sort((a, b) => a.time - b.time);
  return { changed: out, folded, touched: work.size, lastMs, newestMinute };
}

/** The rows of one minute as volume rows, by tick index. */
export function rowsOfMinute(minute: number, rows: ReadonlyMap<number, FoldRow>): VapRow[] {
  const ticks = [...rows.keys()].sort((a, b) => a - b);
  return ticks.map((p) => {
    const r = rows.get(p)!;
    return { t: minute, p, v: r.v, bv: r.bv, av: r.av };
  });
}

/** Every minute's rows as volume rows, by minute, then tick index. */
export function allVapRows(rows: MinuteRows): VapRow[] {
  const out: VapRow[] = [];
  for (const m of [...rows.keys()].sort((a, b) => a - b)) for (const r of rowsOfMinute(m, rows.get(m)!)) out.push(r);
  return out;
}

/** Volume at price of a list of trades, by minute, then tick index. */
export function tradesToVapRows(trades: readonly Trade[], tickSize: number): VapRow[] {
  const rows: MinuteRows = new Map();
  foldTrades(trades, { bars: new Map(), rows, tickSize });
  return allVapRows(rows);
}
