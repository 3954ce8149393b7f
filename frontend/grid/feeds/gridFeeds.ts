// The grid's data road of one window: the four feed hubs (IB, Databento, Rithmic
// and the stored-only hub), their stored bars, streams, minute history and
// writers, the routing of the core's live events into the hubs, the daily history
// of day, week and month cells and the one-time datasets of sample and CSV cells.
//
// `createGridFeeds` takes everything from outside (core, clock, timers, cache,
// presence, the IB request layer); `gridFeedsWindow.ts` builds the window's one
// instance over the real ones.

import type { Bar, Trade } from "../../analytics/types";
import type { InvokeFn } from "../../core/core";
import { symbolFeedRestriction } from "../../market/contracts";
import type { DatabentoCall } from "../../feeds/databento";
import type { HistoryCache } from "../../store/historyCache";
import type { IbRequests } from "../../feeds/ib-requests";
import type { FeedPresence } from "../../feeds/presence";
import type { DataSource } from "../../feeds/sources";
import { createIbDailyHistory } from "./dailyHistory";
import { createDatabentoDailyHistory } from "./databentoDaily";
import {
  createFeedHub,
  type FeedHub,
  type FeedHubConfig,
  type FeedHubStatus,
  type PollAnswer,
  type Shelf,
} from "./feedHub";
import { gridContractOf, gridStoreKeyOf } from "./gridContracts";
import { createMinuteHistory } from "./minuteHistory";
import { createOneTimeFeeds } from "./oneTimeFeeds";
import { createStoredBars } from "./storedBars";
import { createGridStreams } from "./streams";
import { ibMinuteStore, tradeBarAccumulator } from "./writers";

export type GridLane = "ib" | "databento" | "rithmic" | "none";
/** The feed id of a cell that reads its grid's live lane. */
export const liveFeedId = "ib";
export const hubPollMs = 5_000;
export const ibMaxBarDays = 10;
const DAY_MS = 86_400_000;

export interface GridFeedDeps {
  now(): number;
  random(): number;
  sleep(ms: number): Promise<void>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  invoke: InvokeFn;
  /** Listens to a core event; answers the unlisten. */
  listen<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
  isDesktop(): boolean;
  openHistoryCache(): Promise<HistoryCache | null>;
  readDatabentoKey(cache: HistoryCache | null): Promise<string>;
  callDatabento: DatabentoCall;
  ib: Pick<
    IbRequests,
    | "heldIbEndpoint"
    | "holdIbSubscription"
    | "releaseIbSubscription"
    | "markFeedActivity"
    | "fetchIbDailyBars"
    | "fetchIbContinuousBars"
  >;
  dataSourceById(id: string): DataSource | undefined;
  getFeedPresence(): FeedPresence;
  onFeedPresence(listener: (previous: FeedPresence, next: FeedPresence) => void): () => void;
  onRawFeedStatus(listener: (ibStatus: unknown, dbStatus: unknown, rthStatus: unknown) => void): () => void;
  /** The same-window event "vm-ib-join". */
  onIbJoin(handler: () => void): () => void;
}

/** Days an IB poll asks for: the days since the newest stored bar plus 2, at most 10. */
export function ibBarDays(newestStoredMs: number | null, now: number): number {
  if (newestStoredMs === null || !Number.isFinite(newestStoredMs)) return ibMaxBarDays;
  return Math.min(ibMaxBarDays, Math.floor(Math.max(0, now - newestStoredMs) / DAY_MS) + 2);
}

/** "tick" while a trade feed streams (its minutes are on the tick shelf), else none. */
export function tickShelfIfStreaming(presence: FeedPresence): Shelf | undefined {
  return presence.databento || presence.rithmic ? "tick" : undefined;
}

interface BarEvent {
  contract?: unknown;
  bar?: unknown;
}

interface TradesEvent {
  storeKey?: unknown;
  generation?: unknown;
  trades?: unknown;
}

export function createGridFeeds(deps: GridFeedDeps) {
  const clock = deps;
  const timers = { setTimeout: deps.setTimeout, clearTimeout: deps.clearTimeout };
  const stored = createStoredBars({ openHistoryCache: deps.openHistoryCache, now: deps.now });

  const databentoTradeAccumulator = tradeBarAccumulator({ openCache: deps.openHistoryCache, timers });
  const rithmicTradeAccumulator = tradeBarAccumulator({ openCache: deps.openHistoryCache, timers });
  const ibMinuteWriter = ibMinuteStore({ openCache: deps.openHistoryCache, timers });

  const streams = createGridStreams({
    invoke: deps.invoke,
    now: deps.now,
    random: deps.random,
    foldRithmic: (storeKey, tag, trades) => rithmicTradeAccumulator.fold(storeKey, tag, trades),
  });

  const minute = createMinuteHistory({
    invoke: deps.invoke,
    now: deps.now,
    sleep: deps.sleep,
    openHistoryCache: deps.openHistoryCache,
    readDatabentoKey: deps.readDatabentoKey,
    callDatabento: deps.callDatabento,
    refreshRithmicGate: streams.refreshRithmicGate,
    isSavableRithmicGeneration: streams.isSavableRithmicGeneration,
  });

  /** IB is usable: an endpoint is held, or presence says IB is connected. */
  function ibLinkReady(): boolean {
    return deps.ib.heldIbEndpoint() !== null || deps.getFeedPresence().ib;
  }

  const resolveKey = (symbol: string) => gridStoreKeyOf(symbol, deps.now());

  async function ibPoll(symbol: string, cursor: number, newestStoredMs: number | null): Promise<PollAnswer> {
    const source = deps.dataSourceById("ib");
    if (source?.bars === undefined) return { bars: [], error: "IB feed not registered." };
    const restriction = symbolFeedRestriction(symbol, "ib");
    if (restriction !== null) return { bars: [], error: restriction };
    const now = deps.now();
    const c = gridContractOf(symbol, now);
    if (c === null) return { bars: [], error: `Unknown contract: ${symbol}` };
    const answer = await source.bars(
      { symbol: c.datedCode, days: ibBarDays(newestStoredMs, now), endpoint: deps.ib.heldIbEndpoint() ?? "" },
      cursor,
    );
    if (answer.bars.length > 0) deps.ib.markFeedActivity();
    return answer;
  }

  const ibHub = createFeedHub(
    {
      linkReady: ibLinkReady,
      feed: () => (ibLinkReady() ? "ib" : null),
      resolveKey,
      bars: ibPoll,
      stored: (symbol, shelf) => stored.storedBarsOfSymbol(symbol, shelf ?? "ib"),
      liveShelf: () => "ib",
      askDays: (newest) => ibBarDays(newest, deps.now()),
      save: (storeKey, bars) => ibMinuteWriter.note(storeKey, bars),
      hold: (key) => void deps.ib.holdIbSubscription(key),
      drop: (key) => void deps.ib.releaseIbSubscription(key),
      pollMs: hubPollMs,
    },
    clock,
  );

  const databentoHub = createFeedHub(
    {
      linkReady: () => deps.getFeedPresence().databento,
      feed: () => (deps.getFeedPresence().databento ? "databento" : null),
      resolveKey,
      history: (symbol, onNote) => minute.gridDatabentoHistory(symbol, onNote),
      stored: (symbol, shelf) => stored.storedBarsOfSymbol(symbol, shelf ?? "tick"),
      liveShelf: () => "tick",
      subscribeStream: streams.gridDbSubscribe,
      streamProblem: streams.gridDbStatus,
      saveTrades: (storeKey, tag, trades) => databentoTradeAccumulator.fold(storeKey, tag, trades),
      pollMs: hubPollMs,
    },
    clock,
  );

  const rithmicHub = createFeedHub(
    {
      linkReady: () => deps.getFeedPresence().rithmic,
      feed: () => (deps.getFeedPresence().rithmic ? "rithmic" : null),
      resolveKey,
      history: minute.gridRthTimeBars,
      stored: (symbol, shelf) => stored.storedBarsOfSymbol(symbol, shelf ?? "tick"),
      liveShelf: () => "tick",
      subscribeStream: streams.gridRthSubscribe,
      noReplay: true,
      streamProblem: streams.gridRthStatus,
      saveTrades: streams.foldRithmicTrades,
      pollMs: hubPollMs,
    },
    clock,
  );

  const storedOnlyHub = createFeedHub(
    {
      linkReady: () => false,
      feed: () => null,
      resolveKey,
      stored: (symbol, shelf) =>
        stored.storedBarsOfSymbol(symbol, shelf ?? tickShelfIfStreaming(deps.getFeedPresence())),
      pollMs: hubPollMs,
    },
    clock,
  );

  const feedHubs: Readonly<Record<GridLane, FeedHub<FeedHubConfig>>> = Object.freeze({
    ib: ibHub,
    databento: databentoHub,
    rithmic: rithmicHub,
    none: storedOnlyHub,
  });

  function feedHubFor(lane: GridLane): FeedHub<FeedHubConfig> {
    return feedHubs[lane] ?? storedOnlyHub;
  }

  function hubStatusOf(feedId: string, symbol: string, lane: GridLane): FeedHubStatus | null {
    return feedId === liveFeedId ? feedHubFor(lane).status(symbol) : null;
  }

  let listening = false;

  function routeTrades(hub: FeedHub<FeedHubConfig>, p: TradesEvent): void {
    if (typeof p?.storeKey !== "string" || typeof p.generation !== "number" || !Array.isArray(p.trades)) return;
    hub.pushTrades(p.storeKey, p.generation, p.trades as Trade[]);
  }

  /** Installs the window's event routing once. */
  function listenGridLiveEvents(): void {
    if (listening) return;
    listening = true;
    deps.onIbJoin(() => ibHub.pollAll());
    deps.onRawFeedStatus((_ib, _db, rth) => streams.noteRithmicStatus(rth));
    deps.onFeedPresence((previous, next) => {
      if (tickShelfIfStreaming(next) === "tick") storedOnlyHub.reloadStored((shelf) => shelf !== "tick", "tick");
      if (previous.databento && !next.databento) databentoHub.streamDown();
      if (!previous.ib && next.ib) ibHub.pollAll();
      if (!previous.databento && next.databento) databentoHub.pollAll();
      if (previous.rithmic && !next.rithmic) rithmicHub.streamDown();
      if (!previous.rithmic && next.rithmic) rithmicHub.pollAll();
    });
    if (!deps.isDesktop()) return;
    const ignore = () => undefined;
    deps
      .listen<BarEvent>("vm-bar", (p) => {
        if (typeof p?.contract !== "string" || typeof p.bar !== "object" || p.bar === null) return;
        deps.ib.markFeedActivity();
        ibHub.pushBar(p.contract, p.bar as Bar);
      })
      .catch(ignore);
    deps.listen<TradesEvent>("vm-db-trades", (p) => routeTrades(databentoHub, p)).catch(ignore);
    deps.listen<TradesEvent>("vm-rth-trades", (p) => routeTrades(rithmicHub, p)).catch(ignore);
  }

  const ibDaily = createIbDailyHistory({
    now: deps.now,
    sleep: deps.sleep,
    openHistoryCache: deps.openHistoryCache,
    ibLinkReady,
    fetchIbDailyBars: deps.ib.fetchIbDailyBars,
    fetchIbContinuousBars: deps.ib.fetchIbContinuousBars,
    markFeedActivity: () => deps.ib.markFeedActivity(),
  });

  const databentoDaily = createDatabentoDailyHistory({
    now: deps.now,
    openHistoryCache: deps.openHistoryCache,
    databentoRunning: () => deps.getFeedPresence().databento,
    runDatabentoJob: minute.runDatabentoJob,
    schemaEndCached: minute.databentoSchemaEndCached,
  });

  const oneTime = createOneTimeFeeds({ dataSourceById: deps.dataSourceById });

  return {
    feedHubs,
    feedHubFor,
    ibHub,
    databentoHub,
    rithmicHub,
    storedOnlyHub,
    hubStatusOf,
    ibLinkReady,
    listenGridLiveEvents,
    stored,
    streams,
    minute,
    databentoTradeAccumulator,
    rithmicTradeAccumulator,
    ibMinuteWriter,
    ibDaily,
    databentoDaily,
    oneTime,
    onFeedPresence: deps.onFeedPresence,
    onIbJoin: deps.onIbJoin,
  };
}

export type GridFeeds = ReturnType<typeof createGridFeeds>;
