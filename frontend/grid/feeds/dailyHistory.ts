// Daily history of a root from Interactive Brokers, for day, week and month cells:
// daily bars per roll contract (stitched over the roll schedule) and, before the
// oldest of them, the IB continuous future scaled to join. What is fetched is kept
// in the history cache, so a root loads from disk the next time and asks IB only
// for what is missing. State lives per root for the life of the window, shared by
// every cell; listeners per root are told of every change.

import { tradingDayKey } from "../../analytics/exchangeTime";
import type { Bar } from "../../analytics/types";
import {
  continuousStoreKey,
  rollSchedule,
  stitchRolledBars,
  storeKeyOf,
  type RollSchedule,
  type RollSegment,
} from "../../market/contracts";
import { continuousDailyTf, dailyTf, daySummariesOf, type HistoryCache } from "../../store/historyCache";
import { errorText } from "../../feeds/ib-requests";
import { createJobLimiter, type JobLimiter } from "./jobs";

export const dailyRetryMs = 3_000;
export const dailyYears = 3;
const DAY_MS = 86_400_000;
const ALL_TIME = Number.MAX_SAFE_INTEGER;

export type DailyStatus = "waiting" | "loading" | "ready" | "failed";

export const dailyFloorMeta = (root: string) => `grid-daily-floor:${root}`;
export const dailyContDayMeta = (root: string) => `grid-daily-cont-day:${root}`;

export function rootOf(symbol: string): string {
  return String(symbol ?? "")
    .trim()
    .toUpperCase();
}

/** Per-root state with listeners, created on first use. */
export function createRootStates<S extends { readonly listeners: Set<() => void> }>(init: () => S) {
  const states = new Map<string, S>();
  const get = (root: string): S => {
    let s = states.get(root);
    if (s === undefined) {
      s = init();
      states.set(root, s);
    }
    return s;
  };
  return {
    get,
    peek: (root: string) => states.get(root),
    tell(s: S): void {
      for (const l of [...s.listeners]) {
        try {
          l();
        } catch {
          // one broken cell must not keep the others from redrawing
        }
      }
    },
    subscribe(root: string, listener: () => void): () => void {
      const s = get(root);
      const l = () => listener();
      s.listeners.add(l);
      return () => s.listeners.delete(l);
    },
  };
}

/** The schedule of the last three years of a root; throws for a root without one. */
export function dailySchedule(root: string, now: number): RollSchedule {
  return rollSchedule(root, tradingDayKey(now - dailyYears * 365 * DAY_MS), tradingDayKey(now));
}

// ---------------------------------------------------------------------------
// Pure steps

/**
 * The continuous future before the first per-contract day, scaled by the closes
 * of the first day both series share; without a shared day nothing is joined.
 */
export function backAdjustJoin(
  stitched: readonly Bar[],
  continuous: readonly Bar[],
  dayKey: (ms: number) => string = tradingDayKey,
): { bars: Bar[]; joinTime: number | null } {
  const own = [...stitched].sort((a, b) => a.time - b.time);
  if (own.length === 0) return { bars: [], joinTime: null };
  const contByDay = new Map<string, Bar>();
  for (const c of continuous) {
    const k = dayKey(c.time);
    if (!contByDay.has(k)) contByDay.set(k, c);
  }
  let factor: number | null = null;
  for (const b of own) {
    const c = contByDay.get(dayKey(b.time));
    if (c !== undefined && b.close > 0 && c.close > 0) {
      factor = b.close / c.close;
      break;
    }
  }
  if (factor === null) return { bars: own, joinTime: null };
  const firstDay = dayKey(own[0].time);
  const f = factor;
  const before = continuous
    .filter((c) => dayKey(c.time) < firstDay)
    .sort((a, b) => a.time - b.time)
    .map((c) => ({ ...c, open: c.open * f, high: c.high * f, low: c.low * f, close: c.close * f }));
  if (before.length === 0) return { bars: own, joinTime: null };
  return { bars: [...before, ...own], joinTime: own[0].time };
}

export interface WalkStep {
  contract: string;
  from: string;
  to: string;
  bars: number;
  error?: string;
  retried?: boolean;
  stop?: "no-such-contract" | "failed";
}

export type DailyAnswer = { bars: readonly Bar[]; error?: string };

const noSecurityDefinition = (text: string) => text.toLowerCase().includes("no security definition");

/**
 * Fetches the segments in order. An error other than "no security definition" is
 * retried once after 3 s; an error that remains ends the walk with its step.
 */
export async function walkContractHistory(
  segments: readonly RollSegment[],
  fetch: (segment: RollSegment) => Promise<DailyAnswer>,
  onBars: (segment: RollSegment, bars: readonly Bar[]) => void,
  onStep: (step: WalkStep) => void,
  sleep: (ms: number) => Promise<void>,
): Promise<WalkStep | null> {
  const attempt = async (seg: RollSegment): Promise<DailyAnswer> => {
    try {
      return await fetch(seg);
    } catch (e) {
      return { bars: [], error: errorText(e, "IB history error.") };
    }
  };
  for (const seg of segments) {
    let answer = await attempt(seg);
    let retried = false;
    if (answer.error !== undefined && !noSecurityDefinition(answer.error)) {
      await sleep(dailyRetryMs);
      retried = true;
      answer = await attempt(seg);
    }
    if (answer.error !== undefined) {
      const step: WalkStep = {
        contract: seg.contract,
        from: seg.fromDay,
        to: seg.toDay,
        bars: 0,
        error: answer.error,
        retried,
        stop: noSecurityDefinition(answer.error) ? "no-such-contract" : "failed",
      };
      onStep(step);
      return step;
    }
    onStep({ contract: seg.contract, from: seg.fromDay, to: seg.toDay, bars: answer.bars.length });
    onBars(seg, answer.bars);
  }
  return null;
}

/** The bars of the list and then of the update, one per time (the update wins), sorted. */
export function mergeDailyBars(stored: readonly Bar[], update: readonly Bar[]): Bar[] {
  const byTime = new Map<number, Bar>();
  for (const b of stored) byTime.set(b.time, b);
  for (const b of update) byTime.set(b.time, b);
  return [...byTime.values()].sort((a, b) => a.time - b.time);
}

/** The last second of a day key in UTC: where IB is asked to end a contract's daily bars. */
function dayEndUtcSecond(dayKey: string): number {
  const [y, m, d] = dayKey.split("-").map(Number);
  return Date.UTC(y, m - 1, d, 23, 59, 59);
}

// ---------------------------------------------------------------------------
// The IB path

export interface IbDailyDeps {
  now(): number;
  sleep(ms: number): Promise<void>;
  openHistoryCache(): Promise<HistoryCache | null>;
  ibLinkReady(): boolean;
  fetchIbDailyBars(root: string, contractMonth: string, years: number, endMs: number): Promise<DailyAnswer>;
  fetchIbContinuousBars(root: string): Promise<DailyAnswer>;
  markFeedActivity(): void;
}

interface DiskState {
  storeOn: boolean;
  stored: number;
  finished: Set<string>;
}

interface IbDailyState {
  readonly listeners: Set<() => void>;
  readonly perContract: Map<string, Bar[]>;
  schedule: RollSchedule | null;
  stitched: Bar[];
  shown: Bar[] | null;
  joinTime: number | null;
  continuous: Bar[] | null;
  disk: DiskState | null;
  diskDone: boolean;
  running: boolean;
  refreshing: boolean;
  ibFetchDone: boolean;
  contFetchedToday: boolean;
  failed: boolean;
}

export function createIbDailyHistory(deps: IbDailyDeps) {
  /** Every IB daily request of the window runs after the previous one has ended. */
  const ibDailyQueue: JobLimiter = createJobLimiter(1);
  const roots = createRootStates<IbDailyState>(() => ({
    listeners: new Set(),
    perContract: new Map(),
    schedule: null,
    stitched: [],
    shown: null,
    joinTime: null,
    continuous: null,
    disk: null,
    diskDone: false,
    running: false,
    refreshing: false,
    ibFetchDone: false,
    contFetchedToday: false,
    failed: false,
  }));

  async function openCache(): Promise<HistoryCache | null> {
    try {
      return await deps.openHistoryCache();
    } catch {
      return null;
    }
  }

  function rebuildShown(st: IbDailyState): void {
    if (st.schedule === null) return;
    const stitched = stitchRolledBars(st.schedule, st.perContract).bars;
    st.stitched = stitched;
    if (stitched.length === 0) return;
    if (st.continuous !== null && st.continuous.length > 0) {
      const joined = backAdjustJoin(stitched, st.continuous);
      st.shown = joined.bars;
      st.joinTime = joined.joinTime;
    } else {
      st.shown = stitched;
      st.joinTime = null;
    }
    roots.tell(st);
  }

  async function loadDailyFromDisk(st: IbDailyState, root: string, schedule: RollSchedule, today: string) {
    const cache = await openCache();
    st.diskDone = true;
    if (cache === null) {
      st.disk = { storeOn: false, stored: 0, finished: new Set() };
      return;
    }
    try {
      const [continuous, contDay, perSegment] = await Promise.all([
        cache.getBars(continuousStoreKey(root), continuousDailyTf, 0, ALL_TIME),
        cache.getMeta(dailyContDayMeta(root)),
        Promise.all(
          schedule.segments.map(async (seg) => {
            const key = storeKeyOf(root, seg.contract);
            const summaries = await cache.getDaySummaries(key, dailyTf);
            if (summaries.length === 0) return null;
            return { seg, summaries, bars: await cache.getBars(key, dailyTf, 0, ALL_TIME) };
          }),
        ),
      ]);
      const finished = new Set<string>();
      let stored = 0;
      for (const r of perSegment) {
        if (r === null || r.bars.length === 0) continue;
        st.perContract.set(r.seg.contract, r.bars);
        stored += 1;
        if (r.summaries.every((s) => s.complete)) finished.add(r.seg.contract);
      }
      st.disk = { storeOn: true, stored, finished };
      if (continuous.length > 0) st.continuous = continuous;
      if (contDay === today) st.contFetchedToday = true;
    } catch {
      st.disk = { storeOn: false, stored: 0, finished: new Set() };
    }
    rebuildShown(st);
  }

  async function fetchIbDailyContracts(st: IbDailyState, root: string, schedule: RollSchedule): Promise<void> {
    const cache = await openCache();
    let floor: string | null = null;
    try {
      floor = cache === null ? null : await cache.getMeta(dailyFloorMeta(root));
    } catch {
      floor = null;
    }
    const finished = st.disk?.finished ?? new Set<string>();
    const segments = [...schedule.segments]
      .reverse()
      .filter((s) => !finished.has(s.contract) && !(floor !== null && floor !== "" && s.contract <= floor));
    const yesterday = tradingDayKey(deps.now() - DAY_MS);
    let writes: Promise<void> = Promise.resolve();
    const stop = await walkContractHistory(
      segments,
      (seg) =>
        ibDailyQueue.run(async () => {
          const answer = await deps.fetchIbDailyBars(root, seg.contract, 1, dayEndUtcSecond(seg.toDay));
          if (answer.bars.length > 0) deps.markFeedActivity();
          return answer;
        }),
      (seg, bars) => {
        const inside = bars.filter((b) => {
          const k = tradingDayKey(b.time);
          return seg.fromDay <= k && k <= seg.toDay;
        });
        if (inside.length === 0) return;
        const all = mergeDailyBars(st.perContract.get(seg.contract) ?? [], inside);
        st.perContract.set(seg.contract, all);
        rebuildShown(st);
        if (cache === null) return;
        const key = storeKeyOf(root, seg.contract);
        const complete = seg.toDay < yesterday;
        // The summaries only after the bars are in: complete summaries over missing
        // bars would mark the contract finished, and it would never be asked again.
        writes = writes.then(() =>
          cache
            .upsertBars(key, dailyTf, inside)
            .then(() => cache.upsertDaySummaries(daySummariesOf(key, dailyTf, all).map((s) => ({ ...s, complete }))))
            .catch(() => undefined),
        );
      },
      () => undefined,
      deps.sleep,
    );
    if (stop?.stop === "no-such-contract" && cache !== null) {
      const newerHasBars = [...st.perContract].some(([c, bars]) => c > stop.contract && bars.length > 0);
      if (newerHasBars)
        writes = writes.then(() => cache.setMeta(dailyFloorMeta(root), stop.contract).catch(() => undefined));
    }
    st.ibFetchDone = true;
    await writes;
  }

  async function fetchIbContinuous(st: IbDailyState, root: string, today: string): Promise<void> {
    const attempt = () =>
      ibDailyQueue
        .run(() => deps.fetchIbContinuousBars(root))
        .catch((e): DailyAnswer => ({ bars: [], error: errorText(e, "IB history error.") }));
    let answer = await attempt();
    if (answer.error !== undefined) {
      await deps.sleep(dailyRetryMs);
      answer = await attempt();
    }
    if (answer.error !== undefined) return;
    st.contFetchedToday = true;
    if (answer.bars.length === 0) return;
    deps.markFeedActivity();
    const bars = [...answer.bars].sort((a, b) => a.time - b.time);
    st.continuous = bars;
    rebuildShown(st);
    const cache = await openCache();
    if (cache === null) return;
    const key = continuousStoreKey(root);
    try {
      await cache.deleteSeries(key, continuousDailyTf);
    } catch {
      // the rewrite below replaces the same days anyway
    }
    try {
      await cache.upsertBars(key, continuousDailyTf, bars);
    } catch {
      // Not dated today, so the next window fetches it again.
      return;
    }
    try {
      await cache.upsertDaySummaries(
        daySummariesOf(key, continuousDailyTf, bars).map((s) => ({ ...s, complete: true })),
      );
    } catch {
      // summaries are bookkeeping only
    }
    try {
      await cache.setMeta(dailyContDayMeta(root), today);
    } catch {
      // fetched again by the next window
    }
  }

  async function dailyHistory(symbol: string): Promise<void> {
    const root = rootOf(symbol);
    const st = roots.get(root);
    if (st.running || st.refreshing) return;
    const work = !st.diskDone || (deps.ibLinkReady() && (!st.ibFetchDone || !st.contFetchedToday));
    if (!work) return;
    st.running = true;
    roots.tell(st);
    let didIb = false;
    let failed = false;
    try {
      const now = deps.now();
      const today = tradingDayKey(now);
      const schedule = dailySchedule(root, now);
      st.schedule = schedule;
      if (!st.diskDone) await loadDailyFromDisk(st, root, schedule, today);
      if (deps.ibLinkReady() && !st.ibFetchDone) {
        didIb = true;
        await fetchIbDailyContracts(st, root, schedule);
      }
      if (st.stitched.length === 0) {
        if (st.ibFetchDone) st.failed = true;
      } else {
        st.failed = false;
        if (deps.ibLinkReady() && !st.contFetchedToday) {
          if (st.continuous !== null) {
            // The cell shows what it has while the continuous future is refreshed.
            st.running = false;
            st.refreshing = true;
            roots.tell(st);
          }
          didIb = true;
          await fetchIbContinuous(st, root, today);
        }
      }
    } catch {
      failed = true;
      if (st.disk === null) st.disk = { storeOn: false, stored: 0, finished: new Set() };
      if (deps.ibLinkReady()) st.ibFetchDone = true;
      if ((st.shown?.length ?? 0) === 0 && st.ibFetchDone) st.failed = true;
    } finally {
      st.running = false;
      st.refreshing = false;
      roots.tell(st);
    }
    // IB came up during the disk read. A run that failed does not run itself again:
    // it would fail the same way at once, over and over.
    if (!failed && !didIb && deps.ibLinkReady() && (!st.ibFetchDone || !st.contFetchedToday)) {
      await dailyHistory(root);
    }
  }

  const live = (feedId: string, kind: string) => feedId === "ib" && kind !== "intraday";

  function dailyHistoryStatus(feedId: string, symbol: string, kind: string): DailyStatus | null {
    if (!live(feedId, kind)) return null;
    const st = roots.peek(rootOf(symbol));
    const ib = deps.ibLinkReady();
    if (!ib && !(st?.ibFetchDone ?? false)) return "waiting";
    if (st?.running) return "loading";
    if ((st?.shown?.length ?? 0) > 0) return "ready";
    if (st?.failed) return "failed";
    return ib ? "loading" : "waiting";
  }

  return {
    dailyHistory,
    dailyHistoryStatus,
    /** The root's daily bars as shown, or null. */
    dailyBars: (symbol: string): readonly Bar[] | null => roots.peek(rootOf(symbol))?.shown ?? null,
    dailyFirstLoad(feedId: string, symbol: string, kind: string): boolean {
      if (!live(feedId, kind)) return false;
      const st = roots.peek(rootOf(symbol));
      return st !== undefined && st.running && deps.ibLinkReady() && st.disk?.storeOn === true && st.disk.stored === 0;
    },
    dailyJoinTime(feedId: string, symbol: string): number | null {
      if (feedId !== "ib") return null;
      return roots.peek(rootOf(symbol))?.joinTime ?? null;
    },
    subscribeDaily: (symbol: string, listener: () => void) => roots.subscribe(rootOf(symbol), listener),
    ibDailyQueue,
  };
}

export type IbDailyHistory = ReturnType<typeof createIbDailyHistory>;
