// Minute history behind a grid cell's live stream. When an entry of the Databento
// or Rithmic hub has subscribed, it asks once for the missing days of the last 89
// weekdays and today's part; these loaders fill them into the history cache as
// "grid-tick-1m" bars (or, when Rithmic data may not be stored, hand today's bars
// back in memory), skip days already complete, refuse to spend money on
// Databento data, and pace requests through the window's job queues.
//
// The Databento key is only read and passed on with each request; every text that
// leaves here has it blanked out.

import type { Bar } from "../../analytics/types";
import type { InvokeFn } from "../../core/core";
import { catalogEntry } from "../../market/contracts";
import {
  clipRequestsAt,
  databentoAvailableEnd,
  databentoCostQuery,
  databentoCsvQuery,
  databentoDataset,
  databentoFillDays,
  databentoTodayWindow,
  parseCostAnswer,
  parseDatabentoOhlcv,
  type DatabentoCall,
  type DatabentoParams,
  type DatabentoSchema,
  databentoSchemaEnd,
  type DayRequest,
} from "../../feeds/databento";
import { redactKey } from "../../feeds/databento-key";
import { gridTickTf, tickStoreTf, type DaySummary, type HistoryCache } from "../../store/historyCache";
import { errorText } from "../../feeds/ib-requests";
import type { HistoryAnswer } from "./feedHub";
import { gridContractOf } from "./gridContracts";
import { createJobLimiter, type JobLimiter } from "./jobs";

/** Weekdays before today that the minute history fills. */
export const fillTargetDays = 89;
export const rithmicChunkDays = 5;
export const datasetRangeCacheMs = 60_000;
/** Rithmic is asked once the current minute is complete at the exchange, plus this. */
export const rithmicAskLeadMs = 5_000;
const MINUTE_MS = 60_000;

export const noDatabentoKeyText = "no Databento key saved";
export const rithmicSessionChangedText = "the Rithmic session changed, not kept";

/** "loading 1 day", "loading 9 days". */
export function loadingDaysText(n: number): string {
  return `loading ${n} day${n === 1 ? "" : "s"}`;
}

/** "1 day would cost $0.01, not downloaded". */
export function costRefusalText(n: number, usd: number): string {
  return `${n} day${n === 1 ? "" : "s"} would cost $${usd.toFixed(2)}, not downloaded`;
}

/** Touching day windows of one store key. */
export interface DayRun {
  symbol: string;
  storeKey: string;
  startMs: number;
  endMs: number;
  /** In time order. */
  days: DayRequest[];
}

export type DatabentoGet = (method: "GET" | "POST", path: string, params: DatabentoParams) => Promise<string>;

// ---------------------------------------------------------------------------
// Planning

/**
 * The day windows to fill: the last 89 weekdays before today without the complete
 * ones, cut at the available end, and (when the available end is known) today's
 * part first.
 */
export function planFillDays(
  root: string,
  now: number,
  availableEnd: number | null,
  completeDays: ReadonlySet<string>,
): DayRequest[] {
  const past = clipRequestsAt(
    databentoFillDays({ root, targetDays: fillTargetDays, nowMs: now, completeDays }),
    availableEnd,
  );
  if (availableEnd === null) return past;
  const today = databentoTodayWindow({ root, nowMs: now, availableEndMs: availableEnd });
  return today === null ? past : [today, ...past];
}

/** The store keys the plan's windows use, for finding their complete days. */
export function plannedStoreKeys(root: string, now: number, availableEnd: number | null): string[] {
  const keys = new Set(databentoFillDays({ root, targetDays: fillTargetDays, nowMs: now }).map((d) => d.storeKey));
  if (availableEnd !== null) {
    const today = databentoTodayWindow({ root, nowMs: now, availableEndMs: availableEnd });
    if (today !== null) keys.add(today.storeKey);
  }
  return [...keys];
}

/** Windows joined where one begins exactly where the last of its store key ended; newest run first. */
export function groupDayRuns(days: readonly DayRequest[]): DayRun[] {
  const sorted = [...days].sort((a, b) => a.startMs - b.startMs);
  const runs: DayRun[] = [];
  const lastOfKey = new Map<string, DayRun>();
  for (const d of sorted) {
    const last = lastOfKey.get(d.storeKey);
    if (last !== undefined && last.endMs === d.startMs) {
      last.endMs = d.endMs;
      last.days.push(d);
      continue;
    }
    const run: DayRun = { symbol: d.symbol, storeKey: d.storeKey, startMs: d.startMs, endMs: d.endMs, days: [d] };
    runs.push(run);
    lastOfKey.set(d.storeKey, run);
  }
  return runs.reverse();
}

/** Each run's days, newest first, in chunks of at most 5; a chunk covers its days in time order. */
export function chunkRuns(runs: readonly DayRun[], size: number = rithmicChunkDays): DayRun[] {
  const out: DayRun[] = [];
  for (const run of runs) {
    for (let end = run.days.length; end > 0; end -= size) {
      const days = run.days.slice(Math.max(0, end - size), end);
      out.push({
        symbol: run.symbol,
        storeKey: run.storeKey,
        startMs: days[0].startMs,
        endMs: days[days.length - 1].endMs,
        days,
      });
    }
  }
  return out;
}

/** Drops a window that lies inside another, strictly longer one (today's part on a weekend). */
export function dropContainedDays(days: readonly DayRequest[]): DayRequest[] {
  return days.filter(
    (d) =>
      !days.some(
        (o) => o !== d && o.startMs <= d.startMs && d.endMs <= o.endMs && o.endMs - o.startMs > d.endMs - d.startMs,
      ),
  );
}

/** One complete summary per finished day of the run, from the bars inside its window. */
export function runSummariesOf(run: DayRun, bars: readonly Bar[]): DaySummary[] {
  const out: DaySummary[] = [];
  for (const day of run.days) {
    if (day.partial) continue;
    let barCount = 0;
    let volume = 0;
    let firstT = Infinity;
    let lastT = -Infinity;
    for (const b of bars) {
      if (b.time < day.startMs || b.time >= day.endMs) continue;
      barCount += 1;
      volume += b.volume;
      if (b.time < firstT) firstT = b.time;
      if (b.time > lastT) lastT = b.time;
    }
    out.push({
      contract: run.storeKey,
      tf: gridTickTf,
      day: day.day,
      barCount,
      volume,
      firstT: barCount > 0 ? firstT : day.startMs,
      lastT: barCount > 0 ? lastT : day.startMs,
      complete: true,
    });
  }
  return out;
}

/** The start of the current minute plus a minute and 5 s: by then the minute is complete at the exchange. */
export function rithmicAskMs(now: number): number {
  return Math.floor(now / MINUTE_MS) * MINUTE_MS + MINUTE_MS + rithmicAskLeadMs;
}

/** Days with a complete summary in either minute series of any of the keys. */
async function completeDaysOf(cache: HistoryCache, keys: readonly string[]): Promise<Set<string>> {
  const lists = await Promise.all(
    keys.flatMap((k) => [cache.getDaySummaries(k, tickStoreTf), cache.getDaySummaries(k, gridTickTf)]),
  );
  const days = new Set<string>();
  for (const list of lists) for (const s of list) if (s.complete) days.add(s.day);
  return days;
}

function plainBars(raw: unknown): Bar[] {
  if (!Array.isArray(raw)) return [];
  const out: Bar[] = [];
  for (const r of raw) {
    if (typeof r !== "object" || r === null) continue;
    const { time, open, high, low, close, volume } = r as Bar;
    if (![time, open, high, low, close, volume].every((x) => typeof x === "number" && Number.isFinite(x))) continue;
    out.push({ time, open, high, low, close, volume });
  }
  return out;
}

const sumDays = (runs: readonly DayRun[]) => runs.reduce((n, r) => n + r.days.length, 0);

// ---------------------------------------------------------------------------
// The loaders

export interface MinuteHistoryDeps {
  invoke: InvokeFn;
  now(): number;
  sleep(ms: number): Promise<void>;
  openHistoryCache(): Promise<HistoryCache | null>;
  /** The saved Databento key; empty when there is none. */
  readDatabentoKey(cache: HistoryCache | null): Promise<string>;
  /** `databento_fetch` with the key: the body, or a throw with the status's message. */
  callDatabento: DatabentoCall;
  refreshRithmicGate(): Promise<void>;
  isSavableRithmicGeneration(generation: number | undefined): boolean;
}

export interface DatabentoJobContext {
  get: DatabentoGet;
  store: HistoryCache;
  /** The end of available data, or null. */
  edge: number | null;
}

export type DatabentoJobAnswer<T> = { ok: true; value: T | null } | { ok: false; note: string };

export function createMinuteHistory(deps: MinuteHistoryDeps) {
  const rithmicHistoryQueue: JobLimiter = createJobLimiter(1);
  const databentoJobQueue: JobLimiter = createJobLimiter(3);

  let range: { at: number; body: string | null } | null = null;
  let rangeAsked: Promise<string | null> | null = null;

  async function openCache(): Promise<HistoryCache | null> {
    try {
      return await deps.openHistoryCache();
    } catch {
      return null;
    }
  }

  async function savedKey(cache: HistoryCache | null): Promise<string> {
    try {
      return String((await deps.readDatabentoKey(cache)) ?? "").trim();
    } catch {
      return "";
    }
  }

  function gridDatabentoFetch(key: string, method: "GET" | "POST", path: string, params: DatabentoParams) {
    return deps.callDatabento(method, path, params, key);
  }

  /** The dataset-range answer, asked at most once a minute (a failure is kept as none too). */
  async function datasetRange(get: DatabentoGet): Promise<string | null> {
    if (range !== null && deps.now() - range.at < datasetRangeCacheMs) return range.body;
    if (rangeAsked !== null) return rangeAsked;
    const asked = get("GET", "metadata.get_dataset_range", { dataset: databentoDataset }).catch(() => null);
    rangeAsked = asked;
    try {
      const body = await asked;
      range = { at: deps.now(), body };
      return body;
    } finally {
      if (rangeAsked === asked) rangeAsked = null;
    }
  }

  async function databentoAvailableEndCached(get: DatabentoGet): Promise<number | null> {
    const body = await datasetRange(get);
    return body === null ? null : databentoAvailableEnd(body);
  }

  /** The end of the hourly schema from the same cached answer. */
  async function databentoSchemaEndCached(get: DatabentoGet, schema: DatabentoSchema): Promise<number | null> {
    const body = await datasetRange(get);
    return body === null ? null : databentoSchemaEnd(body, schema);
  }

  // Rithmic ------------------------------------------------------------------

  async function gridRthTimeBars(
    symbol: string,
    onNote: (text: string) => void,
    generation?: number,
  ): Promise<HistoryAnswer> {
    const contract = gridContractOf(symbol, deps.now());
    const exchange = contract === null ? undefined : catalogEntry(contract.symbol)?.exchange;
    if (contract === null || exchange === undefined) return { bars: [] };
    const root = contract.symbol;
    const askMs = rithmicAskMs(deps.now());
    const cache = await openCache();
    const maySave = async () => {
      try {
        await deps.refreshRithmicGate();
      } catch {
        // the gate is then as the last status left it
      }
      return deps.isSavableRithmicGeneration(generation);
    };
    try {
      const disk = cache !== null && (await maySave());
      let days: DayRequest[];
      if (disk) {
        const complete = await completeDaysOf(cache, plannedStoreKeys(root, askMs, askMs));
        days = dropContainedDays(planFillDays(root, askMs, askMs, complete));
      } else {
        let today: DayRequest | null = null;
        try {
          today = databentoTodayWindow({ root, nowMs: askMs, availableEndMs: askMs });
        } catch {
          today = null;
        }
        days = today === null ? [] : [today];
      }
      const chunks = chunkRuns(groupDayRuns(days));
      if (chunks.length === 0) return { bars: [] };
      let left = sumDays(chunks);
      onNote(loadingDaysText(left));
      const wait = askMs - deps.now();
      if (wait > 0) await deps.sleep(wait);
      return await rithmicHistoryQueue.run(async (): Promise<HistoryAnswer> => {
        const collected: Bar[] = [];
        let pulled = 0;
        for (const chunk of chunks) {
          if (disk && !(await maySave())) throw new Error(rithmicSessionChangedText);
          const raw = await deps.invoke<unknown>("rth_load_time_bars", {
            symbol: chunk.symbol,
            exchange,
            startMs: chunk.startMs,
            endMs: chunk.endMs,
          });
          // A minute that ends after askMs may still be filling: never kept.
          const bars = plainBars(raw)
            .filter((b) => b.time >= chunk.startMs && b.time < chunk.endMs && b.time + MINUTE_MS <= askMs)
            .sort((a, b) => a.time - b.time);
          if (disk) {
            if (!(await maySave())) throw new Error(rithmicSessionChangedText);
            if (bars.length > 0) await cache!.upsertBars(chunk.storeKey, gridTickTf, bars);
            // A day without bars gets no summary, so it is asked again next time.
            const summaries = runSummariesOf(chunk, bars).filter((s) => s.barCount > 0);
            if (summaries.length > 0) await cache!.upsertDaySummaries(summaries);
          } else {
            for (const b of bars) collected.push(b);
          }
          pulled += chunk.days.length;
          left -= chunk.days.length;
          if (left > 0) onNote(loadingDaysText(left));
        }
        if (disk) return { bars: [], reread: pulled > 0, throughMs: askMs };
        return { bars: collected.sort((a, b) => a.time - b.time), throughMs: askMs };
      });
    } catch (e) {
      return { bars: [], error: errorText(e, "Rithmic history failed.") };
    }
  }

  // Databento ----------------------------------------------------------------

  interface MinuteOutcome {
    planned: number;
    pulled: number;
    cost: number;
  }

  async function runDatabentoMinuteHistory(
    root: string,
    cache: HistoryCache,
    get: DatabentoGet,
    availableEnd: number | null,
    onNote: (text: string) => void,
  ): Promise<MinuteOutcome> {
    const now = deps.now();
    const complete = await completeDaysOf(cache, plannedStoreKeys(root, now, availableEnd));
    const days = planFillDays(root, now, availableEnd, complete);
    if (days.length === 0) return { planned: 0, pulled: 0, cost: 0 };
    const runs = groupDayRuns(days);
    // The price of every run first: nothing is downloaded unless all of it is free.
    let cost = 0;
    for (const run of runs)
      cost += parseCostAnswer(await get("GET", "metadata.get_cost", databentoCostQuery(run, "ohlcv-1m")));
    if (cost > 0) return { planned: days.length, pulled: 0, cost };
    onNote(loadingDaysText(days.length));
    let pulled = 0;
    for (const run of runs) {
      const csv = await get("POST", "timeseries.get_range", databentoCsvQuery(run, "ohlcv-1m"));
      const bars = parseDatabentoOhlcv(csv)
        .filter((b) => b.time >= run.startMs && b.time < run.endMs)
        .sort((a, b) => a.time - b.time);
      if (bars.length > 0) await cache.upsertBars(run.storeKey, gridTickTf, bars);
      // A finished day without bars is stored as complete and not asked again.
      const summaries = runSummariesOf(run, bars);
      if (summaries.length > 0) await cache.upsertDaySummaries(summaries);
      pulled += run.days.length;
    }
    return { planned: days.length, pulled, cost: 0 };
  }

  function gridDatabentoHistory(symbol: string, onNote: (text: string) => void): Promise<HistoryAnswer> {
    return databentoJobQueue.run(async (): Promise<HistoryAnswer> => {
      const contract = gridContractOf(symbol, deps.now());
      if (contract === null) return { bars: [] };
      const cache = await openCache();
      if (cache === null) return { bars: [] };
      const key = await savedKey(cache);
      if (key === "") return { bars: [], error: noDatabentoKeyText };
      const get: DatabentoGet = (method, path, params) => gridDatabentoFetch(key, method, path, params);
      try {
        const availableEnd = await databentoAvailableEndCached(get);
        const outcome = await runDatabentoMinuteHistory(contract.symbol, cache, get, availableEnd, onNote);
        if (outcome.cost > 0) return { bars: [], error: costRefusalText(outcome.planned, outcome.cost) };
        return { bars: [], reread: outcome.pulled > 0 };
      } catch (e) {
        return { bars: [], error: redactKey(errorText(e, "Databento history failed."), key) };
      }
    });
  }

  /** Runs a job in the Databento queue with the cache, the key's requests and the available end. */
  function runDatabentoJob<T>(job: (ctx: DatabentoJobContext) => Promise<T>): Promise<DatabentoJobAnswer<T>> {
    return databentoJobQueue.run(async (): Promise<DatabentoJobAnswer<T>> => {
      const cache = await openCache();
      if (cache === null) return { ok: true, value: null };
      const key = await savedKey(cache);
      if (key === "") return { ok: false, note: noDatabentoKeyText };
      const get: DatabentoGet = (method, path, params) => gridDatabentoFetch(key, method, path, params);
      try {
        const edge = await databentoAvailableEndCached(get);
        return { ok: true, value: await job({ get, store: cache, edge }) };
      } catch (e) {
        return { ok: false, note: redactKey(errorText(e, "Databento request failed."), key) };
      }
    });
  }

  return {
    gridRthTimeBars,
    gridDatabentoHistory,
    gridDatabentoFetch,
    databentoAvailableEndCached,
    databentoSchemaEndCached,
    runDatabentoJob,
    rithmicHistoryQueue,
    databentoJobQueue,
  };
}

export type MinuteHistory = ReturnType<typeof createMinuteHistory>;
