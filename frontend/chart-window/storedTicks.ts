// The stored tick days of a root as a chart reads them: 1-minute bars and
// per-minute volume at price of every roll segment of the last 600 days, over
// the live window of each segment's stored days; the delta merge that re-reads
// only the spans a download just wrote; the plan of the days still missing; and
// the Rithmic history plant as a day fetcher. Plain async functions over the
// history cache and the core; the chart window owns when they run.

import { DAY_MS, tradingDayKey } from "../analytics/exchangeTime";
import { splitSessions, type Session } from "../analytics/sessions";
import type { Bar, Trade } from "../analytics/types";
import type { VapSource } from "../analytics/profileConfig";
import type { InvokeFn } from "../core/core";
import { databentoFillDays, databentoLiveWindow, mergeRanges, type DayRequest } from "../feeds/databento";
import { rollSchedule, storeKeyOf } from "../market/contracts";
import { tickStoreTf, type HistoryCache } from "../store/historyCache";

/** Days of roll schedule a chart looks back over for stored days. */
export const storedLookbackDays = 600;
/** The step of hour-by-hour tick loading from the history plant. */
export const historyStepMs = 3_600_000;
export const tickDayBoundaryMinute = 960;

export interface StoredRow {
  readonly p: number;
  readonly v: number;
  readonly bv: number;
  readonly av: number;
}

export interface StoredTickView {
  readonly bars: readonly Bar[];
  readonly byMinute: ReadonlyMap<number, readonly StoredRow[]>;
  readonly sessions: readonly Session[];
  readonly dayCount: number;
  readonly lastDay: string;
  readonly vapCount: number;
  readonly hasSide: boolean;
}

export const emptyTickView: StoredTickView = Object.freeze({
  bars: Object.freeze([]) as readonly Bar[],
  byMinute: new Map(),
  sessions: Object.freeze([]) as readonly Session[],
  dayCount: 0,
  lastDay: "",
  vapCount: 0,
  hasSide: false,
});

export type StoredTickStore = Pick<HistoryCache, "getDaySummaries" | "getBars" | "getVap">;

/** "<n> day" or "<n> days". */
export function dayCount(n: number): string {
  return `${n} day${n === 1 ? "" : "s"}`;
}

/** One roll segment of the root with its stored days and the window they are read over. */
interface SegmentWindow {
  readonly storeKey: string;
  readonly days: readonly string[];
  readonly fromMs: number;
  /** Exclusive. */
  readonly toMs: number;
}

/** The segments of the root over the last 600 days; a root without a schedule has none. */
async function segmentWindows(cache: StoredTickStore, root: string, nowMs: number): Promise<SegmentWindow[]> {
  const today = tradingDayKey(nowMs);
  let segments;
  try {
    segments = rollSchedule(root, tradingDayKey(nowMs - storedLookbackDays * DAY_MS), today).segments;
  } catch {
    return [];
  }
  const out: SegmentWindow[] = [];
  for (const seg of segments) {
    const storeKey = storeKeyOf(root, seg.contract);
    let days: string[] = [];
    try {
      days = (await cache.getDaySummaries(storeKey, tickStoreTf))
        .filter((s) => s.complete && s.barCount > 0)
        .map((s) => s.day)
        .sort();
    } catch {
      days = [];
    }
    const ownsToday = seg.fromDay <= today && today <= seg.toDay;
    const w = databentoLiveWindow({ traded: days, isTodayOwner: ownsToday, todayKey: today, nowMs });
    if (w === null) continue;
    out.push({ storeKey, days, fromMs: w.fromMs, toMs: w.toMs });
  }
  return out;
}

function addRows(
  byMinute: Map<number, StoredRow[]>,
  rows: readonly { t: number; p: number; v: number; bv: number; av: number }[],
): boolean {
  let side = false;
  for (const r of rows) {
    let list = byMinute.get(r.t);
    if (list === undefined) {
      list = [];
      byMinute.set(r.t, list);
    }
    list.push({ p: r.p, v: r.v, bv: r.bv, av: r.av });
    if (r.bv + r.av > 0) side = true;
  }
  return side;
}

function countRows(byMinute: ReadonlyMap<number, readonly StoredRow[]>): number {
  let n = 0;
  for (const list of byMinute.values()) n += list.length;
  return n;
}

function viewOf(
  bars: Bar[],
  byMinute: Map<number, StoredRow[]>,
  days: { count: number; last: string },
  hasSide: boolean,
): StoredTickView {
  bars.sort((a, b) => a.time - b.time);
  for (const list of byMinute.values()) list.sort((a, b) => a.p - b.p);
  return {
    bars,
    byMinute,
    sessions: splitSessions(bars, {}, tickDayBoundaryMinute),
    dayCount: days.count,
    lastDay: days.last,
    vapCount: countRows(byMinute),
    hasSide,
  };
}

/**
 * The stored days of a root. Null when nothing is stored, unless `allowEmpty`
 * (then the empty view). Failing reads count as empty.
 */
export async function readStoredTicks(
  cache: StoredTickStore,
  root: string,
  nowMs: number,
  allowEmpty = false,
): Promise<StoredTickView | null> {
  const bars: Bar[] = [];
  const byMinute = new Map<number, StoredRow[]>();
  let count = 0;
  let last = "";
  let hasSide = false;
  for (const seg of await segmentWindows(cache, root, nowMs)) {
    count += seg.days.length;
    const newest = seg.days[seg.days.length - 1];
    if (newest !== undefined && newest > last) last = newest;
    try {
      for (const b of await cache.getBars(seg.storeKey, tickStoreTf, seg.fromMs, seg.toMs - 1)) bars.push(b);
    } catch {
      // counts as empty
    }
    try {
      if (addRows(byMinute, await cache.getVap(seg.storeKey, seg.fromMs, seg.toMs - 1))) hasSide = true;
    } catch {
      // counts as empty
    }
  }
  if (bars.length === 0) return allowEmpty ? emptyTickView : null;
  return viewOf(bars, byMinute, { count, last }, hasSide);
}

/**
 * The view with the spans a download wrote read again: inside each merged span of
 * the requests, the stored bars and volume rows replace the view's. Throws when a
 * read fails (the caller keeps the loaded view).
 */
export async function mergeStoredDelta(
  cache: StoredTickStore,
  root: string,
  view: StoredTickView,
  updated: readonly DayRequest[],
  nowMs: number,
): Promise<StoredTickView> {
  const spans = mergeRanges(updated);
  const readBars: Bar[] = [];
  const readRows = new Map<number, StoredRow[]>();
  const readSpans: { fromMs: number; toMs: number }[] = [];
  let count = 0;
  let last = "";
  for (const seg of await segmentWindows(cache, root, nowMs)) {
    count += seg.days.length;
    const newest = seg.days[seg.days.length - 1];
    if (newest !== undefined && newest > last) last = newest;
    for (const span of spans) {
      const fromMs = Math.max(span.fromMs, seg.fromMs);
      const toMs = Math.min(span.toMs, seg.toMs);
      if (!(toMs > fromMs)) continue;
      readSpans.push({ fromMs, toMs });
      for (const b of await cache.getBars(seg.storeKey, tickStoreTf, fromMs, toMs - 1)) readBars.push(b);
      addRows(readRows, await cache.getVap(seg.storeKey, fromMs, toMs - 1));
    }
  }
  const inRead = (t: number) => readSpans.some((s) => t >= s.fromMs && t < s.toMs);
  const bars = view.bars.filter((b) => !inRead(b.time));
  for (const b of readBars) bars.push(b);
  const byMinute = new Map<number, StoredRow[]>();
  for (const [t, rows] of view.byMinute) if (!readRows.has(t) && !inRead(t)) byMinute.set(t, [...rows]);
  for (const [t, rows] of readRows) byMinute.set(t, rows);
  let hasSide = false;
  for (const rows of byMinute.values()) if (rows.some((r) => r.bv + r.av > 0)) hasSide = true;
  return viewOf(bars, byMinute, { count, last }, hasSide);
}

/** The volume-at-price source of a stored view. */
export function storedVapSource(root: string, view: StoredTickView): VapSource {
  return {
    key: `tick:${root}:${view.dayCount}:${view.bars.length}:${view.vapCount}:${view.lastDay}`,
    at: (minute: number) => withMinute(minute, view.byMinute.get(minute)),
  };
}

/** Stored rows of a minute as the profile builder's volume rows. */
export function withMinute(minute: number, rows: readonly StoredRow[] | undefined) {
  return rows === undefined ? undefined : rows.map((r) => ({ t: minute, p: r.p, v: r.v, bv: r.bv, av: r.av }));
}

/** The last `days` finished trading days of the root, without those stored complete. */
export async function missingDays(
  cache: Pick<HistoryCache, "getDaySummaries">,
  root: string,
  days: number,
  nowMs: number,
): Promise<DayRequest[]> {
  const planned = databentoFillDays({ root, targetDays: days, nowMs });
  const complete = new Set<string>();
  for (const key of new Set(planned.map((r) => r.storeKey))) {
    for (const s of await cache.getDaySummaries(key, tickStoreTf)) if (s.complete) complete.add(`${key}|${s.day}`);
  }
  return planned.filter((r) => !complete.has(`${r.storeKey}|${r.day}`));
}

/** The Rithmic history plant as a fill's day fetcher: trades an hour at a time, bars in one request. */
export function rithmicDayFetchers(invoke: InvokeFn, exchange: string) {
  return {
    async fetchTrades(request: DayRequest): Promise<Trade[]> {
      const out: Trade[] = [];
      for (let start = request.startMs; start < request.endMs; start += historyStepMs) {
        const end = Math.min(request.endMs, start + historyStepMs);
        const trades = await invoke<Trade[]>("rth_load_ticks", {
          symbol: request.symbol,
          exchange,
          startMs: start,
          endMs: end,
        });
        for (const t of Array.isArray(trades) ? trades : []) if (t.tMs >= start && t.tMs < end) out.push(t);
      }
      return out;
    },
    async fetchBars(request: DayRequest): Promise<Bar[]> {
      const bars = await invoke<Bar[]>("rth_load_time_bars", {
        symbol: request.symbol,
        exchange,
        startMs: request.startMs,
        endMs: request.endMs,
      });
      return (Array.isArray(bars) ? bars : []).map((b) => ({
        time: b.time,
        open: b.open,
        high: b.high,
        low: b.low,
        close: b.close,
        volume: b.volume,
      }));
    },
  };
}
