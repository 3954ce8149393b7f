// The watchboard's data: small profiles of the watched roots, fed from the feed the
// chart uses. On IB one root is refreshed every 5 s in turn; on a live tick feed
// each root gets a subscription of its own whose trades reach it through the
// chart's batch intake, a recent-history fill, and a repaint 1.5 s after the start
// and every 5 s after. Everything runs on timers and answers, never in a paint.

import { exchangeTimeZone, dayKeyBoundaryMinute, tradingDayKey } from "../../analytics/exchangeTime";
import { glanceOf, emptyGlance } from "../../analytics/glance";
import { cachedProfile } from "../../analytics/profile";
import type { ProfileConfigInput } from "../../analytics/profileConfig";
import type { Profile } from "../../analytics/profile";
import { sessionBars, splitSessions } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";
import type { InvokeFn } from "../../core/core";
import {
  databentoAvailableEnd,
  databentoDataset,
  databentoHistoryWindow,
  databentoOhlcvQuery,
  parseDatabentoOhlcv,
  type DatabentoCall,
} from "../../feeds/databento";
import type { BarsAnswer } from "../../feeds/ib-requests";
import type { TickFeed, TradeBatch } from "../../feeds/live-intake";
import {
  catalogEntry,
  databentoRawSymbol,
  feedSymbolError,
  instrumentOf,
  liveContractFor,
  tradingDayStartMs,
} from "../../market/contracts";
import { foldTrades } from "../../market/tradeFold";
import type { WatchRowData } from "../watchboard";

export const watchRoundMs = 5_000;
export const watchFirstPaintMs = 1_500;
export const watchRepaintMs = 5_000;
/** Sessions kept per root. */
export const watchSessions = 3;
/** Generations are 1 .. 2^48: exact in JSON and never 0 (0 means "not known yet"). */
export const watchGenerationRange = 2 ** 48;

/**
 * The watched roots that get a row: the watch symbols except the chart's IB ticker
 * and any symbol it begins with (no "ES" row on a chart of ESZ5).
 */
export function watchRoots(symbols: readonly string[], ibTicker: string): string[] {
  const ticker = String(ibTicker ?? "")
    .trim()
    .toUpperCase();
  return symbols.filter((s) => s !== ticker && !(ticker !== "" && ticker.startsWith(s)));
}

/** The chart's profile settings the watch profiles are built with. */
export interface WatchSettings {
  readonly periodMinutes: number;
  readonly ticksPerLevel: number;
  /** The value area's share, 0..1. */
  readonly valueAreaPercent: number;
  readonly valueAreaMetric: string;
  /** Session window, minutes of the exchange day. */
  readonly sessionStart: number;
  readonly sessionEnd: number;
  readonly initialBalancePeriods: number;
}

export function watchSettingsKey(s: WatchSettings): string {
  return [
    s.periodMinutes,
    s.ticksPerLevel,
    s.valueAreaPercent,
    s.valueAreaMetric,
    s.sessionStart,
    s.sessionEnd,
    s.initialBalancePeriods,
  ].join("|");
}

/**
 * The profiles of a root's bars: split at the 16:00 day boundary, the last three
 * sessions' bars inside the chart's window built with the chart's settings at the
 * root's tick; empty sessions are skipped.
 */
export function watchProfilesOf(root: string, bars: readonly Bar[], s: WatchSettings): Profile[] {
  if (bars.length === 0) return [];
  const sorted = [...bars].sort((a, b) => a.time - b.time);
  const all = splitSessions(sorted, {}, dayKeyBoundaryMinute);
  const first = Math.max(0, all.length - watchSessions);
  const { tickSize, pricePrecision } = instrumentOf(root);
  const config: ProfileConfigInput = {
    tickSize,
    pricePrecision,
    periodMinutes: s.periodMinutes,
    ticksPerLevel: s.ticksPerLevel,
    valueAreaPercent: s.valueAreaPercent,
    valueAreaMetric: s.valueAreaMetric,
    valueAreaExpansion: "pair",
    sessionStartMinuteUtc: s.sessionStart,
    sessionEndMinuteUtc: s.sessionEnd,
    sessionZone: exchangeTimeZone,
    initialBalancePeriods: s.initialBalancePeriods,
  };
  const out: Profile[] = [];
  for (let i = first; i < all.length; i++) {
    const own = sessionBars(all, i, s.sessionStart, s.sessionEnd, exchangeTimeZone);
    if (own.length === 0) continue;
    out.push(cachedProfile(own, config, all[i].label));
  }
  return out;
}

export interface WatchProfile {
  readonly profiles: readonly Profile[];
  readonly status: "live" | "error";
  readonly error: string | null;
}

/**
 * The rows of the board: a root with a result shows it; without one it is
 * "loading" while a feed is live and "waiting" while none is.
 */
export function watchRowsOf(
  roots: readonly string[],
  profiles: ReadonlyMap<string, WatchProfile>,
  feedLive: boolean,
): Record<string, WatchRowData> {
  const rows: Record<string, WatchRowData> = {};
  for (const root of roots) {
    const p = profiles.get(root);
    if (!feedLive) rows[root] = { glance: p === undefined ? emptyGlance : glanceOf(p.profiles), status: "waiting" };
    else if (p === undefined) rows[root] = { glance: emptyGlance, status: "loading" };
    else rows[root] = { glance: glanceOf(p.profiles), status: p.status, error: p.error };
  }
  return rows;
}

/** One watched contract on a tick feed. */
export interface WatchEntry {
  readonly root: string;
  /** The contract code ("NQM6"). */
  readonly symbol: string;
  readonly storeKey: string;
  /** The generation of its subscription; 0 until known. */
  gen: number;
  /** Minute start -> bar. */
  bars: Map<number, Bar>;
  filled: boolean;
  filling: boolean;
}

export interface WatchFeedDeps {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  random(): number;
  isDesktop(): boolean;
  invoke: InvokeFn;
  callDatabento: DatabentoCall;
  /** The Databento key ("" when none is set). */
  databentoKey(): Promise<string>;
}

/** The chart's values of the moment. */
export interface WatchFeedProps {
  /** The board is switched on. */
  on: boolean;
  roots: readonly string[];
  settings: WatchSettings;
  ibLive: boolean;
  /** IB bars of a root since an instant. */
  ibSeam(root: string, sinceMs: number): Promise<BarsAnswer>;
  /** The chart's live tick stream is on. */
  tickLive: boolean;
  liveFeed: TickFeed | null;
}

export interface WatchFeedView {
  readonly profiles: ReadonlyMap<string, WatchProfile>;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function plainBars(list: unknown): Bar[] {
  if (!Array.isArray(list)) return [];
  const out: Bar[] = [];
  for (const b of list) {
    if (!isObject(b)) continue;
    const { time, open, high, low, close } = b;
    const nums = [time, open, high, low, close];
    if (!nums.every((x) => typeof x === "number" && Number.isFinite(x))) continue;
    const volume = typeof b.volume === "number" && Number.isFinite(b.volume) ? b.volume : 0;
    out.push({
      time: time as number,
      open: open as number,
      high: high as number,
      low: low as number,
      close: close as number,
      volume,
    });
  }
  return out;
}

/** The generation of the answer's subscription: the raw symbol's, else the store key's. */
export function subscribedGeneration(answer: unknown, rawSymbol: string, storeKey: string): number | null {
  const status = isObject(answer) ? answer.status : null;
  const subs = isObject(status) && Array.isArray(status.subs) ? status.subs.filter(isObject) : [];
  const sub = subs.find((s) => s.symbol === rawSymbol) ?? subs.find((s) => s.storeKey === storeKey);
  const g = sub?.generation;
  return typeof g === "number" && Number.isSafeInteger(g) && g > 0 ? g : null;
}

export function createWatchFeed(deps: WatchFeedDeps, props: () => WatchFeedProps) {
  let view: WatchFeedView = { profiles: new Map() };
  const listeners = new Set<() => void>();
  // Kept for the chart's life.
  const ibBars = new Map<string, Map<number, Bar>>();
  const entries = new Map<string, WatchEntry>();
  let turn = 0;
  let ibToken = 0;
  let ibTimer: unknown = null;
  let ibKey: string | null = null;
  let tickToken = 0;
  let tickKey: string | null = null;
  let repaintTimer: unknown = null;
  let repaintInterval: unknown = null;
  let disposed = false;

  function setProfile(root: string, p: WatchProfile): void {
    const next = new Map(view.profiles);
    next.set(root, p);
    view = { profiles: next };
    for (const l of [...listeners]) l();
  }

  /** An error keeps the root's older profiles. */
  function setError(root: string, error: string): void {
    setProfile(root, { profiles: view.profiles.get(root)?.profiles ?? [], status: "error", error });
  }

  // -------------------------------------------------------------------------
  // IB: one root per round

  async function ibRound(token: number): Promise<void> {
    const p = props();
    const roots = p.roots;
    if (roots.length === 0) return;
    const root = roots[turn % roots.length];
    turn += 1;
    const map = ibBars.get(root) ?? new Map<number, Bar>();
    let since = 0;
    for (const t of map.keys()) if (t > since) since = t;
    let answer: BarsAnswer;
    try {
      answer = await p.ibSeam(root, since);
    } catch (e) {
      answer = { bars: [], error: messageOf(e) };
    }
    // A round that started before a restart answers no one.
    if (token !== ibToken || disposed) return;
    if (answer.error !== undefined) {
      setError(root, answer.error);
      return;
    }
    for (const b of plainBars(answer.bars)) map.set(b.time, b);
    ibBars.set(root, map);
    if (map.size > 0) {
      setProfile(root, {
        profiles: watchProfilesOf(root, [...map.values()], props().settings),
        status: "live",
        error: null,
      });
    }
  }

  function stopIb(): void {
    ibToken += 1;
    if (ibTimer !== null) deps.clearInterval(ibTimer);
    ibTimer = null;
    ibKey = null;
  }

  function startIb(key: string): void {
    stopIb();
    ibKey = key;
    const token = ibToken;
    ibTimer = deps.setInterval(() => void ibRound(token), watchRoundMs);
    void ibRound(token);
  }

  // -------------------------------------------------------------------------
  // Tick feeds: an entry per contract

  async function fillWatchRoot(entry: WatchEntry): Promise<void> {
    if (entry.filled || entry.filling) return;
    const feed = props().liveFeed;
    entry.filling = true;
    try {
      let bars: Bar[] | null = null;
      if (feed === "rithmic") {
        const exchange = catalogEntry(entry.root)?.exchange;
        if (exchange === undefined) return;
        const w = databentoHistoryWindow(deps.now());
        const raw = await deps.invoke<unknown>("rth_load_time_bars", {
          symbol: entry.symbol,
          exchange,
          startMs: w.startMs,
          endMs: w.endMs,
        });
        bars = plainBars(raw);
      } else {
        const key = await deps.databentoKey();
        if (key === "") return;
        let end: number | null = null;
        try {
          end = databentoAvailableEnd(
            await deps.callDatabento("GET", "metadata.get_dataset_range", { dataset: databentoDataset }, key),
          );
        } catch {
          end = null;
        }
        const w = databentoHistoryWindow(deps.now(), end);
        if (!(w.endMs > w.startMs)) return;
        const raw = databentoRawSymbol(entry.symbol, deps.now());
        bars = parseDatabentoOhlcv(
          await deps.callDatabento("POST", "timeseries.get_range", databentoOhlcvQuery(raw, w), key),
        );
      }
      for (const b of bars) entry.bars.set(b.time, b);
      entry.filled = true;
    } catch {
      // Unfilled: the next pass tries again.
    } finally {
      entry.filling = false;
    }
  }

  async function subscribe(entry: WatchEntry, feed: TickFeed): Promise<boolean> {
    const generation = 1 + Math.floor(deps.random() * watchGenerationRange);
    try {
      let answer: unknown;
      let raw = entry.symbol;
      if (feed === "rithmic") {
        answer = await deps.invoke<unknown>("rth_live_subscribe", {
          symbol: entry.symbol,
          exchange: catalogEntry(entry.root)?.exchange ?? "",
          storeKey: entry.storeKey,
          generation,
        });
      } else {
        const now = deps.now();
        raw = databentoRawSymbol(entry.symbol, now);
        answer = await deps.invoke<unknown>("db_live_subscribe", {
          symbol: raw,
          storeKey: entry.storeKey,
          generation,
          replayStartMs: tradingDayStartMs(tradingDayKey(now)),
        });
      }
      // A subscription that already existed keeps its earlier generation.
      const g = subscribedGeneration(answer, raw, entry.storeKey);
      if (g !== null && entry.gen === 0) entry.gen = g;
      return true;
    } catch {
      return false;
    }
  }

  async function tickPass(token: number): Promise<void> {
    const p = props();
    const feed = p.liveFeed;
    if (feed === null) return;
    const feedName = feed === "rithmic" ? "Rithmic" : "Databento";
    for (const root of p.roots) {
      if (token !== tickToken || disposed) return;
      let contract: { symbol: string; storeKey: string } | null;
      let error = feedSymbolError(root, feedName, deps.now());
      try {
        contract = error === null ? liveContractFor(root, deps.now()) : null;
      } catch (e) {
        contract = null;
        error = messageOf(e);
      }
      if (error !== null) {
        setError(root, error);
        continue;
      }
      if (contract === null) continue;
      const known = entries.get(contract.storeKey);
      if (known !== undefined) {
        await fillWatchRoot(known);
        continue;
      }
      const entry: WatchEntry = {
        root,
        symbol: contract.symbol,
        storeKey: contract.storeKey,
        gen: 0,
        bars: new Map(),
        filled: false,
        filling: false,
      };
      entries.set(entry.storeKey, entry);
      if (!(await subscribe(entry, feed))) {
        entries.delete(entry.storeKey);
        continue;
      }
      await fillWatchRoot(entry);
    }
  }

  function repaint(): void {
    const p = props();
    for (const e of entries.values()) {
      if (!p.roots.includes(e.root) || e.bars.size === 0) continue;
      setProfile(e.root, {
        profiles: watchProfilesOf(e.root, [...e.bars.values()], p.settings),
        status: "live",
        error: null,
      });
    }
  }

  function stopTick(): void {
    tickToken += 1;
    tickKey = null;
    if (repaintTimer !== null) deps.clearTimeout(repaintTimer);
    if (repaintInterval !== null) deps.clearInterval(repaintInterval);
    repaintTimer = null;
    repaintInterval = null;
  }

  function startTick(key: string): void {
    stopTick();
    tickKey = key;
    const token = tickToken;
    repaintTimer = deps.setTimeout(() => {
      repaintTimer = null;
      if (token !== tickToken) return;
      repaint();
      repaintInterval = deps.setInterval(repaint, watchRepaintMs);
    }, watchFirstPaintMs);
    void tickPass(token);
  }

  /** Trades of another store key than the chart's: an entry's, when one holds it. */
  function onForeignBatch(batch: TradeBatch): void {
    const entry = entries.get(batch.storeKey);
    if (entry === undefined) return;
    let refill = false;
    if (batch.generation !== entry.gen) {
      // A new subscription starts the minutes over; the first one known only names it.
      if (entry.gen !== 0) {
        entry.bars = new Map();
        entry.filled = false;
        refill = true;
      }
      entry.gen = batch.generation;
    }
    foldTrades(batch.trades, { bars: entry.bars, rows: null, tickSize: instrumentOf(entry.root).tickSize });
    if (refill) void fillWatchRoot(entry);
  }

  /** Starts, restarts or stops the cycles to match the chart's values; cheap when nothing changed. */
  function sync(): void {
    if (disposed) return;
    const p = props();
    const base = `${p.roots.join(",")}#${watchSettingsKey(p.settings)}`;
    const ibWanted = p.on && p.ibLive && p.roots.length > 0;
    if (!ibWanted) {
      if (ibKey !== null) stopIb();
    } else if (ibKey !== base) startIb(base);
    const tickWanted = p.on && p.tickLive && !p.ibLive && p.roots.length > 0 && p.liveFeed !== null && deps.isDesktop();
    const tk = `${base}#${p.liveFeed ?? ""}`;
    if (!tickWanted) {
      if (tickKey !== null) stopTick();
    } else if (tickKey !== tk) startTick(tk);
  }

  return {
    getView: () => view,
    subscribe(onChange: () => void): () => void {
      listeners.add(onChange);
      return () => listeners.delete(onChange);
    },
    sync,
    onForeignBatch,
    fillWatchRoot,
    /** For tests: the tick entries by store key. */
    entries: (): ReadonlyMap<string, WatchEntry> => entries,
    dispose(): void {
      disposed = true;
      stopIb();
      stopTick();
    },
  };
}

export type WatchFeed = ReturnType<typeof createWatchFeed>;
