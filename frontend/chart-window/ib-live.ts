// The IB live feed of one chart: cached bars at connect, the bar feed polled every
// 5 s, bars pushed by the core (`vm-bar`) and live prices (`vm-tick`). It keeps the
// bar map and the live spine, the tick tail, the feed's health and status line, the
// connection hints, follows the front-month roll and feeds the chart's sweep check.
//
// A plain module: the clock, the timers, the core's requests and events, the cache
// and the chart's callbacks and shared references are passed in. `useIbLive` wraps
// it for the chart window.

import { tradingDayKey } from "../analytics/exchangeTime";
import type { Session, SessionWindowConfig } from "../analytics/sessions";
import type { Bar } from "../analytics/types";
import { ibContractChecked, instrumentOf, isBareRoot, storeKeyOf, type IbContract } from "../market/contracts";
import type { FeedsRecord } from "../feeds/feeds-record";
import { ibMinuteTf, type HistoryCache } from "../store/historyCache";
import { classifyIbConnectError, errorText, type BarsAnswer, type IbRequests } from "../feeds/ib-requests";
import {
  buildLiveSpine,
  ibBackfillStart,
  lastBarAtEstimate,
  liveOrIdle,
  updateLiveSpine,
  type LiveSpine,
  type LiveSpineInput,
} from "../feeds/live-spine";
import { historyCoverage, type StoredDay } from "../store/retention";
import type { DataSource } from "../feeds/sources";
import { sweepRange, sweepState, type SweepBar } from "../feeds/sweep";
import { addTapeTrade, createTapeProfile, rebaseTape, type TapeProfile } from "../market/tapeProfile";

export const ibPollMs = 5_000;
export const tickViewThrottleMs = 400;
export const refusedHintAfter = 3;
export const otherHintAfter = 6;
export const ibRequestDays = 10;
export const ibSpineBoundaryMinEt = 960;
export { ibMinuteTf };

export const cannotReachHint =
  "Cannot reach IB Gateway. Make sure IB Gateway is open and logged in; Vellamont keeps trying.";
export const stillConnectingHint =
  "Still connecting to IB Gateway. If it does not finish, make sure IB Gateway is open and logged in.";

export type FeedHealth = "off" | "connecting" | "live" | "idle" | "down";

export interface Ref<T> {
  current: T;
}

export interface IbDataset {
  source: "imported";
  feed: "ib";
  name: string;
  sessions: readonly Session[];
  window: SessionWindowConfig | undefined;
  warnings: string[];
  instrument: string;
}

export interface ContinuousDepth {
  key: string;
  bars: readonly Bar[];
  reignStartMs: number;
}

export type CacheHealthInfo = "unavailable" | { days: number; gaps: number } | null;

export interface LiveTick {
  price: number;
  at: number;
}

/** What the chart window hands the hook: its callbacks and shared references. */
export interface IbLiveProps {
  /** The chart's IB symbol text. */
  ibContract: string;
  setIbContract(symbol: string): void;
  setDataset(dataset: IbDataset): void;
  setSelIndex(index: number): void;
  setView(view: string): void;
  setLiveTick(tick: LiveTick | null): void;
  prevSweepCloseRef: Ref<number | null>;
  bracketFiredRef: Ref<Set<unknown>>;
  bracketBaselineRef: Ref<boolean>;
  cacheStoreRef: Ref<HistoryCache | null>;
  cacheContractRef: Ref<IbContract | null>;
  cachePendingRef: Ref<Map<number, Bar>>;
  cacheSummariesRef: Ref<Map<string, StoredDay>>;
  continuousDepthRef: Ref<ContinuousDepth | null>;
  setCacheHealthInfo(info: CacheHealthInfo): void;
  loadContinuousDepth(): unknown;
  flushCache(): unknown;
  sweepIngestedSpan(lo: number, hi: number, lastClose: number): void;
  onRollNotice(text: string): void;
}

export type IbLiveRequests = Pick<
  IbRequests,
  | "startIbTicks"
  | "holdIbSubscription"
  | "releaseIbSubscription"
  | "heldIbEndpoint"
  | "setHeldIbEndpoint"
  | "disconnectIb"
  | "markFeedActivity"
  | "isFeedDown"
>;

export interface IbLiveDeps {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  isDesktop(): boolean;
  ib: IbLiveRequests;
  /** The registry's IB source; its `bars` is the build's bar path. */
  ibSource(): DataSource | undefined;
  /** Listens to a core event; answers the unlisten. */
  listen<T>(event: string, handler: (payload: T) => void): () => void;
  onRawFeedStatus(listener: (ibStatus: unknown, dbStatus: unknown, rthStatus: unknown) => void): () => void;
  startFeedStatusPoll(): void;
  openHistoryCache(): Promise<HistoryCache | null>;
  readFeeds(): FeedsRecord;
  /** A count in the user's number format. */
  formatCount(n: number): string;
}

export interface IbLiveView {
  /** Armed and polling. */
  readonly ibLive: boolean;
  /** The prices are delayed data. */
  readonly ibDelayed: boolean;
  readonly ibStatus: string;
  readonly feedHealth: FeedHealth;
  readonly ibConnectHint: string | null;
  readonly lastBarAt: number | null;
}

const initialView: IbLiveView = Object.freeze({
  ibLive: false,
  ibDelayed: false,
  ibStatus: "",
  feedHealth: "off",
  ibConnectHint: null,
  lastBarAt: null,
});

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** A bar from the feed with finite times and prices; a volume that is not a number counts 0. */
function cleanBar(b: unknown): Bar | null {
  if (!isObject(b)) return null;
  const { time, open, high, low, close, volume } = b;
  if (![time, open, high, low, close].every((x) => typeof x === "number" && Number.isFinite(x))) return null;
  if (typeof volume === "number" && Number.isFinite(volume)) return b as unknown as Bar;
  return { ...(b as unknown as Bar), volume: 0 };
}

function cleanBars(list: unknown): Bar[] {
  if (!Array.isArray(list)) return [];
  const out: Bar[] = [];
  for (const b of list) {
    const c = cleanBar(b);
    if (c !== null) out.push(c);
  }
  return out;
}

function sameBar(a: Bar, b: Bar): boolean {
  return a.open === b.open && a.high === b.high && a.low === b.low && a.close === b.close && a.volume === b.volume;
}

function newestTime(bars: Iterable<Bar>): number {
  let t = -Infinity;
  for (const b of bars) if (b.time > t) t = b.time;
  return t;
}

export function createIbLive(deps: IbLiveDeps, props: () => IbLiveProps) {
  let view = initialView;
  const viewListeners = new Set<() => void>();

  const ibBarsRef: Ref<Map<number, Bar>> = { current: new Map() };
  const ibFeedKeyRef: Ref<string | null> = { current: null };
  const tickTailRef: Ref<TapeProfile | null> = { current: null };
  const ibResolvedRef: Ref<IbContract | null> = { current: null };
  const ibArmedRef: Ref<boolean> = { current: false };
  const feedHealthRef: Ref<FeedHealth> = { current: "off" };

  let spine: LiveSpine | null = null;
  let shownSymbol = "";
  let since = 0;
  let newestIngested = 0;
  let seeding = false;
  let farClose: number | null = null;
  let rollMonth: string | null = null;
  let failures: { kind: string; n: number } | null = null;
  let hintDismissed = false;
  // Pushed bars and ticks are taken for this key only; it is dropped at once when a
  // connect starts, while the old key stays held until the new one is.
  let matchKey: string | null = null;
  // The first successful fetch still has to hold the key and start the prices
  // (the connect's own fetch failed).
  let startPending = false;
  let connectSeq = 0;
  let disposed = false;

  let pollTimer: unknown = null;
  let pollToken = 0;
  let roundInFlight: number | null = null;

  let lastTick: LiveTick | null = null;
  let passedPrice = NaN;
  let tickTimer: unknown = null;
  let ticksRestarting = false;
  const unlisten: (() => void)[] = [];

  // -------------------------------------------------------------------------
  // View state

  function patch(p: Partial<IbLiveView>): void {
    let changed = false;
    for (const k of Object.keys(p) as (keyof IbLiveView)[]) if (p[k] !== view[k]) changed = true;
    if (!changed) return;
    view = Object.freeze({ ...view, ...p });
    for (const l of [...viewListeners]) l();
  }

  function setStatus(text: string): void {
    patch({ ibStatus: text });
  }

  function resetHint(): void {
    failures = null;
    hintDismissed = false;
    patch({ ibConnectHint: null });
  }

  function setHealth(h: FeedHealth): void {
    const before = feedHealthRef.current;
    feedHealthRef.current = h;
    patch({ feedHealth: h });
    if (h === "live" || h === "idle") resetHint();
    // (While the first good fetch has yet to start the prices, it does so itself.)
    if (before === "down" && h === "live" && view.ibLive && !startPending && deps.isDesktop()) {
      void deps.ib.startIbTicks(props().ibContract);
    }
  }

  function countFailure(kind: string): void {
    if (!deps.ib.isFeedDown(kind, deps.now())) {
      failures = null;
      if (view.ibConnectHint === stillConnectingHint) patch({ ibConnectHint: null });
      return;
    }
    failures = failures !== null && failures.kind === kind ? { kind, n: failures.n + 1 } : { kind, n: 1 };
    if (hintDismissed) return;
    if (kind === "refused" && failures.n >= refusedHintAfter) patch({ ibConnectHint: cannotReachHint });
    else if (kind !== "refused" && failures.n >= otherHintAfter) patch({ ibConnectHint: stillConnectingHint });
  }

  function fail(text: string): void {
    setStatus(text);
    setHealth("down");
    countFailure(classifyIbConnectError(text));
  }

  // -------------------------------------------------------------------------
  // Holding the feed key

  /** Holds the new key before letting go of the old one, so a reconnect to the same contract never drops to 0. */
  function holdKey(key: string | null): void {
    const old = ibFeedKeyRef.current;
    if (key !== null) deps.ib.holdIbSubscription(key);
    ibFeedKeyRef.current = key;
    if (old !== null) deps.ib.releaseIbSubscription(old);
  }

  // -------------------------------------------------------------------------
  // Bars

  function tickSize(): number {
    return ibResolvedRef.current?.tickSize ?? instrumentOf(shownSymbol || props().ibContract).tickSize;
  }

  function ibRebuild(changed?: readonly Bar[]): number {
    const p = props();
    const depth = p.continuousDepthRef.current;
    const c = p.cacheContractRef.current;
    const useDepth = depth !== null && c !== null && depth.key === storeKeyOf(c.symbol, c.contractMonth);
    const input: LiveSpineInput = {
      live: ibBarsRef.current,
      depthBars: useDepth ? depth.bars : null,
      reignStartMs: useDepth ? depth.reignStartMs : 0,
      boundaryMinEt: ibSpineBoundaryMinEt,
    };
    spine = changed !== undefined ? updateLiveSpine(spine, input, changed) : buildLiveSpine(input);
    const symbol = shownSymbol || p.ibContract;
    p.setDataset({
      source: "imported",
      feed: "ib",
      name: `${symbol.toUpperCase()} · IB`,
      sessions: spine.sessions,
      window: undefined,
      warnings: [],
      instrument: symbol,
    });
    return spine.sessions.length;
  }

  function seedSweep(bars: readonly Bar[]): void {
    const st = sweepState(bars, tickSize());
    if (st.ref !== null) props().prevSweepCloseRef.current = st.ref;
    farClose = st.far;
  }

  function showLastSession(): void {
    const p = props();
    p.setSelIndex(999);
    p.setView("multi");
  }

  /** Takes bars into the map; answers whether any was new or different. */
  function ingestIbBars(given: readonly Bar[]): boolean {
    const bars = cleanBars(given);
    const map = ibBarsRef.current;
    const changed: Bar[] = [];
    for (const b of bars) {
      const old = map.get(b.time);
      if (old !== undefined && sameBar(old, b)) continue;
      map.set(b.time, b);
      changed.push(b);
    }
    if (changed.length === 0) return false;
    const p = props();
    if (p.cacheStoreRef.current !== null && p.cacheContractRef.current !== null) {
      for (const b of changed) p.cachePendingRef.current.set(b.time, b);
    }
    ibRebuild(changed);
    const now = deps.now();
    patch({ ibStatus: `Live: ${map.size} bars`, lastBarAt: now });
    setHealth("live");

    const newest = newestTime(bars);
    if (newest >= newestIngested) {
      newestIngested = newest;
      // The tick tail restarts with each new or updated latest bar.
      if (tickTailRef.current !== null) rebaseTape(tickTailRef.current, now);
    }

    if (seeding) {
      seedSweep(bars);
    } else {
      const isChanged = new Set(changed);
      const sweepBars: SweepBar[] = [...bars]
        .sort((a, b) => a.time - b.time)
        .map((b) => ({ low: b.low, high: b.high, close: b.close, sweep: isChanged.has(b) }));
      const r = sweepRange(sweepBars, { ref: p.prevSweepCloseRef.current, far: farClose }, tickSize());
      farClose = r.state.far;
      p.prevSweepCloseRef.current = r.prev;
      // Only a real span is checked: bars that were all unchanged extend nothing.
      if (r.lastC !== null && r.lo <= r.hi) p.sweepIngestedSpan(r.lo, r.hi, r.lastC);
      p.prevSweepCloseRef.current = r.state.ref;
    }
    return true;
  }

  async function loadCached(
    contract: IbContract,
    statusText: (n: number) => string,
    alive: () => boolean,
  ): Promise<void> {
    const p = props();
    p.cacheContractRef.current = contract;
    let cache: HistoryCache | null;
    try {
      cache = await deps.openHistoryCache();
    } catch {
      cache = null;
    }
    if (!alive()) return;
    p.cacheStoreRef.current = cache;
    if (cache === null) {
      if (deps.isDesktop()) p.setCacheHealthInfo("unavailable");
    } else {
      const key = storeKeyOf(contract.symbol, contract.contractMonth);
      try {
        const summaries = await cache.getDaySummaries(key, ibMinuteTf);
        if (!alive()) return;
        const stored = p.cacheSummariesRef.current;
        stored.clear();
        for (const s of summaries) stored.set(s.day, { barCount: s.barCount, lastT: s.lastT });
        const coverage = historyCoverage(summaries, tradingDayKey(deps.now()));
        p.setCacheHealthInfo({ days: coverage.days, gaps: coverage.gaps.length });
      } catch {
        // the stored-days line stays empty
      }
      try {
        const now = deps.now();
        const cached = cleanBars(
          await cache.getBars(key, ibMinuteTf, ibBackfillStart(contract.symbol, contract.contractMonth, now), now),
        );
        if (!alive()) return;
        if (cached.length > 0) {
          for (const b of cached) ibBarsRef.current.set(b.time, b);
          seedSweep(cached);
          ibRebuild();
          showLastSession();
          setStatus(statusText(ibBarsRef.current.size));
        }
      } catch {
        p.cacheContractRef.current = null;
      }
    }
    try {
      await p.loadContinuousDepth();
    } catch {
      // the chart goes on without the depth series
    }
    if (alive() && p.continuousDepthRef.current !== null && ibBarsRef.current.size > 0) ibRebuild();
  }

  function ibEndpoint(): string {
    return String(deps.readFeeds().ibEndpoint ?? "").trim();
  }

  /** The bar fetch: the registry's IB path for the symbol, since a time. */
  function ibSeam(symbol: string, sinceMs: number): Promise<BarsAnswer> {
    const source = deps.ibSource();
    if (source?.bars === undefined) return Promise.resolve({ bars: [], error: "IB feed not registered." });
    return source.bars({ symbol, days: ibRequestDays, endpoint: ibEndpoint() }, sinceMs);
  }

  // -------------------------------------------------------------------------
  // Connect and disconnect

  /** Holds the contract's key, starts a fresh tick tail and the price stream. */
  function startLive(contract: IbContract, alive: () => boolean): Promise<void> {
    const key = storeKeyOf(contract.symbol, contract.contractMonth);
    holdKey(key);
    matchKey = key;
    startPending = false;
    tickTailRef.current = createTapeProfile(contract.tickSize);
    patch({ ibDelayed: false });
    return deps.ib.startIbTicks(contract.datedCode).then(() => {
      if (alive()) setIbLive(true);
    });
  }

  /** A connect ended without holding its key: the old one goes, and the next good fetch holds the new one. */
  function endWithoutKey(): void {
    startPending = true;
    holdKey(null);
  }

  async function connectIB(symbol?: string): Promise<void> {
    if (disposed) return;
    const p = props();
    const text = String(symbol ?? p.ibContract ?? "")
      .trim()
      .toUpperCase();
    let contract: IbContract;
    try {
      contract = ibContractChecked(text, deps.now());
    } catch (e) {
      setStatus(errorText(e, "Could not resolve that symbol."));
      setHealth("down");
      return;
    }
    const seq = ++connectSeq;
    const alive = () => seq === connectSeq && !disposed;
    matchKey = null;
    startPending = false;

    if (symbol !== undefined) p.setIbContract(text);
    ibArmedRef.current = true;
    ibResolvedRef.current = contract;
    shownSymbol = text;
    setStatus("Connecting...");
    setHealth("connecting");
    resetHint();
    ibBarsRef.current.clear();
    spine = null;
    since = 0;
    newestIngested = 0;
    seeding = true;
    tickTailRef.current = null;
    p.bracketFiredRef.current = new Set();
    p.bracketBaselineRef.current = false;
    p.cachePendingRef.current.clear();
    p.cacheSummariesRef.current.clear();
    p.setCacheHealthInfo(null);

    await loadCached(contract, (n) => `Cached: ${n} bars. Connecting...`, alive);
    if (!alive()) return;

    const endpoint = ibEndpoint();
    const held = deps.ib.heldIbEndpoint();
    if (held !== null && held !== endpoint) await deps.ib.disconnectIb();
    if (!alive()) return;
    deps.ib.setHeldIbEndpoint(endpoint);

    try {
      const answer = await ibSeam(contract.datedCode, 0);
      if (!alive()) return;
      if (answer.error !== undefined) {
        fail(answer.error);
        endWithoutKey();
        setIbLive(true); // polling retries
        return;
      }
      const bars = cleanBars(answer.bars);
      const map = ibBarsRef.current;
      const pending = props().cachePendingRef.current;
      for (const b of bars) {
        map.set(b.time, b);
        pending.set(b.time, b);
      }
      if (bars.length > 0) {
        deps.ib.markFeedActivity(deps.now());
        since = newestTime(bars);
        seedSweep(bars);
        seeding = false;
      }
      if (map.size > 0) {
        ibRebuild();
        showLastSession();
      }
      setStatus(map.size > 0 ? `Live: ${map.size} bars` : `Loading ${text}...`);
      if (map.size > 0) {
        const now = deps.now();
        const lastBarAt = lastBarAtEstimate(newestTime(map.values()), now);
        patch({ lastBarAt });
        setHealth(liveOrIdle(lastBarAt, now));
      }
      await startLive(contract, alive);
    } catch (e) {
      if (!alive()) return;
      fail(errorText(e, "Connect failed. Is the engine running?"));
      if (matchKey === null) endWithoutKey();
    }
  }

  async function disconnectIB(): Promise<void> {
    connectSeq += 1;
    setIbLive(false);
    ibArmedRef.current = false;
    patch({ ibDelayed: false, ibStatus: "Disconnected." });
    setHealth("off");
    resetHint();
    ibResolvedRef.current = null;
    rollMonth = null;
    startPending = false;
    matchKey = null;
    holdKey(null);
    tickTailRef.current = null;
    dropTickTimer();
    const p = props();
    p.setLiveTick(null);
    try {
      await p.flushCache();
    } catch {
      // the chart reports its own cache failures
    }
    p.cacheContractRef.current = null;
  }

  async function loadSavedIB(symbol?: string): Promise<number> {
    if (ibArmedRef.current || disposed) return 0;
    const text = String(symbol ?? props().ibContract ?? "")
      .trim()
      .toUpperCase();
    if (text === "") return 0;
    let contract: IbContract;
    try {
      contract = ibContractChecked(text, deps.now());
    } catch {
      return 0;
    }
    const seq = ++connectSeq;
    const alive = () => seq === connectSeq && !ibArmedRef.current && !disposed;
    ibBarsRef.current.clear();
    spine = null;
    shownSymbol = text;
    await loadCached(contract, (n) => `Saved history: ${deps.formatCount(n)} bars. Not connected.`, alive);
    return alive() ? ibBarsRef.current.size : 0;
  }

  // -------------------------------------------------------------------------
  // Poll

  function setIbLive(on: boolean): void {
    const was = view.ibLive;
    patch({ ibLive: on });
    if (on && !was) startPoll();
    if (!on && was) stopPoll();
  }

  function startPoll(): void {
    if (disposed) return;
    pollToken += 1;
    pollTimer = deps.setInterval(pollRound, ibPollMs);
    pollRound();
  }

  function stopPoll(): void {
    pollToken += 1;
    if (pollTimer !== null) deps.clearInterval(pollTimer);
    pollTimer = null;
  }

  /** The poll starts over (at once) when the chart's IB symbol changes while live. */
  function restartPoll(): void {
    if (!view.ibLive || disposed) return;
    stopPoll();
    startPoll();
  }

  function pollRound(): void {
    const token = pollToken;
    // A slow answer never overlaps the next round of the same poll.
    if (roundInFlight === token) return;
    roundInFlight = token;
    void pollOnce(token).finally(() => {
      if (roundInFlight === token) roundInFlight = null;
    });
  }

  async function pollOnce(token: number): Promise<void> {
    const p = props();
    const resolved = ibResolvedRef.current;
    const symbol = shownSymbol || p.ibContract;
    if (resolved !== null && isBareRoot(symbol)) {
      try {
        const front = ibContractChecked(symbol, deps.now());
        if (front.contractMonth !== resolved.contractMonth && front.contractMonth !== rollMonth) {
          rollMonth = front.contractMonth;
          p.onRollNotice(`${symbol} rolled to ${front.datedCode}. Reconnecting to the new front month...`);
          void connectIB();
          return;
        }
      } catch {
        // the resolved contract stays
      }
    }

    const seq = connectSeq;
    const answer = await ibSeam(resolved?.datedCode ?? p.ibContract, since);
    // Stopped meanwhile, or a connect started over: these bars belong to no one now.
    if (token !== pollToken || seq !== connectSeq || disposed) return;
    if (answer.error !== undefined) {
      fail(answer.error);
      return;
    }
    const bars = cleanBars(answer.bars);
    if (bars.length > 0) {
      since = Math.max(since, newestTime(bars));
      deps.ib.markFeedActivity(deps.now());
    }
    if (!ingestIbBars(bars)) {
      if (answer.status === "loading") {
        setStatus(`Loading ${symbol}...`);
        setHealth("connecting");
        countFailure("loading");
      } else {
        setHealth(liveOrIdle(view.lastBarAt, deps.now()));
      }
    }
    if (seeding && bars.length > 0) seeding = false;
    const current = ibResolvedRef.current;
    if (startPending && current !== null && ibArmedRef.current) {
      void startLive(current, () => seq === connectSeq && !disposed);
    }
  }

  // -------------------------------------------------------------------------
  // Events

  function dropTickTimer(): void {
    if (tickTimer !== null) deps.clearTimeout(tickTimer);
    tickTimer = null;
    lastTick = null;
    passedPrice = NaN;
  }

  function passTick(): void {
    tickTimer = null;
    if (lastTick === null || !Number.isFinite(lastTick.price) || lastTick.price === passedPrice) return;
    passedPrice = lastTick.price;
    props().setLiveTick({ price: lastTick.price, at: lastTick.at });
  }

  function onTick(payload: unknown): void {
    if (!isObject(payload)) return;
    deps.ib.markFeedActivity(deps.now());
    if (matchKey === null || payload.contract !== matchKey) return;
    if (payload.delayed === true) patch({ ibDelayed: true });
    const price = typeof payload.price === "number" ? payload.price : NaN;
    const at = typeof payload.at === "number" && Number.isFinite(payload.at) ? payload.at : deps.now();
    const size = typeof payload.size === "number" ? payload.size : 0;
    lastTick = { price, at };
    if (tickTailRef.current !== null) addTapeTrade(tickTailRef.current, { price, size, at });
    // The view learns the price at most every 400 ms.
    if (tickTimer === null) tickTimer = deps.setTimeout(passTick, tickViewThrottleMs);
  }

  function onBar(payload: unknown): void {
    if (!isObject(payload)) return;
    deps.ib.markFeedActivity(deps.now());
    if (matchKey === null || payload.contract !== matchKey) return;
    ingestIbBars([payload.bar as Bar]);
  }

  // A release of this key in another window stops the core's price stream for every
  // window; bars come back with the next poll, prices only when asked again.
  function onIbStatus(ibStatus: unknown): void {
    const key = matchKey;
    const contract = ibResolvedRef.current;
    if (!view.ibLive || key === null || contract === null || ticksRestarting) return;
    if (!isObject(ibStatus) || ibStatus.connected !== true || !Array.isArray(ibStatus.tickers)) return;
    if (ibStatus.tickers.includes(key)) return;
    ticksRestarting = true;
    void deps.ib.startIbTicks(contract.datedCode).finally(() => {
      ticksRestarting = false;
    });
  }

  /** Listens for the window's life (inside the program only); a mount after `dispose` starts over. */
  function start(): void {
    disposed = false;
    if (!deps.isDesktop() || unlisten.length > 0) return;
    unlisten.push(deps.listen("vm-tick", onTick));
    unlisten.push(deps.listen("vm-bar", onBar));
    unlisten.push(deps.onRawFeedStatus(onIbStatus));
    deps.startFeedStatusPoll();
  }

  /** Unmount: stops everything and lets go of the held key, once. */
  function dispose(): void {
    if (disposed) return;
    disposed = true;
    connectSeq += 1;
    stopPoll();
    dropTickTimer();
    for (const off of unlisten.splice(0)) off();
    matchKey = null;
    holdKey(null);
  }

  return {
    getView: () => view,
    subscribe(onChange: () => void): () => void {
      const l = () => onChange();
      viewListeners.add(l);
      return () => viewListeners.delete(l);
    },
    start,
    dispose,
    restartPoll,
    connectIB,
    disconnectIB,
    loadSavedIB,
    ibSeam,
    ibRebuild,
    ingestIbBars,
    dismissConnectHint(): void {
      hintDismissed = true;
      patch({ ibConnectHint: null });
    },
    ibBarsRef,
    ibFeedKeyRef,
    tickTailRef,
    ibResolvedRef,
    ibArmedRef,
    feedHealthRef,
    ibRebuildRef: { current: ibRebuild } as Ref<typeof ibRebuild>,
    ingestIbBarsRef: { current: ingestIbBars } as Ref<typeof ingestIbBars>,
    connectIBRef: { current: connectIB } as Ref<typeof connectIB>,
  };
}

export type IbLive = ReturnType<typeof createIbLive>;
