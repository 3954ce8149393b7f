// The tick feeds of one chart window (Databento and Rithmic): stored days read into
// the chart, the free top-up and the priced tick fill, the live stream on top of
// them with its generation gate, the trade intake, the fold of every batch into the
// live tape and the chart's dataset, the cache flush, the status poll with its roll
// check, the price push, the release, and the switching between IB and the tick
// feeds. The IB feed itself is the chart's IB module; this one starts and stops it.
//
// A plain module: the clock, the timers, the core, the cache, the event intake and
// the chart's callbacks are passed in, so that tests and the bench drive the live
// road (batch -> fold -> dataset) without React. `useChartFeeds` wraps it.

import { tradingDayKey } from "../analytics/exchangeTime";
import { marketClosure } from "../analytics/holidays";
import type { VapSource } from "../analytics/profileConfig";
import type { Session } from "../analytics/sessions";
import type { Bar, Trade } from "../analytics/types";
import type { ChartDataset } from "../chart/chartDefaults";
import type { InvokeFn } from "../core/core";
import { acceptBatch, closeBatchGate, createBatchGate, nextGeneration, type BatchGate } from "../feeds/batch-gate";
import { normalizeTicker, tickerInUseText, tickerMissingText, tickerOwner, type LiveSub } from "../feeds/chart-prompts";
import {
  clipRequestsAt,
  databentoAvailableEnd,
  databentoCostQuery,
  databentoCsvQuery,
  databentoDataset,
  databentoTodayWindow,
  fillDatabentoDays,
  fillWithProgress,
  parseCostAnswer,
  sumRequestCosts,
  type DatabentoCall,
  type DayRequest,
  type FillResult,
} from "../feeds/databento";
import { buildLiveSpine, type LiveSpine } from "../feeds/live-spine";
import type { LiveIntake, TickFeed, TradeBatch } from "../feeds/live-intake";
import { isPracticeSystem } from "../feeds/presence";
import { frontMonthCheckText } from "../feeds/rithmic-guidance";
import { sweepRange, tradesAsBars } from "../feeds/sweep";
import { applyTradeBatch, createTradeTape, flushTapeToStore, tapeVapSource, type TradeTape } from "../feeds/trade-tape";
import {
  catalogEntry,
  databentoRawSymbol,
  displayContractCode,
  feedSymbolError,
  ibContractChecked,
  instrumentOf,
  liveContractFor,
  rollSchedule,
  storeKeyOf,
  tradingDayStartMs,
  type FeedId,
} from "../market/contracts";
import type { HistoryCache } from "../store/historyCache";
import type { ToastFn } from "../shell/ui/toast";
import { resolveTickerSymbol, rithmicStatusOf, tickerResolveError, type RithmicStatus } from "./chartFeedTexts";
import type { LoadingStage } from "./loadingStage";
import {
  dayCount,
  historyStepMs,
  missingDays,
  mergeStoredDelta,
  readStoredTicks,
  rithmicDayFetchers,
  storedVapSource,
  tickDayBoundaryMinute,
  withMinute,
  type StoredTickView,
} from "./storedTicks";

export const livePollMs = 1_000;
/** Once caught up, the status is asked only every this many poll ticks. */
export const caughtUpPollEvery = 5;
export const pricePushMs = 100;
export const liveFlushMs = 2_000;
export const subscribeWaitMs = 20_000;
export const subscribeStepMs = 250;
export const maxFillDays = 400;
export const defaultDatabentoDays = 60;
export const defaultRithmicTopUpDays = 10;
/** How long `waitForLiveStart` waits for a live start under way, and how often it looks. */
export const liveStartWaitMs = 120_000;
export const liveStartStepMs = 100;
const DAY_MS = 86_400_000;

export type LiveHealth = "ok" | "reconnecting" | "stopped";

export interface Ref<T> {
  current: T;
}

export interface LiveTick {
  readonly price: number;
  readonly at: number;
}

export interface FillStatus {
  readonly running: boolean;
  readonly text: string;
  /** "rithmic" marks the Rithmic stored-day top-up. */
  readonly source?: "rithmic";
}

export interface TickFillPlan {
  readonly days: number;
  readonly usd: number;
  readonly reqs: readonly DayRequest[];
  readonly root: string;
  readonly targetDays: number;
}

export interface ConnectStage {
  readonly stage: LoadingStage;
  readonly done?: number;
  readonly total?: number;
}

export interface HistoryProgress {
  readonly root: string;
  readonly done: number;
  readonly total: number;
  readonly leftMs: number | null;
}

/** A login typed into the Rithmic block; the password is passed on, never kept. */
export interface RithmicLogin {
  readonly user: string;
  readonly password: string;
  readonly systemName: string;
  readonly url: string;
  readonly remember: boolean;
}

export interface StartOptions {
  /** Days of stored history to top up; 0 plans none (today only). */
  readonly topUpDays?: number;
  /** No toast when the ticker is taken elsewhere. */
  readonly quiet?: boolean;
}

export interface ChartFeedsView {
  readonly liveFeed: TickFeed | null;
  readonly liveStarting: boolean;
  readonly tickFeedOn: boolean;
  readonly liveOn: boolean;
  readonly caughtUp: boolean;
  readonly liveHealth: LiveHealth;
  readonly liveRoot: string;
  readonly liveContract: string | null;
  readonly liveLine: string | null;
  readonly statusLine: string | null;
  readonly connectStage: ConnectStage | null;
  readonly connectDismissed: boolean;
  readonly fillStatus: FillStatus | null;
  readonly tickFillPlan: TickFillPlan | null;
  readonly costChecking: boolean;
  readonly tickWorkRunning: boolean;
  readonly historyProgress: HistoryProgress | null;
  readonly historyDismissed: boolean;
  readonly unsavedMinutes: number;
  readonly hasSide: boolean;
  readonly liveTick: LiveTick | null;
  /** The newest trade time of the live stream (tape or status), null before any. */
  readonly lastTradeMs: number | null;
  readonly rithmicStatus: RithmicStatus | null;
  readonly databentoTicker: string;
  readonly rithmicTicker: string;
  /** The Databento days field, as typed. */
  readonly databentoDays: string;
  /** The last Rithmic save of a typed login failed (the answer's `loginSaved` false). */
  readonly loginSaveFailed: boolean;
}

export interface ChartFeedsDeps {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  invoke: InvokeFn;
  isDesktop(): boolean;
  openHistoryCache(): Promise<HistoryCache | null>;
  /** The journal mode the cache database reported ("wal" for write-ahead logging). */
  journalMode(): string | null;
  readDatabentoKey(cache: HistoryCache | null): Promise<string>;
  callDatabento: DatabentoCall;
  intake: Pick<LiveIntake, "onTrades">;
  log: { warn(...args: unknown[]): void };
  supportAddress: string;
  databentoSiteUrl: string;
}

/** What the chart window hands the module: its callbacks and values of the moment. */
export interface ChartFeedsProps {
  /** "<window label>/<chart label>": the owner of the chart's live subscriptions. */
  owner: string;
  /** The chart's feed preference. */
  feed: FeedId;
  setFeed(feed: FeedId): void;
  ibContract: string;
  setIbContract(text: string): void;
  setDataset(dataset: ChartDataset): void;
  setVap(vap: VapSource | undefined): void;
  /** Selects the newest session. */
  selectLast(): void;
  toast: ToastFn;
  ibLive(): boolean;
  ibArmed(): boolean;
  connectIB(ticker: string): unknown;
  disconnectIB(): unknown;
  /** A newly ingested price span, for the alerts and plans. */
  sweepIngestedSpan(lo: number, hi: number, close: number): void;
  /** The close the last span swept to; shared with the alerts engine. */
  prevSweepCloseRef: Ref<number | null>;
  /** A batch of another store key: the watchboard's entries. */
  onForeignBatch?(batch: TradeBatch, feed: TickFeed): void;
  /** The Rithmic login is needed (none saved, or refused): the block opens. */
  onRithmicLogin?(reason: string): void;
  /** The IB backfill runs (no tick fill beside it). */
  ibBackfillRunning?(): boolean;
}

const initialView: ChartFeedsView = Object.freeze({
  liveFeed: null,
  liveStarting: false,
  tickFeedOn: false,
  liveOn: false,
  caughtUp: false,
  liveHealth: "ok",
  liveRoot: "ES",
  liveContract: null,
  liveLine: null,
  statusLine: null,
  connectStage: null,
  connectDismissed: false,
  fillStatus: null,
  tickFillPlan: null,
  costChecking: false,
  tickWorkRunning: false,
  historyProgress: null,
  historyDismissed: false,
  unsavedMinutes: 0,
  hasSide: false,
  liveTick: null,
  lastTradeMs: null,
  rithmicStatus: null,
  databentoTicker: "",
  rithmicTicker: "",
  databentoDays: String(defaultDatabentoDays),
  loginSaveFailed: false,
});

const feedNames: Readonly<Record<TickFeed, string>> = { databento: "Databento", rithmic: "Rithmic" };
const statusCommands: Readonly<Record<TickFeed, string>> = { databento: "db_live_status", rithmic: "rth_live_status" };
const releaseCommands: Readonly<Record<TickFeed, string>> = {
  databento: "db_live_release",
  rithmic: "rth_live_release",
};

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** "<n> stored day" or "<n> stored days". */
export function storedDays(n: number): string {
  return `${n} stored day${n === 1 ? "" : "s"}`;
}

/** ", <e> empty" when days came back empty, else nothing. */
export function emptyPart(e: number): string {
  return e > 0 ? `, ${e} empty` : "";
}

/** The days field as a number of days: 1..400, 60 when empty or unreadable. */
export function daysFieldValue(text: string): number {
  const t = String(text ?? "").trim();
  const n = t === "" ? NaN : Math.floor(Number(t));
  if (!Number.isFinite(n)) return defaultDatabentoDays;
  return Math.min(maxFillDays, Math.max(1, n));
}

/** The days a top-up plans: the option when above 0 (at most 400), 0 for none, else the fallback. */
export function topUpDaysOf(option: number | undefined, fallback: number): number {
  if (option === undefined || !Number.isFinite(option)) return fallback;
  if (option <= 0) return 0;
  return Math.min(maxFillDays, Math.floor(option));
}

/** The developing session first built from a stored view. */
function spineOf(sessions: readonly Session[]): LiveSpine {
  const dev = sessions.length > 0 ? sessions[sessions.length - 1] : null;
  const devByTime = new Map<number, Bar>();
  if (dev !== null) for (const b of dev.bars) devByTime.set(b.time, b);
  return {
    sessions,
    depthBars: null,
    reignStartMs: 0,
    boundaryMinEt: tickDayBoundaryMinute,
    devKey: dev?.key ?? null,
    devLabel: dev?.label ?? "",
    devByTime,
  };
}

export function createChartFeeds(deps: ChartFeedsDeps, props: () => ChartFeedsProps) {
  let view = initialView;
  const listeners = new Set<() => void>();

  // The live state: none of it is persisted, and only this module changes it.
  const gate: BatchGate = createBatchGate();
  let acceptedStoreKey: string | null = null;
  let liveStoreKey: string | null = null;
  let tape: TradeTape | null = null;
  let liveBars = new Map<number, Bar>();
  let spine: LiveSpine | null = null;
  let pendingLiveBars = new Map<number, Bar>();
  let liveDayKey = "";
  let storedView: StoredTickView | null = null;
  let catchUpBuffer: { fromMs: number; trades: Trade[] } | null = null;
  let catchUpDone = false;
  let storeLive = true;
  let lastLivePrice: LiveTick | null = null;
  let pushedPrice = NaN;
  let farClose: number | null = null;
  let subLastTradeMs = 0;

  let cache: HistoryCache | null = null;
  let costCheckSeq = 0;
  let fillStopRequested = false;
  /** Bumped by every release and by the chart's end: steps still under way for an earlier run stop. */
  let runSeq = 0;
  let disposed = false;

  let pollTimer: unknown = null;
  let pollCount = 0;
  let pollToken = 0;
  let pollInFlight = false;
  let pushTimer: unknown = null;
  let flushTimer: unknown = null;
  let flushing: Promise<void> | null = null;
  let offTrades: (() => void) | null = null;

  // -------------------------------------------------------------------------
  // View

  function patch(p: Partial<ChartFeedsView>): void {
    let changed = false;
    for (const k of Object.keys(p) as (keyof ChartFeedsView)[]) if (p[k] !== view[k]) changed = true;
    if (!changed) return;
    view = Object.freeze({ ...view, ...p });
    for (const l of [...listeners]) l();
  }

  const setStatusLine = (statusLine: string | null) => patch({ statusLine });
  const setStage = (connectStage: ConnectStage | null) => patch({ connectStage });
  const setFill = (fillStatus: FillStatus | null) => patch({ fillStatus });

  // -------------------------------------------------------------------------
  // Cache and key

  async function ensureCache(): Promise<HistoryCache | null> {
    // A failed opening is tried again on the next use.
    if (cache !== null || !deps.isDesktop()) return cache;
    try {
      cache = await deps.openHistoryCache();
    } catch {
      cache = null;
    }
    return cache;
  }

  /** The saved Databento API key; empty when none or without a cache. */
  async function databentoKey(): Promise<string> {
    const c = await ensureCache();
    if (c === null) return "";
    try {
      return await deps.readDatabentoKey(c);
    } catch {
      return "";
    }
  }

  function keyMessage(): string {
    return `Enter your Databento key in Connections first (${deps.databentoSiteUrl}, API keys).`;
  }

  function fetchRange(key: string) {
    return (r: DayRequest, schema: string) =>
      deps.callDatabento("POST", "timeseries.get_range", databentoCsvQuery(r, schema), key);
  }

  async function availableEnd(key: string): Promise<number | null> {
    try {
      return databentoAvailableEnd(
        await deps.callDatabento("GET", "metadata.get_dataset_range", { dataset: databentoDataset }, key),
      );
    } catch {
      return null;
    }
  }

  function priceRequests(reqs: readonly DayRequest[], key: string): Promise<number> {
    return sumRequestCosts(reqs, async (run, schema) =>
      parseCostAnswer(await deps.callDatabento("GET", "metadata.get_cost", databentoCostQuery(run, schema), key)),
    );
  }

  // -------------------------------------------------------------------------
  // Stored days

  function feedNameShown(): string {
    return view.liveFeed === "rithmic" ? "Rithmic" : "Databento";
  }

  function tickDataset(root: string, sessions: readonly Session[], feedName = feedNameShown()): ChartDataset {
    return { source: "tick", name: `${root} · ${feedName}`, sessions, warnings: [], instrument: root };
  }

  /** Shows a stored view as the chart's dataset. */
  function paintStoredTicks(root: string, v: StoredTickView, line: string, feedName?: string): void {
    const p = props();
    p.setDataset(tickDataset(root, v.sessions, feedName));
    p.setVap(storedVapSource(root, v));
    patch({ hasSide: v.hasSide, statusLine: line });
    p.selectLast();
  }

  function connectedLine(root: string, v: StoredTickView): string {
    return v.dayCount > 0
      ? `Connected: ${v.dayCount} stored ${root} tick day${v.dayCount === 1 ? "" : "s"} through ${v.lastDay}.`
      : `Connected: today's ${root} session so far.`;
  }

  /** Reads (and by default paints) the stored days of a root; false when nothing can be shown. */
  async function showStoredTicks(
    root: string,
    o: { paint?: boolean; allowEmpty?: boolean; feedName?: string } = {},
  ): Promise<StoredTickView | false> {
    const paint = o.paint ?? true;
    const c = await ensureCache();
    if (c === null) {
      setStatusLine("Local history is unavailable, so tick data cannot be read this session.");
      return false;
    }
    if (paint) setStatusLine("Loading your stored days...");
    const v = await readStoredTicks(c, root, deps.now(), o.allowEmpty === true);
    if (v === null) {
      setStatusLine(`No stored tick days for ${root} yet. Run a fill above first.`);
      return false;
    }
    if (paint) paintStoredTicks(root, v, connectedLine(root, v), o.feedName);
    return v;
  }

  /** At launch: the stored days of a Databento chart that will not connect, marked not connected. */
  async function resumeStoredTicks(ticker: string): Promise<void> {
    const blocked = () => view.liveStarting || view.tickFeedOn || props().ibLive();
    if (blocked()) return;
    const root = normalizeTicker(ticker);
    if (root === null || feedSymbolError(root, "Databento", deps.now()) !== null) return;
    let v: StoredTickView | null;
    try {
      const c = await ensureCache();
      if (c === null) return;
      v = await readStoredTicks(c, root, deps.now(), true);
    } catch {
      return;
    }
    if (v === null || v.bars.length === 0 || blocked() || disposed) return;
    const line =
      v.dayCount > 0
        ? `${v.dayCount} stored ${root} tick day${v.dayCount === 1 ? "" : "s"} through ${v.lastDay}. Not connected.`
        : `Saved: today's ${root} session so far. Not connected.`;
    paintStoredTicks(root, v, line, "Databento");
  }

  // -------------------------------------------------------------------------
  // The live tape

  function prepareLiveTape(root: string, v: StoredTickView, nowMs: number) {
    const todayKey = tradingDayKey(nowMs);
    const schedule = rollSchedule(root, tradingDayKey(nowMs - 40 * DAY_MS), todayKey);
    const seg = schedule.segments.find((s) => s.fromDay <= todayKey && todayKey <= s.toDay);
    if (seg === undefined) throw new Error(`No roll segment owns ${todayKey} for ${root}.`);
    const symbol = displayContractCode(root, seg.contract);
    const storeKey = storeKeyOf(root, seg.contract);
    tape = createTradeTape(instrumentOf(root).tickSize);
    liveBars = new Map();
    for (const b of v.bars) liveBars.set(b.time, b);
    spine = spineOf(v.sessions);
    pendingLiveBars = new Map();
    storedView = v;
    liveStoreKey = null;
    farClose = null;
    subLastTradeMs = 0;
    patch({ liveRoot: root, lastTradeMs: null });
    const generation = nextGeneration(gate);
    acceptedStoreKey = storeKey;
    const stored = v;
    props().setVap(tapeVapSource(`tick-live:${root}:${nowMs}`, (m) => withMinute(m, stored.byMinute.get(m)), tape));
    return { symbol, storeKey, generation, todayKey };
  }

  function resetLiveTape(): void {
    patch({ liveOn: false, liveContract: null });
    tape = null;
    acceptedStoreKey = null;
    liveStoreKey = null;
    spine = null;
    catchUpBuffer = null;
    catchUpDone = false;
    closeBatchGate(gate);
    stopLiveTimers();
  }

  /** Folds trades into the tape, the spine and the chart's dataset. */
  function appendLiveTrades(trades: readonly Trade[], o: { replay?: boolean } = {}): void {
    if (tape === null) return;
    if (catchUpBuffer !== null && o.replay !== true) {
      for (const t of trades) catchUpBuffer.trades.push(t);
      return;
    }
    const last = trades[trades.length - 1];
    if (last !== undefined && Number.isFinite(last.price) && last.price > 0) {
      lastLivePrice = { price: last.price, at: deps.now() };
    }
    const r = applyTradeBatch(tape, liveBars, spine, tickDayBoundaryMinute, trades);
    if (r === null) return;
    spine = r.spine;
    for (const b of r.changedBars) pendingLiveBars.set(b.time, b);
    const root = view.liveRoot;
    props().setDataset(tickDataset(root, spine.sessions));
    patch({ lastTradeMs: Math.max(tape.lastTradeMs, subLastTradeMs) || null });

    // The sweep check: a far print waits for the next one to confirm it.
    const p = props();
    const s = sweepRange(tradesAsBars(trades), { ref: p.prevSweepCloseRef.current, far: farClose }, tape.tickSize);
    farClose = s.state.far;
    if (view.caughtUp && s.lastC !== null && s.lo <= s.hi) {
      p.prevSweepCloseRef.current = s.prev;
      p.sweepIngestedSpan(s.lo, s.hi, s.lastC);
    }
    p.prevSweepCloseRef.current = s.state.ref;
  }

  /** One trade batch of the window's intake. */
  function takeBatch(batch: TradeBatch, feed: TickFeed): void {
    if (batch.storeKey !== acceptedStoreKey) {
      props().onForeignBatch?.(batch, feed);
      return;
    }
    if (!acceptBatch(gate, batch.generation, batch.trades.length)) return;
    if (!view.hasSide && batch.trades.some((t) => t.s === 1 || t.s === -1)) patch({ hasSide: true });
    appendLiveTrades(batch.trades);
  }

  /** Writes the changed minutes to the history cache. */
  function flushLiveTape(final = false): Promise<void> {
    const run = async () => {
      const t = tape;
      const key = liveStoreKey;
      if (t === null || key === null) return;
      const c = cache;
      if (c === null) return;
      const r = await flushTapeToStore(t, pendingLiveBars, { store: c, storeKey: key, storable: storeLive, final });
      if (r.error === undefined) {
        if (view.unsavedMinutes !== 0) patch({ unsavedMinutes: 0 });
      } else {
        patch({ unsavedMinutes: r.waitingMinutes });
      }
    };
    // Flushes never overlap: a second waits for the first.
    const next = (flushing ?? Promise.resolve()).then(run, run);
    flushing = next.finally(() => {
      if (flushing === next) flushing = null;
    });
    return next;
  }

  // -------------------------------------------------------------------------
  // Timers of a live stream

  function startLiveTimers(): void {
    stopLiveTimers();
    pollToken += 1;
    pollCount = 0;
    pollTimer = deps.setInterval(() => void pollTick(pollToken), livePollMs);
    pushTimer = deps.setInterval(pushPrice, pricePushMs);
  }

  function stopLiveTimers(): void {
    pollToken += 1;
    if (pollTimer !== null) deps.clearInterval(pollTimer);
    if (pushTimer !== null) deps.clearInterval(pushTimer);
    pollTimer = null;
    pushTimer = null;
  }

  function pushPrice(): void {
    const p = lastLivePrice;
    if (p === null || !Number.isFinite(p.price) || !(p.price > 0) || p.price === pushedPrice) return;
    pushedPrice = p.price;
    patch({ liveTick: { price: p.price, at: p.at } });
  }

  async function pollTick(token: number): Promise<void> {
    pollCount += 1;
    if (view.caughtUp && pollCount % caughtUpPollEvery !== 0) return;
    if (pollInFlight) return;
    const feed = view.liveFeed ?? "databento";
    pollInFlight = true;
    let answer: unknown;
    try {
      answer = await deps.invoke(statusCommands[feed]);
    } catch {
      return;
    } finally {
      pollInFlight = false;
    }
    if (token !== pollToken || !view.liveOn) return;
    applyStatus(feed, answer);
  }

  function applyStatus(feed: TickFeed, answer: unknown): void {
    const a = isObject(answer) ? answer : {};
    const subs = Array.isArray(a.subs) ? a.subs.filter(isObject) : [];
    const sub = subs.find((s) => s.storeKey === liveStoreKey);
    const running = a.running === true;
    const connected = a.connected === true;
    const lastError = typeof a.lastError === "string" && a.lastError !== "" ? a.lastError : null;
    if (feed === "rithmic") patch({ rithmicStatus: rithmicStatusOf(answer) });
    const caughtUp =
      feed === "rithmic"
        ? sub?.subscribed === true && catchUpDone
        : sub !== undefined
          ? sub.replayDone === true
          : a.replayDone === true;
    if (typeof sub?.lastTradeMs === "number" && Number.isFinite(sub.lastTradeMs)) subLastTradeMs = sub.lastTradeMs;
    const liveHealth: LiveHealth = !running ? "stopped" : !connected ? "reconnecting" : "ok";
    patch({ caughtUp, liveHealth, lastTradeMs: Math.max(tape?.lastTradeMs ?? 0, subLastTradeMs) || null });
    if (caughtUp || !running) setStage(null);
    if (!running) {
      setStatusLine(
        `Live data stream stopped${lastError !== null ? `: ${lastError}` : ""}. Disconnect and reconnect to try again, or email ${deps.supportAddress}.`,
      );
    } else if (connected) {
      if (view.liveLine !== null) setStatusLine(view.liveLine);
    } else {
      const closure = marketClosure(deps.now());
      if (closure !== null) {
        setStatusLine(closure.line);
        setStage(null);
      } else {
        setStatusLine(`Live data stream lost. Reconnecting...${lastError !== null ? ` (${lastError})` : ""}`);
      }
    }
    rollCheck(feed);
  }

  function rollCheck(feed: TickFeed): void {
    const today = tradingDayKey(deps.now());
    if (today === liveDayKey || view.liveContract === null) return;
    liveDayKey = today;
    try {
      const seg = liveContractFor(view.liveRoot, deps.now());
      if (seg === null || seg.symbol === view.liveContract || view.liveStarting) return;
      setStatusLine(`Contract rolled to ${seg.symbol}. Reconnecting...`);
      if (feed === "rithmic") void startRithmicLive(view.liveRoot);
      else void startDatabentoLive(view.databentoTicker);
    } catch {
      // the roll is checked again on the next day change
    }
  }

  // -------------------------------------------------------------------------
  // Starting

  async function tickerTakenElsewhere(feed: TickFeed, ticker: string, quiet: boolean): Promise<boolean> {
    let subs: LiveSub[] | undefined;
    try {
      const status = await deps.invoke<{ subs?: LiveSub[] }>(statusCommands[feed]);
      subs = Array.isArray(status?.subs) ? status.subs : undefined;
    } catch {
      return false;
    }
    if (tickerOwner(subs, ticker, props().owner) === null) return false;
    const text = tickerInUseText(ticker);
    if (!quiet) props().toast(text, "error");
    setStatusLine(text);
    return true;
  }

  /** The checks both starts share; the ticker to start, or null when the start stops. */
  async function beginStart(feed: TickFeed, given: string | undefined, quiet: boolean): Promise<string | null> {
    if (view.liveStarting) return null;
    const p = props();
    if (view.tickWorkRunning && view.fillStatus?.source !== "rithmic") {
      p.toast("Wait for the tick fill to finish first.", "error");
      return null;
    }
    const ticker = normalizeTicker(given ?? (feed === "rithmic" ? view.rithmicTicker : view.databentoTicker));
    if (ticker === null) {
      p.toast(tickerMissingText, "error");
      return null;
    }
    const refusal = feedSymbolError(ticker, feedNames[feed], deps.now());
    if (refusal !== null) {
      p.toast(refusal, "error");
      return null;
    }
    patch({ liveStarting: true });
    if (await tickerTakenElsewhere(feed, ticker, quiet)) {
      patch({ liveStarting: false });
      return null;
    }
    if (p.ibLive() || p.ibArmed()) await p.disconnectIB();
    // The other tick feed is let go; the same feed's next start takes the owner's
    // subscription over, after the old tape's minutes are written.
    if (view.liveFeed !== null && view.liveFeed !== feed) await releaseLiveFeed();
    else if (tape !== null) await flushLiveTape(true);
    patch({ connectDismissed: false, liveFeed: feed, liveStarting: true });
    if (props().feed !== feed) props().setFeed(feed);
    return ticker;
  }

  /** Resolves once no live start runs, or after 120 s. */
  async function waitForLiveStart(): Promise<void> {
    const until = deps.now() + liveStartWaitMs;
    while (view.liveStarting && !disposed && deps.now() < until) await sleep(liveStartStepMs);
  }

  function endStart(): void {
    patch({ liveStarting: false });
    if (view.connectStage?.stage !== "catchup") setStage(null);
  }

  async function startDatabentoLive(ticker?: string, opts: StartOptions = {}): Promise<void> {
    const root = await beginStart("databento", ticker, opts.quiet === true);
    if (root === null) return;
    const seq = runSeq;
    const alive = () => seq === runSeq && !disposed;
    try {
      storeLive = true;
      const c = await ensureCache();
      const key = c !== null ? await databentoKey() : "";
      if (!alive()) return;
      const wal = deps.journalMode() === "wal";
      let early: Promise<StoredTickView | false> | null = null;
      let storedLoaded = false;
      if (wal && c !== null) early = showStoredTicks(root, { paint: false, feedName: "Databento" });

      // The free top-up: missing days and today's part, downloaded only when they cost nothing.
      const updated: DayRequest[] = [];
      let parallel: Promise<void> | null = null;
      if (c !== null && key !== "") {
        try {
          const now = deps.now();
          const days = topUpDaysOf(opts.topUpDays, daysFieldValue(view.databentoDays));
          let reqs = days > 0 ? await missingDays(c, root, days, now) : [];
          const end = await availableEnd(key);
          if (end !== null) {
            try {
              const today = databentoTodayWindow({ root, nowMs: now, availableEndMs: end });
              if (today !== null) reqs = [today, ...reqs];
            } catch {
              // no today window
            }
          }
          reqs = clipRequestsAt(reqs, end);
          if (!alive()) return;
          if (reqs.length > 0) {
            setStatusLine("Checking for new days (free)...");
            setStage({ stage: "check" });
            const cost = await priceRequests(reqs, key);
            if (!alive()) return;
            const n = reqs.length;
            if (cost === 0) {
              fillStopRequested = false;
              setFill({ running: true, text: `Updating: 0 of ${n} days...` });
              setStatusLine(`Updating stored days: 0 of ${n}...`);
              setStage({ stage: "update", done: 0, total: n });
              const fill = fillDatabentoDays(reqs, {
                fetchRange: fetchRange(key),
                store: c,
                tickSize: instrumentOf(root).tickSize,
                shouldStop: () => fillStopRequested || !alive(),
                onProgress: (i, total, r) => {
                  updated.push(r);
                  if (!alive()) return;
                  setFill({ running: true, text: `Updating: ${i} of ${total} days (${r.symbol})` });
                  if (!storedLoaded || !wal) {
                    setStatusLine(`Updating stored days: ${i} of ${total}...`);
                    setStage({ stage: "update", done: i, total });
                  }
                },
              }).then(
                (res: FillResult) => {
                  setFill({
                    running: false,
                    text: `Up to date: ${dayCount(res.daysFilled)} added${emptyPart(res.daysEmpty)}.`,
                  });
                  if (wal && !storedLoaded && alive()) {
                    setStatusLine("Loading your stored days...");
                    setStage({ stage: "load" });
                  }
                },
                (e: unknown) => setFill({ running: false, text: `Update check failed: ${messageOf(e)}` }),
              );
              if (wal && early !== null) parallel = fill;
              else await fill;
            } else {
              setFill({
                running: false,
                text: `${n} missing day${n === 1 ? "" : "s"} would cost $${cost.toFixed(2)}. Press Check cost, then Start, when you are ready.`,
              });
            }
          }
        } catch (e) {
          setFill({ running: false, text: `Update check failed: ${messageOf(e)}` });
        }
      }
      if (!alive()) return;

      // The stored view.
      let v: StoredTickView | false;
      let painted = false;
      if (parallel !== null && early !== null) {
        v = await early;
        storedLoaded = true;
        await parallel;
        if (v === false) v = await showStoredTicks(root, { paint: false, feedName: "Databento" });
      } else if (early !== null) {
        setStage({ stage: "load" });
        v = await early;
      } else {
        setStage({ stage: "load" });
        v = await showStoredTicks(root, { paint: true, feedName: "Databento" });
        painted = true;
      }
      if (!alive() || v === false) return;

      if (parallel !== null && updated.length > 0) {
        setStatusLine("Loading your stored days...");
        try {
          const store = cache;
          if (store === null) throw new Error("history store unavailable at merge time");
          v = await mergeStoredDelta(store, root, v, updated, deps.now());
        } catch (e) {
          deps.log.warn("[connect] delta merge skipped, loader view stands:", e);
        }
        if (!alive()) return;
      }
      if (!painted) paintStoredTicks(root, v, connectedLine(root, v), "Databento");
      patch({ tickFeedOn: true });
      if (key === "") {
        setStatusLine("Connected to stored days. Add your Databento key in Connections to go live.");
        return;
      }

      try {
        const now = deps.now();
        const t = prepareLiveTape(root, v, now);
        await deps.invoke("db_live_start", {
          key,
          dataset: databentoDataset,
          symbol: databentoRawSymbol(t.symbol, now),
          storeKey: t.storeKey,
          generation: t.generation,
          replayStartMs: tradingDayStartMs(t.todayKey),
          owner: props().owner,
        });
        if (!alive() || gate.accepted !== t.generation) return;
        liveStoreKey = t.storeKey;
        liveDayKey = t.todayKey;
        const liveLine = `Live: ${t.symbol} tick by tick, ${storedDays(v.dayCount)} behind it.`;
        patch({ liveContract: t.symbol, liveOn: true, caughtUp: false, liveLine, statusLine: liveLine });
        setStage({ stage: "catchup" });
        startLiveTimers();
      } catch (e) {
        if (!alive()) return;
        resetLiveTape();
        setStatusLine(`Live data stream did not start: ${messageOf(e)}. Showing stored days.`);
      }
    } finally {
      endStart();
    }
  }

  async function startRithmicLive(ticker?: string, opts: StartOptions = {}, login?: RithmicLogin): Promise<void> {
    const root = await beginStart("rithmic", ticker, opts.quiet === true);
    if (root === null) return;
    const seq = runSeq;
    const alive = () => seq === runSeq && !disposed;
    let answered = false;
    try {
      const exchange = catalogEntry(root)?.exchange;
      if (exchange === undefined) {
        setStatusLine(`${root} is not in the futures catalog, so Rithmic cannot address it.`);
        return;
      }
      setStage({ stage: "load" });
      const v = await showStoredTicks(root, { paint: true, allowEmpty: true, feedName: "Rithmic" });
      if (!alive() || v === false) return;
      if (v.bars.length === 0) {
        const p = props();
        p.setDataset(tickDataset(root, [], "Rithmic"));
        p.setVap(undefined);
        patch({ hasSide: false });
        p.selectLast();
        setStatusLine(`Nothing stored for ${root} yet. Today comes from Rithmic as it connects; stored days follow.`);
      }
      patch({ tickFeedOn: true });

      try {
        const now = deps.now();
        const t = prepareLiveTape(root, v, now);
        catchUpBuffer = { fromMs: 0, trades: [] };
        catchUpDone = false;
        const args: Record<string, unknown> = {
          symbol: t.symbol,
          exchange,
          storeKey: t.storeKey,
          generation: t.generation,
          owner: props().owner,
        };
        if (login !== undefined) {
          args.user = login.user;
          args.password = login.password;
          args.systemName = login.systemName;
          args.url = login.url;
          args.remember = login.remember;
        }
        const answer = await deps.invoke<Record<string, unknown> | null>("rth_live_start", args);
        answered = true;
        if (!alive() || gate.accepted !== t.generation) return;
        const systemName = typeof answer?.systemName === "string" ? answer.systemName : "";
        storeLive = !isPracticeSystem(systemName);
        liveStoreKey = t.storeKey;
        liveDayKey = t.todayKey;
        patch({
          liveContract: t.symbol,
          liveOn: true,
          caughtUp: false,
          loginSaveFailed: login !== undefined && answer?.loginSaved === false,
        });
        setStage({ stage: "catchup" });
        startLiveTimers();
        await catchUpRithmicToday({
          symbol: t.symbol,
          exchange,
          storeKey: t.storeKey,
          todayKey: t.todayKey,
          generation: t.generation,
          dayCount: v.dayCount,
        });
        if (!alive() || gate.accepted !== t.generation) return;
        if (!storeLive) {
          setFill({
            running: false,
            source: "rithmic",
            text: "Rithmic Test is a test tape; nothing is stored from it.",
          });
        } else if (opts.topUpDays !== 0) {
          void loadStoredDays(root, exchange, topUpDaysOf(opts.topUpDays, defaultRithmicTopUpDays), t.generation);
        }
      } catch (e) {
        if (!alive()) return;
        const text = messageOf(e);
        resetLiveTape();
        setStatusLine(`Live data stream did not start: ${text}. Showing stored days.`);
        if (answered) {
          try {
            const st = rithmicStatusOf(await deps.invoke("rth_live_status"));
            if (!st.running && st.lastError !== null) patch({ rithmicStatus: st });
          } catch {
            // the doctor shows what it has
          }
        }
        // A refused or missing login, told at once or by the session later, opens the block.
        if (needsLogin(text)) props().onRithmicLogin?.(text);
      }
    } finally {
      endStart();
    }
  }

  function sleep(ms: number): Promise<void> {
    return new Promise((resolve) => deps.setTimeout(resolve, ms));
  }

  /** Today's earlier trades from the history plant, while live trades wait in the buffer. */
  async function catchUpRithmicToday(p: {
    symbol: string;
    exchange: string;
    storeKey: string;
    todayKey: string;
    generation: number;
    dayCount: number;
  }): Promise<void> {
    const current = () => gate.accepted === p.generation && tape !== null && !disposed;
    const deadline = deps.now() + subscribeWaitMs;
    let subscribedAt: number | null = null;
    while (deps.now() < deadline) {
      if (!current()) return;
      const st = await deps.invoke<Record<string, unknown> | null>("rth_live_status");
      if (!current()) return;
      const subs = Array.isArray(st?.subs) ? st.subs.filter(isObject) : [];
      const sub = subs.find((s) => s.storeKey === p.storeKey);
      if (typeof sub?.rejected === "string" && sub.rejected.trim() !== "") {
        throw new Error(`Rithmic refused ${p.symbol}: ${sub.rejected}`);
      }
      if (st?.running !== true) {
        throw new Error(
          typeof st?.lastError === "string" && st.lastError !== "" ? st.lastError : "the Rithmic session ended",
        );
      }
      if (sub?.subscribed === true) {
        subscribedAt = deps.now();
        break;
      }
      await sleep(subscribeStepMs);
    }
    if (!current()) return;
    const fromMs = subscribedAt ?? deps.now();
    if (catchUpBuffer !== null) catchUpBuffer.fromMs = fromMs;

    const start = tradingDayStartMs(p.todayKey);
    const total = Math.max(1, Math.ceil((fromMs - start) / historyStepMs));
    let failed: string | null = null;
    for (let i = 0, s = start; s < fromMs; i++, s += historyStepMs) {
      const end = Math.min(fromMs, s + historyStepMs);
      setStatusLine(`Catching up ${p.symbol}: ${i} of ${total} hours of today...`);
      try {
        const trades = await deps.invoke<Trade[]>("rth_load_ticks", {
          symbol: p.symbol,
          exchange: p.exchange,
          startMs: s,
          endMs: end,
        });
        if (!current()) return;
        appendLiveTrades(
          (Array.isArray(trades) ? trades : []).filter((t) => t.tMs >= s && t.tMs < end),
          { replay: true },
        );
      } catch (e) {
        if (!current()) return;
        failed = messageOf(e);
        break;
      }
    }
    const buffered = catchUpBuffer;
    catchUpBuffer = null;
    if (buffered !== null)
      appendLiveTrades(
        buffered.trades.filter((t) => t.tMs >= buffered.fromMs),
        { replay: true },
      );
    catchUpDone = true;
    const liveLine =
      failed !== null
        ? `Live: ${p.symbol} from now. Today's earlier trades did not load: ${failed}`
        : `Live: ${p.symbol} tick by tick, ${storedDays(p.dayCount)} behind it.`;
    patch({ liveLine, statusLine: liveLine });
  }

  // -------------------------------------------------------------------------
  // Downloads

  function tickFillRequest(): { root: string; days: number } {
    return { root: view.databentoTicker.trim().toUpperCase(), days: daysFieldValue(view.databentoDays) };
  }

  function invalidateCostCheck(): void {
    costCheckSeq += 1;
    patch({ tickFillPlan: null });
  }

  function fillRunning(): boolean {
    return view.tickWorkRunning || view.fillStatus?.running === true;
  }

  async function checkTickFillCost(): Promise<void> {
    if (view.costChecking || fillRunning()) return;
    if (view.databentoTicker.trim() === "") {
      setFill({ running: false, text: tickerMissingText });
      return;
    }
    const c = await ensureCache();
    if (c === null) {
      setFill({ running: false, text: "Local history is unavailable, so tick data cannot be stored this session." });
      return;
    }
    patch({ costChecking: true, tickFillPlan: null });
    const seq = ++costCheckSeq;
    try {
      const key = await databentoKey();
      if (key === "") {
        setFill({ running: false, text: keyMessage() });
        return;
      }
      const req = tickFillRequest();
      setFill({ running: false, text: "Checking cost (free, nothing downloads)..." });
      let reqs = await missingDays(c, req.root, req.days, deps.now());
      if (reqs.length === 0) {
        setFill({
          running: false,
          text: `Nothing to download: the newest ${req.days} ${req.root} days are already stored.`,
        });
        return;
      }
      reqs = clipRequestsAt(reqs, await availableEnd(key));
      if (reqs.length === 0) {
        setFill({
          running: false,
          text: "Nothing to download yet: the record has not caught up to the missing days. Try again in a few minutes.",
        });
        return;
      }
      const usd = await priceRequests(reqs, key);
      if (seq !== costCheckSeq) {
        setFill({ running: false, text: "The symbol or day count changed during the check. Check cost again." });
        return;
      }
      const n = reqs.length;
      patch({ tickFillPlan: { days: n, usd, reqs, root: req.root, targetDays: req.days } });
      setFill({
        running: false,
        text: `${n} ${req.root} day${n === 1 ? "" : "s"} to download, $${usd.toFixed(2)} estimated. Start when ready.`,
      });
    } catch (e) {
      setFill({ running: false, text: `Cost check failed: ${messageOf(e)}` });
    } finally {
      patch({ costChecking: false });
    }
  }

  async function runTickFill(): Promise<void> {
    const plan = view.tickFillPlan;
    const c = cache;
    if (c === null || plan === null || view.costChecking || fillRunning() || props().ibBackfillRunning?.() === true)
      return;
    const req = tickFillRequest();
    if (req.root !== plan.root || req.days !== plan.targetDays) {
      invalidateCostCheck();
      setFill({ running: false, text: "The symbol or day count changed since the check. Check cost again." });
      return;
    }
    patch({ tickWorkRunning: true });
    // The lock is let go on every way out, the missing key's among them.
    try {
      setFill({ running: true, text: "Tick fill starting..." });
      const key = await databentoKey();
      if (key === "") {
        setFill({ running: false, text: keyMessage() });
        return;
      }
      patch({ tickFillPlan: null });
      fillStopRequested = false;
      const res = await fillDatabentoDays(plan.reqs, {
        fetchRange: fetchRange(key),
        store: c,
        tickSize: instrumentOf(plan.root).tickSize,
        shouldStop: () => fillStopRequested || disposed,
        onProgress: (done, total, r) =>
          setFill({ running: true, text: `Tick fill: ${done} of ${total} days (${r.symbol})` }),
      });
      setFill({
        running: false,
        text: `Tick fill ${res.stopped ? "stopped" : "complete"}: ${dayCount(res.daysFilled)} downloaded${emptyPart(res.daysEmpty)}. Stored days are never billed again.`,
      });
    } catch (e) {
      setFill({ running: false, text: `Tick fill error: ${messageOf(e)}` });
    } finally {
      patch({ tickWorkRunning: false });
    }
  }

  /** The Rithmic top-up of stored days after a live start. */
  async function loadStoredDays(root: string, exchange: string, days: number, generation: number): Promise<void> {
    const c = cache;
    if (c === null || !(days > 0) || fillRunning()) return;
    patch({ tickWorkRunning: true });
    const remembered = view.liveLine;
    const restore = () => patch({ liveLine: remembered, statusLine: remembered });
    try {
      const d = Math.min(maxFillDays, Math.max(1, Math.floor(days)));
      const reqs = await missingDays(c, root, d, deps.now());
      if (reqs.length === 0) {
        setFill({
          running: false,
          source: "rithmic",
          text: `Stored days up to date: the latest ${dayCount(d)} of ${root} are already stored.`,
        });
        return;
      }
      fillStopRequested = false;
      const progress = (text: string) => {
        setFill({ running: true, source: "rithmic", text });
        const liveLine = remembered !== null && remembered !== "" ? `${remembered} ${text}` : text;
        patch({ liveLine, statusLine: liveLine });
      };
      progress(`Loading stored days: 0 of ${reqs.length}...`);
      const res = await fillDatabentoDays(reqs, {
        ...rithmicDayFetchers(deps.invoke, exchange),
        store: c,
        tickSize: instrumentOf(root).tickSize,
        shouldStop: () => fillStopRequested || disposed,
        onProgress: (done, total, r) => progress(`Loading stored days: ${done} of ${total} (${r.symbol})...`),
      });
      setFill({
        running: false,
        source: "rithmic",
        text: `Stored days ${res.stopped ? "stopped" : "up to date"}: ${dayCount(res.daysFilled)} added${emptyPart(res.daysEmpty)}.`,
      });
      restore();
      if (res.daysFilled > 0 && gate.accepted === generation && tape !== null && view.liveRoot === root) {
        await absorbStoredDays(root);
      }
    } catch (e) {
      setFill({ running: false, source: "rithmic", text: `Stored days did not load: ${messageOf(e)}` });
      restore();
    } finally {
      patch({ tickWorkRunning: false });
    }
  }

  /** The Databento history download a new window's boot record asks for. */
  async function loadDatabentoHistory(root: string, days: number): Promise<void> {
    const c = await ensureCache();
    if (c === null || !(days > 0) || fillRunning()) return;
    patch({ tickWorkRunning: true });
    try {
      const key = await databentoKey();
      if (key === "") {
        setFill({ running: false, text: keyMessage() });
        return;
      }
      const d = Math.min(maxFillDays, Math.max(1, Math.floor(days)));
      const reqs = clipRequestsAt(await missingDays(c, root, d, deps.now()), await availableEnd(key));
      if (reqs.length === 0) {
        setFill({
          running: false,
          text: `Stored days up to date: the latest ${dayCount(d)} of ${root} are already stored.`,
        });
        return;
      }
      fillStopRequested = false;
      const total = reqs.length;
      patch({ historyDismissed: false, historyProgress: { root, done: 0, total, leftMs: null } });
      setFill({ running: true, text: `Loading ${root} history: 0 of ${total} days...` });
      const res = await fillWithProgress(reqs, {
        fetchRange: fetchRange(key),
        store: c,
        tickSize: instrumentOf(root).tickSize,
        shouldStop: () => fillStopRequested || disposed,
        now: deps.now,
        onLine: (done, all, leftMs) => {
          patch({ historyProgress: { root, done, total: all, leftMs } });
          setFill({ running: true, text: `Loading ${root} history: ${done} of ${all} days...` });
        },
        absorb: () => (tape !== null && view.liveRoot === root ? absorbStoredDays(root) : undefined),
      });
      setFill({
        running: false,
        text: `${root} history ${res.stopped ? "stopped" : "loaded"}: ${dayCount(res.daysFilled)} downloaded${emptyPart(res.daysEmpty)}. Stored days are never billed again.`,
      });
    } catch (e) {
      setFill({ running: false, text: `${root} history did not load: ${messageOf(e)}` });
    } finally {
      patch({ tickWorkRunning: false, historyProgress: null });
    }
  }

  /** Folds newly stored days into the running live chart; live minutes win. */
  async function absorbStoredDays(root: string): Promise<void> {
    if (tape === null || view.liveRoot !== root || cache === null) return;
    const generation = gate.accepted;
    const v = await readStoredTicks(cache, root, deps.now(), false);
    if (v === null || tape === null || gate.accepted !== generation || view.liveRoot !== root) return;
    for (const b of v.bars) if (!liveBars.has(b.time)) liveBars.set(b.time, b);
    spine = buildLiveSpine({ live: liveBars, depthBars: null, reignStartMs: 0, boundaryMinEt: tickDayBoundaryMinute });
    storedView = v;
    const p = props();
    p.setVap(tapeVapSource(`tick-live:${root}:${deps.now()}`, (m) => withMinute(m, v.byMinute.get(m)), tape));
    if (v.hasSide) patch({ hasSide: true });
    p.setDataset(tickDataset(root, spine.sessions));
    const liveLine = `Live: ${view.liveContract ?? root} tick by tick, ${storedDays(v.dayCount)} behind it.`;
    patch({ liveLine, statusLine: liveLine });
  }

  // -------------------------------------------------------------------------
  // Release

  /** Lets go of the chart's live use (of both feeds when the chart ends); the shown dataset stays. */
  async function releaseLiveFeed(o: { bothFeeds?: boolean } = {}): Promise<void> {
    const feeds: TickFeed[] =
      o.bothFeeds === true ? ["databento", "rithmic"] : view.liveFeed !== null ? [view.liveFeed] : [];
    runSeq += 1;
    if (deps.isDesktop()) {
      const owner = props().owner;
      for (const feed of feeds) void deps.invoke(releaseCommands[feed], { owner }).catch(() => undefined);
    }
    const flushed = flushLiveTape(true);
    stopLiveTimers();
    closeBatchGate(gate);
    tape = null;
    acceptedStoreKey = null;
    liveStoreKey = null;
    spine = null;
    liveBars = new Map();
    storedView = null;
    catchUpBuffer = null;
    catchUpDone = false;
    storeLive = true;
    lastLivePrice = null;
    pushedPrice = NaN;
    liveDayKey = "";
    patch({
      liveOn: false,
      liveFeed: null,
      rithmicStatus: null,
      liveLine: null,
      caughtUp: false,
      liveContract: null,
      liveHealth: "ok",
      connectStage: null,
      liveTick: null,
      tickFeedOn: false,
      statusLine: null,
      lastTradeMs: null,
    });
    await flushed;
    // Bars put back by a failed final write have no tape to go to any more.
    pendingLiveBars = new Map();
  }

  // -------------------------------------------------------------------------
  // Feed switching

  function setChartTicker(text: string): void {
    const t = String(text ?? "")
      .trim()
      .toUpperCase();
    props().setIbContract(t);
    const resolved = resolveTickerSymbol(t, deps.now());
    patch({ databentoTicker: resolved, rithmicTicker: resolved });
    invalidateCostCheck();
  }

  function currentChartTicker(): string {
    if (view.tickFeedOn) return view.liveRoot;
    const feed = props().feed;
    if (feed === "rithmic") return view.rithmicTicker;
    if (feed === "databento") return view.databentoTicker;
    return resolveTickerSymbol(props().ibContract, deps.now());
  }

  async function connectIbChart(ticker?: string): Promise<void> {
    const p = props();
    const t = normalizeTicker(ticker ?? p.ibContract);
    if (view.tickFeedOn || view.liveFeed !== null) {
      try {
        ibContractChecked(t ?? "", deps.now());
      } catch (e) {
        p.toast(messageOf(e) || "Could not resolve that symbol.", "error");
        return;
      }
      await releaseLiveFeed();
    }
    if (props().feed !== "ib") props().setFeed("ib");
    if (t !== null) void props().connectIB(t);
    else props().toast(tickerMissingText, "error");
  }

  function startFeed(feed: TickFeed, ticker?: string, opts: StartOptions = {}, login?: RithmicLogin): Promise<void> {
    return feed === "rithmic" ? startRithmicLive(ticker, opts, login) : startDatabentoLive(ticker, opts);
  }

  async function switchTicker(text: string): Promise<void> {
    const t = normalizeTicker(text);
    if (t === null) return;
    const p = props();
    if (p.feed === "ib") {
      const error = tickerResolveError(t, deps.now());
      if (error !== null) {
        p.toast(error, "error");
        return;
      }
      setChartTicker(t);
      await connectIbChart(t);
      return;
    }
    const feed: TickFeed = p.feed;
    const root = resolveTickerSymbol(t, deps.now());
    if (view.liveOn && view.liveFeed === feed && view.liveRoot === root) return;
    const refusal = feedSymbolError(root, feedNames[feed], deps.now());
    if (refusal !== null) {
      p.toast(refusal, "error");
      return;
    }
    if (await tickerTakenElsewhere(feed, root, false)) return;
    setChartTicker(t);
    await startFeed(feed, root);
  }

  async function switchFeed(feed: FeedId, login?: RithmicLogin): Promise<void> {
    const p = props();
    if (feed === "ib" ? p.ibLive() : view.liveFeed === feed && login === undefined) return;
    const ticker = currentChartTicker();
    if (ticker !== "") setChartTicker(ticker);
    if (feed === "ib") {
      await connectIbChart();
      return;
    }
    if (ticker === "") {
      p.setFeed(feed);
      p.toast(tickerMissingText, "error");
      return;
    }
    await startFeed(feed, undefined, {}, login);
  }

  /** A feed came up: the chart joins it when it reads that feed and holds nothing else. */
  function autoJoinFeed(feed: FeedId): void {
    const p = props();
    if (!deps.isDesktop() || feed !== p.feed || disposed) return;
    if (feed === "ib") {
      if (p.ibArmed() || view.tickFeedOn || view.liveFeed !== null || normalizeTicker(p.ibContract) === null) return;
      void connectIbChart();
      return;
    }
    if (view.liveStarting || p.ibLive() || view.liveFeed === feed) return;
    const ticker = normalizeTicker(feed === "rithmic" ? view.rithmicTicker : view.databentoTicker);
    if (ticker !== null) void startFeed(feed, ticker, { quiet: true });
  }

  /** The user stopped a feed in Connections. */
  function onFeedStopped(feed: FeedId): void {
    const p = props();
    if (feed === "ib") {
      if (p.ibLive() || p.ibArmed()) void p.disconnectIB();
      return;
    }
    const held = view.liveFeed ?? (view.tickFeedOn ? "databento" : null);
    if (held === feed) void releaseLiveFeed();
  }

  function rithmicDoctorSummary() {
    const st = view.rithmicStatus;
    if (st === null) return null;
    const sub = st.subs.find((s) => s.storeKey === liveStoreKey) ?? null;
    return {
      running: st.running,
      connected: st.connected,
      loggedIn: st.loggedIn,
      systemName: st.systemName,
      forcedLogout: st.forcedLogout,
      lastError: st.lastError,
      sub:
        sub === null
          ? null
          : { symbol: sub.symbol, subscribed: sub.subscribed, rejected: sub.rejected, lastTradeMs: sub.lastTradeMs },
      lastTradeMs: st.lastTradeMs,
      nowMs: deps.now(),
    };
  }

  /**
   * Rithmic's own front-month answer for the live root against the chart's contract;
   * null unless a Rithmic stream runs logged in. A disagreement is also logged.
   */
  async function frontMonthCheck(): Promise<{ text: string; agrees: boolean | null } | null> {
    const st = view.rithmicStatus;
    const root = view.liveRoot;
    const ours = view.liveContract;
    if (view.liveFeed !== "rithmic" || st === null || !st.loggedIn || ours === null || root === "") return null;
    const exchange = catalogEntry(root)?.exchange ?? "";
    let result: { text: string; agrees: boolean | null };
    try {
      const answer = await deps.invoke<{ tradingSymbol?: string | null }>("rth_front_month", {
        symbol: root,
        exchange,
      });
      result = frontMonthCheckText({ root, ours, theirs: answer?.tradingSymbol ?? null });
    } catch (e) {
      result = frontMonthCheckText({ root, ours, error: e instanceof Error ? e.message : String(e) });
    }
    if (result.agrees === false) deps.log.warn(`[rithmic] front month check: ${result.text}`);
    return result;
  }

  // -------------------------------------------------------------------------
  // Life

  function start(): void {
    disposed = false;
    if (offTrades === null) offTrades = deps.intake.onTrades(takeBatch);
    if (flushTimer === null) flushTimer = deps.setInterval(() => void flushLiveTape(), liveFlushMs);
    const resolved = resolveTickerSymbol(props().ibContract, deps.now());
    if (view.databentoTicker === "" && view.rithmicTicker === "") {
      patch({ databentoTicker: resolved, rithmicTicker: resolved });
    }
  }

  /** The chart goes away: its downloads stop, its streams of this owner are released. */
  function dispose(): void {
    if (disposed) return;
    fillStopRequested = true;
    // A start may be under way for either feed: the owner is let go on both.
    void releaseLiveFeed({ bothFeeds: true });
    disposed = true;
    offTrades?.();
    offTrades = null;
    if (flushTimer !== null) deps.clearInterval(flushTimer);
    flushTimer = null;
  }

  return {
    getView: () => view,
    subscribe(onChange: () => void): () => void {
      const l = () => onChange();
      listeners.add(l);
      return () => listeners.delete(l);
    },
    start,
    dispose,
    takeBatch,
    appendLiveTrades,
    flushLiveTape,
    releaseLiveFeed,
    prepareLiveTape,
    resetLiveTape,
    startDatabentoLive,
    startRithmicLive,
    waitForLiveStart,
    catchUpRithmicToday,
    tickerTakenElsewhere,
    connectIbChart,
    setChartTicker,
    switchTicker,
    currentChartTicker,
    switchFeed,
    autoJoinFeed,
    onFeedStopped,
    rithmicDoctorSummary,
    frontMonthCheck,
    showStoredTicks,
    paintStoredTicks,
    resumeStoredTicks,
    checkTickFillCost,
    runTickFill,
    loadStoredDays,
    loadDatabentoHistory,
    absorbStoredDays,
    rithmicDayFetchers: (exchange: string) => rithmicDayFetchers(deps.invoke, exchange),
    databentoKey,
    /** The chart's history cache, opened on first use; null outside the program or without one. */
    openCache: ensureCache,
    /** Databento's historical API as the chart calls it. */
    callDatabento: deps.callDatabento,
    tickFillRequest,
    invalidateCostCheck,
    requestFillStop(): void {
      fillStopRequested = true;
    },
    dismissConnect: () => patch({ connectDismissed: true }),
    dismissHistory: () => patch({ historyDismissed: true }),
    setDatabentoTicker(text: string): void {
      if (text === view.databentoTicker) return;
      patch({ databentoTicker: text });
      invalidateCostCheck();
    },
    setRithmicTicker: (text: string) => patch({ rithmicTicker: text }),
    setDatabentoDays(text: string): void {
      if (text === view.databentoDays) return;
      patch({ databentoDays: text });
      invalidateCostCheck();
    },
    /** For tests and the bench: the live state a batch works on. */
    liveState: () => ({ gate, acceptedStoreKey, liveStoreKey, tape, liveBars, spine, pendingLiveBars, storedView }),
  };
}

export type ChartFeeds = ReturnType<typeof createChartFeeds>;

/** Errors of `rth_live_start` that the Rithmic block answers. */
export function needsLogin(text: string): boolean {
  return (
    text.startsWith("No saved Rithmic login on this computer") ||
    text.startsWith("Enter your Rithmic username and password") ||
    text.startsWith("Enter the password for") ||
    text.startsWith("Pick a Rithmic system") ||
    text.startsWith("The Rithmic gateway address") ||
    text.startsWith("Rithmic rejected the login")
  );
}
