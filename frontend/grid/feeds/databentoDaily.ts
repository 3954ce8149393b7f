// Daily history of a root from Databento, for day, week and month cells on a
// Databento lane: hourly bars turned into days on the 17:00 exchange-time
// boundary, per roll contract, kept in the history cache as "grid-tick-1d". A
// price check runs before every download and anything above zero is refused.

import { sessionDayKey, tradingDayKey } from "../../analytics/exchangeTime";
import type { Bar } from "../../analytics/types";
import {
  databentoRawSymbol,
  displayContractCode,
  stitchRolledBars,
  storeKeyOf,
  tradingDayStartMs,
  type RollSchedule,
  type RollSegment,
} from "../../market/contracts";
import { databentoDataset, parseCostAnswer, parseOhlcvBySymbol, type DatabentoParams } from "../../feeds/databento";
import { daySummariesOf, gridTickDailyTf, type DaySummary, type HistoryCache } from "../../store/historyCache";
import { createRootStates, dailySchedule, mergeDailyBars, rootOf, type DailyStatus } from "./dailyHistory";
import { databentoDayStartMs, nextDayKey } from "./days";
import type { DatabentoGet, DatabentoJobAnswer, DatabentoJobContext } from "./minuteHistory";

/** The Databento symbol naming in use when a root's daily bars were stored. */
export const databentoNamingMeta = (root: string) => `grid-db-daily-naming:${root}`;
export const databentoNamingVersion = "2";
/** Exchange minute at which a Globex day rolls (17:00). */
export const globexBoundaryMinute = 1020;
const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;
const ALL_TIME = Number.MAX_SAFE_INTEGER;

export const dailyCostText = (usd: number) => `daily bars would cost $${usd.toFixed(2)}, not downloaded`;
export const dailyNoteText = (note: string) => `daily bars: ${note}`;

/** Hourly bars as one bar per Globex day (17:00 boundary), each stamped 12:00 UTC of its day. */
export function hoursToDays(hours: readonly Bar[]): Bar[] {
  const sorted = [...hours].sort((a, b) => a.time - b.time);
  const days = new Map<
    string,
    { time: number; open: number; high: number; low: number; close: number; volume: number }
  >();
  for (const h of sorted) {
    const key = sessionDayKey(h.time, globexBoundaryMinute);
    if (key === "") continue;
    const d = days.get(key);
    if (d === undefined) {
      const [y, m, dd] = key.split("-").map(Number);
      days.set(key, {
        time: Date.UTC(y, m - 1, dd, 12),
        open: h.open,
        high: h.high,
        low: h.low,
        close: h.close,
        volume: h.volume,
      });
    } else {
      if (h.high > d.high) d.high = h.high;
      if (h.low < d.low) d.low = h.low;
      d.close = h.close;
      d.volume += h.volume;
    }
  }
  return [...days.values()];
}

interface Ask {
  seg: RollSegment;
  key: string;
  start: number;
  /** The raw symbol first; the display code too when it differs. */
  symbols: string[];
  stored: readonly Bar[];
}

export interface PullInput {
  root: string;
  schedule: RollSchedule;
  perContract: ReadonlyMap<string, readonly Bar[]>;
  finished: ReadonlySet<string>;
  get: DatabentoGet;
  now: number;
  end?: number | null;
  store: Pick<HistoryCache, "upsertBars" | "upsertDaySummaries" | "setMeta">;
}

export type PullOutcome = { cost: number } | { updated: Map<string, Bar[]>; finished: Set<string> } | null;

const iso = (ms: number) => new Date(ms).toISOString();

/** What is to be asked: every unfinished segment from its newest stored day (fetched again) to the end. */
export function planDatabentoDaily(
  root: string,
  schedule: RollSchedule,
  perContract: ReadonlyMap<string, readonly Bar[]>,
  finished: ReadonlySet<string>,
  endMs: number,
): Ask[] {
  const asks: Ask[] = [];
  for (const seg of schedule.segments) {
    if (finished.has(seg.contract)) continue;
    const stored = perContract.get(seg.contract) ?? [];
    let newest = -Infinity;
    for (const b of stored) if (b.time > newest) newest = b.time;
    const start = databentoDayStartMs(newest === -Infinity ? seg.fromDay : tradingDayKey(newest));
    if (!(start < endMs)) continue;
    const display = displayContractCode(root, seg.contract);
    const raw = databentoRawSymbol(display, tradingDayStartMs(seg.fromDay));
    asks.push({
      seg,
      key: storeKeyOf(root, seg.contract),
      start,
      symbols: raw === display ? [raw] : [raw, display],
      stored,
    });
  }
  return asks;
}

/** One price check and one download of hourly bars for every unfinished contract; the days are stored. */
export async function pullDatabentoDaily(o: PullInput): Promise<PullOutcome> {
  const end = o.end ?? databentoDayStartMs(sessionDayKey(o.now, globexBoundaryMinute));
  const asks = planDatabentoDaily(o.root, o.schedule, o.perContract, o.finished, end);
  if (asks.length === 0) return null;
  const params: DatabentoParams = {
    dataset: databentoDataset,
    symbols: asks.flatMap((a) => a.symbols).join(","),
    stype_in: "raw_symbol",
    schema: "ohlcv-1h",
    start: iso(Math.min(...asks.map((a) => a.start))),
    end: iso(end),
  };
  const cost = parseCostAnswer(await o.get("GET", "metadata.get_cost", params));
  if (cost > 0) return { cost };
  const csv = await o.get("POST", "timeseries.get_range", {
    ...params,
    encoding: "csv",
    pretty_px: "true",
    pretty_ts: "false",
    map_symbols: "true",
  });
  const bySymbol = parseOhlcvBySymbol(csv);
  const yesterday = tradingDayKey(o.now - DAY_MS);
  const updated = new Map<string, Bar[]>();
  const finished = new Set<string>();
  // Writes run one after another; a failing one does not stop the next. A
  // contract counts as finished only once its bars and summaries are in: marked
  // finished over a failed write, it would never be asked again.
  let writes: Promise<void> = Promise.resolve();
  const write = (step: () => Promise<unknown>, onDone?: () => void) => {
    writes = writes.then(step).then(
      () => onDone?.(),
      () => undefined,
    );
  };

  for (const a of asks) {
    const hours = new Map<number, Bar>();
    // The raw symbol's bar wins at equal times.
    for (const symbol of [...a.symbols].reverse()) for (const b of bySymbol.get(symbol) ?? []) hours.set(b.time, b);
    const inRange = [...hours.values()].filter((b) => b.time >= a.start && b.time < end);
    const days = hoursToDays(inRange).filter((d) => {
      const k = tradingDayKey(d.time);
      return a.seg.fromDay <= k && k <= a.seg.toDay;
    });
    const complete = a.seg.toDay < yesterday && end >= databentoDayStartMs(nextDayKey(a.seg.toDay));
    if (days.length === 0) {
      if (!complete) continue;
      const summaries: DaySummary[] =
        a.stored.length === 0
          ? [
              {
                contract: a.key,
                tf: gridTickDailyTf,
                day: a.seg.toDay,
                barCount: 0,
                volume: 0,
                firstT: a.start,
                lastT: a.start,
                complete: true,
              },
            ]
          : daySummariesOf(a.key, gridTickDailyTf, a.stored).map((s) => ({ ...s, complete: true }));
      write(
        () => o.store.upsertDaySummaries(summaries),
        () => finished.add(a.seg.contract),
      );
      continue;
    }
    const merged = mergeDailyBars(a.stored, days);
    updated.set(a.seg.contract, merged);
    const summaries = daySummariesOf(a.key, gridTickDailyTf, merged).map((s) => ({ ...s, complete }));
    // The summaries only after the bars are in: a complete summary over bars that
    // failed to be written would mark the contract finished, never to be asked again.
    write(
      () => o.store.upsertBars(a.key, gridTickDailyTf, days).then(() => o.store.upsertDaySummaries(summaries)),
      complete ? () => finished.add(a.seg.contract) : undefined,
    );
  }
  write(() => o.store.setMeta(databentoNamingMeta(o.root), databentoNamingVersion));
  await writes;
  return { updated, finished };
}

// ---------------------------------------------------------------------------
// Per root

export interface DatabentoDailyDeps {
  now(): number;
  openHistoryCache(): Promise<HistoryCache | null>;
  databentoRunning(): boolean;
  runDatabentoJob<T>(job: (ctx: DatabentoJobContext) => Promise<T>): Promise<DatabentoJobAnswer<T>>;
  /** The end of a schema from the shared dataset-range answer. */
  schemaEndCached(get: DatabentoGet, schema: string): Promise<number | null>;
}

interface DbDailyState {
  readonly listeners: Set<() => void>;
  perContract: Map<string, Bar[]>;
  finished: Set<string>;
  schedule: RollSchedule | null;
  shown: Bar[] | null;
  note: string | null;
  diskLoaded: boolean;
  attempted: boolean;
  running: boolean;
  failed: boolean;
}

export function createDatabentoDailyHistory(deps: DatabentoDailyDeps) {
  const roots = createRootStates<DbDailyState>(() => ({
    listeners: new Set(),
    perContract: new Map(),
    finished: new Set(),
    schedule: null,
    shown: null,
    note: null,
    diskLoaded: false,
    attempted: false,
    running: false,
    failed: false,
  }));

  function rebuildShown(st: DbDailyState): void {
    if (st.schedule === null) return;
    const stitched = stitchRolledBars(st.schedule, st.perContract).bars;
    if (stitched.length > 0) st.shown = stitched;
  }

  async function loadFromDisk(st: DbDailyState, root: string, schedule: RollSchedule): Promise<void> {
    let cache: HistoryCache | null = null;
    try {
      cache = await deps.openHistoryCache();
    } catch {
      cache = null;
    }
    if (cache !== null) {
      try {
        const naming = await cache.getMeta(databentoNamingMeta(root));
        const perSegment = await Promise.all(
          schedule.segments.map(async (seg) => {
            const key = storeKeyOf(root, seg.contract);
            const summaries = await cache.getDaySummaries(key, gridTickDailyTf);
            if (summaries.length === 0) return null;
            return { seg, summaries, bars: await cache.getBars(key, gridTickDailyTf, 0, ALL_TIME) };
          }),
        );
        const perContract = new Map<string, Bar[]>();
        const finished = new Set<string>();
        for (const r of perSegment) {
          if (r === null) continue;
          if (r.bars.length > 0) perContract.set(r.seg.contract, r.bars);
          // An empty contract counts as finished only under the current naming.
          const full = r.summaries.every((s) => s.complete);
          if (full && (r.bars.length > 0 || naming === databentoNamingVersion)) finished.add(r.seg.contract);
        }
        st.perContract = perContract;
        st.finished = finished;
      } catch {
        // an unreadable cache is read as holding nothing
      }
    }
    st.diskLoaded = true;
    rebuildShown(st);
  }

  async function fetchDatabentoDaily(st: DbDailyState, root: string, schedule: RollSchedule): Promise<void> {
    const answer = await deps.runDatabentoJob(async ({ get, store, edge }) => {
      const hourEnd = await deps.schemaEndCached(get, "ohlcv-1h");
      const end = hourEnd ?? (edge === null ? null : Math.floor(edge / HOUR_MS) * HOUR_MS);
      return pullDatabentoDaily({
        root,
        schedule,
        perContract: st.perContract,
        finished: st.finished,
        get,
        now: deps.now(),
        end,
        store,
      });
    });
    if (!answer.ok) {
      st.note = dailyNoteText(answer.note);
      return;
    }
    const outcome = answer.value;
    if (outcome === null) return;
    if ("cost" in outcome) {
      st.note = dailyCostText(outcome.cost);
      return;
    }
    st.note = null;
    for (const [contract, bars] of outcome.updated) st.perContract.set(contract, bars);
    for (const contract of outcome.finished) st.finished.add(contract);
    rebuildShown(st);
  }

  async function databentoDailyHistory(symbol: string): Promise<void> {
    const root = rootOf(symbol);
    const st = roots.get(root);
    if (st.running) return;
    if (st.diskLoaded && !(deps.databentoRunning() && !st.attempted)) return;
    st.running = true;
    roots.tell(st);
    try {
      const schedule = dailySchedule(root, deps.now());
      st.schedule = schedule;
      if (!st.diskLoaded) await loadFromDisk(st, root, schedule);
      if (deps.databentoRunning() && !st.attempted) {
        st.attempted = true;
        await fetchDatabentoDaily(st, root, schedule);
      }
    } catch {
      st.diskLoaded = true;
      if (deps.databentoRunning()) st.attempted = true;
    } finally {
      if ((st.shown?.length ?? 0) > 0) st.failed = false;
      else if (st.attempted) st.failed = true;
      st.running = false;
      roots.tell(st);
    }
    if (deps.databentoRunning() && !st.attempted) await databentoDailyHistory(root);
  }

  const live = (feedId: string, kind: string) => feedId === "ib" && kind !== "intraday";

  function databentoDailyStatus(feedId: string, symbol: string, kind: string): DailyStatus | null {
    if (!live(feedId, kind)) return null;
    const st = roots.peek(rootOf(symbol));
    const running = deps.databentoRunning();
    if (!running && !(st?.attempted ?? false)) return "waiting";
    if (st?.running) return "loading";
    if ((st?.shown?.length ?? 0) > 0) return "ready";
    if (st?.failed) return "failed";
    return running ? "loading" : "waiting";
  }

  return {
    databentoDailyHistory,
    databentoDailyStatus,
    databentoDailyBars: (symbol: string): readonly Bar[] | null => roots.peek(rootOf(symbol))?.shown ?? null,
    databentoDailyNote(feedId: string, symbol: string): string | null {
      if (feedId !== "ib") return null;
      return roots.peek(rootOf(symbol))?.note ?? null;
    },
    subscribeDatabentoDaily: (symbol: string, listener: () => void) => roots.subscribe(rootOf(symbol), listener),
  };
}

export type DatabentoDailyHistory = ReturnType<typeof createDatabentoDailyHistory>;
