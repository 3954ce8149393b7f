// A feed hub turns one market-data feed into per-symbol minute datasets for the
// cells of every grid in the window. One entry per symbol (trimmed, upper-cased)
// joins four sources into one time-ordered list of minute bars: bars stored in the
// history cache, minute history fetched from the feed, bars polled or pushed from
// the IB bar feed, and minute bars folded from live trades. Cells subscribe to an
// entry, read `result` and `status`, and are told of changes, at most once per
// 250 ms while the entry is live.
//
// Every feed-specific step is a callback of the configuration; a callback that is
// absent turns its step off. The clock and the timers are passed in.
//
// Every asynchronous step notes the entry's generation before it waits and drops
// its answer when the entry was reset or removed meanwhile.

import { dayKeyBoundaryMinute, dayLabel, sessionDayKey } from "../../analytics/exchangeTime";
import { splitSessions, type Session } from "../../analytics/sessions";
import type { Bar, Trade } from "../../analytics/types";
import { foldTrades } from "../../market/tradeFold";
import { errorText } from "../../feeds/ib-requests";

export type HubFeed = "ib" | "databento" | "rithmic";
export type StreamFeed = "databento" | "rithmic";
export type Shelf = "ib" | "tick";
export type HubState = "waiting" | "loading" | "live" | "error";

export interface FeedHubStatus {
  readonly state: HubState;
  readonly error?: string;
  /** When the current loading began; drives the cell's elapsed clock. */
  readonly since?: number;
  /** Days a poll asks for. */
  readonly askDays?: number;
  /** Start of the newest minute seen from the feed; 0 before any. */
  readonly lastBarAt: number;
  readonly key: string | null;
  /** Set for the stream feeds. */
  readonly feed?: StreamFeed;
  /** Progress or failure text of the history request. */
  readonly historyNote?: string;
  /** The cache is usable but holds nothing for the symbol. */
  readonly noneStored?: boolean;
}

/** Minute bars already in the history cache for one symbol. */
export interface StoredBars {
  /** Bars of earlier contracts, stitched, shown before `reignFromMs`. */
  readonly older: readonly Bar[];
  /** Bars of the symbol's own contract. */
  readonly front: readonly Bar[];
  /** Start of the first trading day of the symbol's roll segment, or null. */
  readonly reignFromMs: number | null;
  /** The cache was readable. */
  readonly storeOn: boolean;
  readonly shelf?: Shelf | null;
}

export interface PollAnswer {
  bars: readonly Bar[];
  error?: string;
  /** "loading": the feed is still filling its history. */
  status?: string;
}

export interface HistoryAnswer {
  bars: readonly Bar[];
  error?: string;
  /** The history went to the cache: read the stored bars again. */
  reread?: boolean;
  /** Live minutes that ended by then and are now in the bars are dropped. */
  throughMs?: number;
}

export type StreamAnswer =
  { created: boolean; generation: number | null; storeKey?: string | null; error?: undefined } | { error: string };

export interface FeedHubConfig {
  /** The feed can be used now. */
  linkReady(): boolean;
  /** Store key of a symbol (root ":" YYYYMM), null when it does not resolve. */
  resolveKey(symbol: string): string | null;
  /** One poll of a polled feed. */
  bars?(symbol: string, cursor: number, newestStoredMs: number | null): Promise<PollAnswer>;
  /** One minute-history request for the symbol. */
  history?(symbol: string, onNote: (text: string) => void, streamGeneration?: number): Promise<HistoryAnswer>;
  stored?(symbol: string, shelf?: Shelf): Promise<StoredBars>;
  /** Which shelf of stored bars matches the feed's live data. */
  liveShelf?(): Shelf | null;
  /** Which feed the hub reads now; without it "ib" while `linkReady` holds. */
  feed?(): HubFeed | null;
  askDays?(newestStoredMs: number | null): number;
  /** Stores new polled or pushed bars. */
  save?(storeKey: string, bars: readonly Bar[]): void;
  subscribeStream?(symbol: string): Promise<StreamAnswer>;
  /** The stream never replays earlier trades. */
  noReplay?: boolean;
  /** The feed's current complaint about the symbol. */
  streamProblem?(symbol: string): Promise<string | null>;
  /** Hands each live trade batch to the trade writer. */
  saveTrades?(storeKey: string, tag: string, trades: readonly Trade[], generation: number): void;
  hold?(storeKey: string): void;
  drop?(storeKey: string): void;
  pollMs: number;
}

export interface HubClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** What a cell draws: the symbol's minute bars split into trading days. */
export interface HubDataset {
  /** The symbol, " · " and the feed name. */
  readonly name: string;
  readonly sessions: readonly Session[];
  readonly warnings: readonly string[];
  /**
   * The earliest minute that may differ from this entry's previous dataset: 0 after
   * a full rebuild, Infinity when only the name changed. Sessions before that
   * minute's day are the identical objects of the previous dataset.
   */
  readonly changedFromMs: number;
}

export interface FeedHub<C extends FeedHubConfig = FeedHubConfig> {
  readonly config: C;
  subscribe(symbol: string, listener: () => void): () => void;
  result(symbol: string): HubDataset | null;
  status(symbol: string): FeedHubStatus;
  pushBar(storeKey: string, bar: Bar): void;
  pollAll(): void;
  pushTrades(storeKey: string, generation: number, trades: readonly Trade[]): void;
  streamDown(): void;
  reloadStored(predicate: (shelf: Shelf | null) => boolean, shelf?: Shelf): void;
  /** Symbols with an entry, for diagnostics and tests. */
  symbols(): string[];
}

export const hubRedrawMs = 250;
export const streamCheckMs = 15_000;
const MINUTE_MS = 60_000;
/** More changed minutes than this since the last dataset: rebuild it whole. */
const patchLimit = 512;

const feedNames: Readonly<Record<HubFeed, string>> = { ib: "IB", databento: "Databento", rithmic: "Rithmic" };
const noEntryStatus: FeedHubStatus = Object.freeze({ state: "waiting", lastBarAt: 0, key: null });
const noBars: readonly Bar[] = Object.freeze([]) as readonly Bar[];

interface Entry {
  readonly symbol: string;
  readonly key: string | null;
  bars: Map<number, Bar>;
  cursor: number;
  status: FeedHubStatus;
  result: HubDataset | null;
  dirty: boolean;
  readonly subs: Set<() => void>;
  timer: unknown;
  inflight: boolean;
  history: "pending" | "asked" | "done";
  older: readonly Bar[];
  reignFromMs: number | null;
  storedDone: boolean;
  newestStoredMs: number | null;
  shelf: Shelf | null;
  gen: number;
  feedRead: HubFeed | null;
  live: Map<number, Bar>;
  streamWanted: boolean;
  streamKey: string | null;
  streamGen: number;
  adopted: boolean;
  folded: boolean;
  readonly serial: number;
  redrawTimer: unknown;
  lastRedraw: number;
  // What the last dataset was built from, so that a change rebuilds only its days.
  sessions: readonly Session[] | null;
  dirtyAll: boolean;
  readonly dirtyMinutes: Set<number>;
}

const byTime = (a: Bar, b: Bar) => a.time - b.time;

function isStreamFeed(feed: HubFeed | null | undefined): feed is StreamFeed {
  return feed === "databento" || feed === "rithmic";
}

function usableBar(b: unknown): b is Bar {
  if (typeof b !== "object" || b === null) return false;
  const { time, open, high, low, close, volume } = b as Bar;
  return [time, open, high, low, close, volume].every((x) => typeof x === "number" && Number.isFinite(x));
}

function sameBar(a: Bar, b: Bar): boolean {
  return a.open === b.open && a.high === b.high && a.low === b.low && a.close === b.close && a.volume === b.volume;
}

function newestTime(bars: readonly Bar[]): number | null {
  let t = -Infinity;
  for (const b of bars) if (b.time > t) t = b.time;
  return t === -Infinity ? null : t;
}

/** Index of the first bar whose time is not below t (bars sorted by time). */
function lowerBound(bars: readonly Bar[], t: number): number {
  const n = bars.length;
  if (n === 0 || bars[n - 1].time < t) return n;
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (bars[mid].time < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function sessionIndex(sessions: readonly Session[], key: string): number {
  let lo = 0;
  let hi = sessions.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sessions[mid].key < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function createFeedHub<C extends FeedHubConfig>(config: C, clock: HubClock): FeedHub<C> {
  const entries = new Map<string, Entry>();
  let serials = 0;

  const current = (e: Entry, gen: number) => entries.get(e.symbol) === e && e.gen === gen;

  function currentFeed(): HubFeed | null {
    try {
      if (config.feed) return config.feed() ?? null;
      return config.linkReady() ? "ib" : null;
    } catch {
      return null;
    }
  }

  function liveShelf(): Shelf | null {
    try {
      return config.liveShelf?.() ?? null;
    } catch {
      return null;
    }
  }

  // ---------------------------------------------------------------------------
  // Telling listeners

  function tell(e: Entry): void {
    if (e.redrawTimer !== null) {
      clock.clearTimeout(e.redrawTimer);
      e.redrawTimer = null;
    }
    e.lastRedraw = clock.now();
    for (const l of [...e.subs]) {
      try {
        l();
      } catch {
        // one broken cell must not keep the others from redrawing
      }
    }
  }

  function scheduleRedraw(e: Entry): void {
    if (e.redrawTimer !== null) return;
    const wait = Math.max(0, hubRedrawMs - (clock.now() - e.lastRedraw));
    e.redrawTimer = clock.setTimeout(() => {
      e.redrawTimer = null;
      if (entries.get(e.symbol) === e) tell(e);
    }, wait);
  }

  function setStatus(e: Entry, next: FeedHubStatus): void {
    e.status = next;
    tell(e);
  }

  // ---------------------------------------------------------------------------
  // Bars and the dataset memo

  function markMinute(e: Entry, t: number): void {
    e.dirty = true;
    if (e.dirtyAll) return;
    e.dirtyMinutes.add(t);
    if (e.dirtyMinutes.size > patchLimit) markAll(e);
  }

  function markAll(e: Entry): void {
    e.dirty = true;
    e.dirtyAll = true;
    e.dirtyMinutes.clear();
  }

  /** Merges bars that differ from the stored minute; answers the changed ones. */
  function mergeEntryBars(e: Entry, bars: readonly Bar[]): Bar[] {
    const changed: Bar[] = [];
    let newest = e.status.lastBarAt;
    for (const b of bars) {
      if (!usableBar(b)) continue;
      const had = e.bars.get(b.time);
      if (had !== undefined && sameBar(had, b)) continue;
      e.bars.set(b.time, b);
      markMinute(e, b.time);
      changed.push(b);
      if (b.time > newest) newest = b.time;
    }
    if (newest !== e.status.lastBarAt) e.status = { ...e.status, lastBarAt: newest };
    return changed;
  }

  function showsOlder(e: Entry): boolean {
    return e.older.length > 0 && e.reignFromMs !== null;
  }

  function fullSessions(e: Entry): readonly Session[] {
    const cut = showsOlder(e) ? e.reignFromMs! : -Infinity;
    const merged: Bar[] = [];
    for (const b of e.bars.values()) if (b.time >= cut && !e.live.has(b.time)) merged.push(b);
    for (const b of e.live.values()) if (b.time >= cut) merged.push(b);
    merged.sort(byTime);
    const list = showsOlder(e) ? e.older.concat(merged) : merged;
    return splitSessions(list, {}, dayKeyBoundaryMinute);
  }

  /** The previous sessions with only the days of the changed minutes rebuilt. */
  function patchedSessions(e: Entry, previous: readonly Session[]): readonly Session[] {
    const cut = showsOlder(e) ? e.reignFromMs! : -Infinity;
    const byDay = new Map<string, number[]>();
    for (const t of e.dirtyMinutes) {
      if (t < cut) continue; // days before the reign are the older contracts'
      const key = sessionDayKey(t, dayKeyBoundaryMinute);
      const list = byDay.get(key);
      if (list === undefined) byDay.set(key, [t]);
      else list.push(t);
    }
    if (byDay.size === 0) return previous;
    const sessions = previous.slice();
    for (const [key, minutes] of byDay) {
      const at = sessionIndex(sessions, key);
      const had = at < sessions.length && sessions[at].key === key ? sessions[at] : null;
      const bars = had === null ? [] : had.bars.slice();
      minutes.sort((a, b) => a - b);
      for (const t of minutes) {
        const shown = e.live.get(t) ?? e.bars.get(t);
        const i = lowerBound(bars, t);
        const present = i < bars.length && bars[i].time === t;
        if (shown === undefined) {
          if (present) bars.splice(i, 1);
        } else if (present) {
          bars[i] = shown;
        } else if (i === bars.length) {
          bars.push(shown);
        } else {
          bars.splice(i, 0, shown);
        }
      }
      if (bars.length === 0) {
        if (had !== null) sessions.splice(at, 1);
      } else if (had !== null) {
        sessions[at] = { key, label: had.label, bars };
      } else {
        sessions.splice(at, 0, { key, label: dayLabel(key), bars });
      }
    }
    return sessions;
  }

  function datasetName(e: Entry): string {
    return `${e.symbol} · ${e.feedRead === null ? "IB" : feedNames[e.feedRead]}`;
  }

  function buildResult(e: Entry): HubDataset | null {
    const name = datasetName(e);
    if (!e.dirty && (e.result === null || e.result.name === name)) return e.result;
    if (e.bars.size === 0 && e.live.size === 0 && !showsOlder(e)) {
      e.result = null;
      e.sessions = null;
    } else {
      let sessions: readonly Session[];
      let changedFromMs: number;
      if (e.dirtyAll || e.sessions === null) {
        sessions = fullSessions(e);
        changedFromMs = 0;
      } else {
        sessions = patchedSessions(e, e.sessions);
        changedFromMs = Infinity;
        for (const t of e.dirtyMinutes) if (t < changedFromMs) changedFromMs = t;
      }
      e.sessions = sessions;
      e.result = { name, sessions, warnings: [], changedFromMs };
    }
    e.dirty = false;
    e.dirtyAll = false;
    e.dirtyMinutes.clear();
    return e.result;
  }

  // ---------------------------------------------------------------------------
  // Live trades

  /**
   * Folds a batch into the live minutes. A minute it changes gets a new bar, so
   * that a bar handed out in a dataset is never changed afterwards.
   */
  function foldLive(e: Entry, trades: readonly Trade[]): { touched: number; newest: number } {
    const r = foldTrades(trades, { bars: e.live, rows: null, tickSize: 0 });
    for (const b of r.changed) markMinute(e, b.time);
    return { touched: r.touched, newest: r.newestMinute };
  }

  /** The first live minute of an adopted stream misses its earlier trades: join it with the stored minute. */
  function joinFirstLiveMinute(e: Entry): void {
    let first = Infinity;
    for (const m of e.live.keys()) if (m < first && e.bars.has(m)) first = m;
    if (first === Infinity) return;
    const stored = e.bars.get(first)!;
    const live = e.live.get(first)!;
    e.live.set(first, {
      time: first,
      open: stored.open,
      high: Math.max(stored.high, live.high),
      low: Math.min(stored.low, live.low),
      close: live.close,
      volume: stored.volume + live.volume,
    });
    markMinute(e, first);
  }

  function dropLive(e: Entry): void {
    if (e.live.size > patchLimit) markAll(e);
    else for (const m of e.live.keys()) markMinute(e, m);
    e.live = new Map();
  }

  /** History replaces the live bar of every complete minute it now covers. */
  function dropCoveredLive(e: Entry, throughMs: number | undefined): boolean {
    if (typeof throughMs !== "number" || !Number.isFinite(throughMs)) return false;
    let dropped = false;
    for (const m of [...e.live.keys()]) {
      if (m + MINUTE_MS <= throughMs && e.bars.has(m)) {
        e.live.delete(m);
        markMinute(e, m);
        dropped = true;
      }
    }
    return dropped;
  }

  // ---------------------------------------------------------------------------
  // Steps of an entry

  function resetEntry(e: Entry): void {
    e.gen += 1;
    e.inflight = false;
    e.bars = new Map();
    e.live = new Map();
    e.older = noBars;
    e.reignFromMs = null;
    e.cursor = 0;
    e.history = "pending";
    e.storedDone = config.stored === undefined;
    e.newestStoredMs = null;
    e.shelf = null;
    e.feedRead = null;
    e.streamKey = null;
    e.streamWanted = false;
    e.adopted = false;
    e.folded = false;
    e.streamGen = 0;
    e.result = null;
    e.sessions = null;
    markAll(e);
    const feed = currentFeed();
    e.status = {
      state: feed !== null ? "loading" : "waiting",
      ...(feed !== null ? { since: clock.now() } : {}),
      lastBarAt: 0,
      key: e.key,
      ...(isStreamFeed(feed) ? { feed } : {}),
    };
    tell(e);
  }

  async function loadStored(e: Entry, shelf?: Shelf): Promise<void> {
    const gen = e.gen;
    let answer: StoredBars | null = null;
    try {
      answer = (await config.stored!(e.symbol, shelf)) ?? null;
    } catch {
      answer = null;
    }
    if (!current(e, gen)) return;
    e.storedDone = true;
    if (answer !== null) {
      e.shelf = answer.shelf ?? null;
      let changed = false;
      const older = answer.older ?? noBars;
      const front = answer.front ?? noBars;
      if (answer.storeOn && older.length === 0 && front.length === 0) {
        e.status = { ...e.status, noneStored: true };
        changed = true;
      }
      if (older.length > 0 && answer.reignFromMs !== null) {
        e.older = older;
        e.reignFromMs = answer.reignFromMs;
        markAll(e);
        changed = true;
      }
      if (front.length > patchLimit) markAll(e);
      for (const b of front) {
        if (!usableBar(b) || e.bars.has(b.time)) continue;
        e.bars.set(b.time, b);
        markMinute(e, b.time);
        changed = true;
      }
      e.newestStoredMs = newestTime(front);
      if (changed) tell(e);
    }
    await pollEntry(e);
  }

  /** After history went to the cache: the stored front bars replace the entry's bars. */
  async function rereadStored(e: Entry): Promise<boolean> {
    if (config.stored === undefined || !isStreamFeed(e.feedRead)) return false;
    const gen = e.gen;
    let answer: StoredBars | null = null;
    try {
      answer = (await config.stored(e.symbol, e.shelf ?? liveShelf() ?? undefined)) ?? null;
    } catch {
      answer = null;
    }
    if (!current(e, gen)) return false;
    // A read that failed keeps what is shown rather than blanking the chart.
    if (answer === null || !answer.storeOn) return false;
    const older = answer.older ?? noBars;
    const front = answer.front ?? noBars;
    e.bars = new Map();
    for (const b of front) if (usableBar(b)) e.bars.set(b.time, b);
    if (older.length > 0 && answer.reignFromMs !== null) {
      e.older = older;
      e.reignFromMs = answer.reignFromMs;
    } else {
      e.older = noBars;
      e.reignFromMs = null;
    }
    e.newestStoredMs = newestTime(front);
    if (e.status.noneStored && (front.length > 0 || older.length > 0))
      e.status = { ...e.status, noneStored: undefined };
    markAll(e);
    return true;
  }

  async function runEntryHistory(e: Entry): Promise<void> {
    const gen = e.gen;
    const streamGeneration = isStreamFeed(e.feedRead) && e.streamGen !== 0 ? e.streamGen : undefined;
    const onNote = (text: string) => {
      if (current(e, gen)) setStatus(e, { ...e.status, historyNote: text });
    };
    let answer: HistoryAnswer;
    try {
      answer = await config.history!(e.symbol, onNote, streamGeneration);
    } catch (err) {
      answer = { bars: [], error: errorText(err, "history failed") };
    }
    if (!current(e, gen)) return;
    e.history = "done";
    if (typeof answer?.error === "string" && answer.error !== "") {
      setStatus(e, { ...e.status, historyNote: answer.error });
      return;
    }
    let changed = false;
    if (e.status.historyNote !== undefined) {
      e.status = { ...e.status, historyNote: undefined };
      changed = true;
    }
    if (answer?.reread) {
      if (await rereadStored(e)) changed = true;
      if (!current(e, gen)) return;
    } else if (Array.isArray(answer?.bars) && answer.bars.length > 0) {
      if (mergeEntryBars(e, answer.bars).length > 0) changed = true;
    }
    if (dropCoveredLive(e, answer?.throughMs)) changed = true;
    if (changed) tell(e);
  }

  function askHistory(e: Entry, needStream: boolean): void {
    if (e.history !== "pending" || config.history === undefined) return;
    if (needStream && !e.streamWanted) return;
    e.history = "asked";
    void runEntryHistory(e);
  }

  async function startStream(e: Entry, feed: StreamFeed): Promise<void> {
    if (e.feedRead !== feed) {
      e.feedRead = feed;
      e.dirty = true; // the dataset's name follows the feed
    }
    if (e.streamWanted || config.subscribeStream === undefined) return;
    e.streamWanted = true;
    setStatus(e, { ...e.status, state: "loading", error: undefined, feed, since: clock.now(), askDays: undefined });
    const gen = e.gen;
    e.inflight = true;
    let answer: StreamAnswer;
    try {
      answer = await config.subscribeStream(e.symbol);
    } catch (err) {
      answer = { error: errorText(err, "The stream could not be subscribed.") };
    }
    if (!current(e, gen)) return;
    e.inflight = false;
    if (typeof answer?.error === "string") {
      e.streamWanted = false;
      setStatus(e, { ...e.status, state: "error", error: answer.error, feed, since: undefined });
      return;
    }
    const good = answer as Exclude<StreamAnswer, { error: string }>;
    e.adopted = !good.created || config.noReplay === true;
    if (typeof good.storeKey === "string" && good.storeKey !== "") e.streamKey = good.storeKey;
    if (typeof good.generation === "number" && e.streamGen === 0) e.streamGen = good.generation;
  }

  async function checkStream(e: Entry): Promise<void> {
    const s = e.status;
    if (s.state !== "loading" || !isStreamFeed(s.feed) || !e.streamWanted) return;
    if (config.streamProblem === undefined || e.inflight) return;
    if (clock.now() - (s.since ?? clock.now()) < streamCheckMs) return;
    const gen = e.gen;
    e.inflight = true;
    let problem: string | null = null;
    try {
      problem = await config.streamProblem(e.symbol);
    } catch {
      problem = null;
    }
    if (!current(e, gen)) return;
    e.inflight = false;
    if (typeof problem === "string" && problem !== "" && e.status.state === "loading") {
      setStatus(e, { ...e.status, state: "error", error: problem, since: undefined });
    }
  }

  async function pollEntry(e: Entry): Promise<void> {
    if (e.inflight || e.key === null) return;
    const feed = currentFeed();
    if (feed === null) {
      e.streamWanted = false;
      if (e.status.state !== "waiting") {
        setStatus(e, { ...e.status, state: "waiting", error: undefined, since: undefined });
      }
      return;
    }
    if (!e.storedDone) return;
    const shelf = liveShelf();
    if ((shelf !== null && e.shelf !== null && e.shelf !== shelf) || (e.feedRead !== null && e.feedRead !== feed)) {
      resetEntry(e);
      if (config.stored !== undefined) await loadStored(e, shelf ?? undefined);
      return;
    }
    const gen = e.gen;
    if (isStreamFeed(feed)) {
      await startStream(e, feed);
      if (!current(e, gen)) return;
      await checkStream(e);
      if (!current(e, gen)) return;
      askHistory(e, true);
      return;
    }

    if (e.feedRead !== "ib") {
      e.feedRead = "ib";
      e.dirty = true;
    }
    if (config.bars === undefined) return;
    if (e.cursor === 0 && e.status.state !== "live" && e.status.state !== "loading") {
      const askDays = config.askDays?.(e.newestStoredMs);
      setStatus(e, { ...e.status, state: "loading", error: undefined, since: clock.now(), askDays });
    }
    e.inflight = true;
    let answer: PollAnswer;
    try {
      answer = await config.bars(e.symbol, e.cursor, e.newestStoredMs);
    } catch (err) {
      answer = { bars: [], error: errorText(err, "The feed did not answer.") };
    }
    if (!current(e, gen)) return;
    e.inflight = false;
    if (typeof answer?.error === "string" && answer.error !== "") {
      setStatus(e, { ...e.status, state: "error", error: answer.error, since: undefined });
      return;
    }
    const bars = Array.isArray(answer?.bars) ? answer.bars : [];
    const newest = newestTime(bars.filter(usableBar));
    if (newest !== null && newest > e.cursor) e.cursor = newest;
    const changed = mergeEntryBars(e, bars);
    if (changed.length > 0) config.save?.(e.key, changed);
    const state: HubState = answer.status === "loading" ? "loading" : "live";
    const before = e.status;
    if (state !== before.state || before.error !== undefined) {
      e.status = {
        ...before,
        state,
        error: undefined,
        since: state === "loading" ? (before.since ?? clock.now()) : undefined,
      };
    }
    if (changed.length > 0 || e.status.state !== before.state) tell(e);
    askHistory(e, false);
  }

  function runPoll(e: Entry): void {
    pollEntry(e).catch(() => undefined);
  }

  // ---------------------------------------------------------------------------
  // Entries

  function createEntry(symbol: string): Entry {
    let key: string | null = null;
    try {
      key = config.resolveKey(symbol) ?? null;
    } catch {
      key = null;
    }
    const e: Entry = {
      symbol,
      key,
      bars: new Map(),
      cursor: 0,
      status:
        key === null
          ? { state: "error", error: `Unknown contract: ${symbol}`, lastBarAt: 0, key: null }
          : { state: "waiting", lastBarAt: 0, key },
      result: null,
      dirty: false,
      subs: new Set(),
      timer: null,
      inflight: false,
      history: "pending",
      older: noBars,
      reignFromMs: null,
      storedDone: config.stored === undefined,
      newestStoredMs: null,
      shelf: null,
      gen: 0,
      feedRead: null,
      live: new Map(),
      streamWanted: false,
      streamKey: null,
      streamGen: 0,
      adopted: false,
      folded: false,
      serial: ++serials,
      redrawTimer: null,
      lastRedraw: 0,
      sessions: null,
      dirtyAll: false,
      dirtyMinutes: new Set(),
    };
    entries.set(symbol, e);
    if (key === null) return e;
    config.hold?.(key);
    e.timer = clock.setInterval(() => runPoll(e), config.pollMs);
    runPoll(e);
    if (config.stored !== undefined) loadStored(e).catch(() => undefined);
    return e;
  }

  function removeEntry(e: Entry): void {
    entries.delete(e.symbol);
    e.gen += 1;
    if (e.timer !== null) clock.clearInterval(e.timer);
    if (e.redrawTimer !== null) clock.clearTimeout(e.redrawTimer);
    e.timer = null;
    e.redrawTimer = null;
    if (e.key !== null) config.drop?.(e.key);
  }

  const symbolOf = (symbol: string) =>
    String(symbol ?? "")
      .trim()
      .toUpperCase();

  return {
    config,

    subscribe(symbol, listener) {
      const sym = symbolOf(symbol);
      const e = entries.get(sym) ?? createEntry(sym);
      const l = () => listener();
      e.subs.add(l);
      let done = false;
      return () => {
        if (done) return;
        done = true;
        e.subs.delete(l);
        if (e.subs.size === 0 && entries.get(sym) === e) removeEntry(e);
      };
    },

    result(symbol) {
      const e = entries.get(symbolOf(symbol));
      return e === undefined ? null : buildResult(e);
    },

    status(symbol) {
      return entries.get(symbolOf(symbol))?.status ?? noEntryStatus;
    },

    pushBar(storeKey, bar) {
      if (!usableBar(bar)) return;
      const shelf = liveShelf();
      let saved = false;
      for (const e of [...entries.values()]) {
        if (e.key !== storeKey) continue;
        if (e.shelf !== null && e.shelf !== shelf) continue;
        const changed = mergeEntryBars(e, [bar]).length > 0;
        if (changed && !saved) {
          saved = true;
          config.save?.(storeKey, [bar]);
        }
        if (e.status.state === "error" || e.status.state === "loading") {
          setStatus(e, { ...e.status, state: "live", error: undefined, since: undefined });
        } else if (changed) {
          scheduleRedraw(e);
        }
      }
    },

    pollAll() {
      for (const e of [...entries.values()]) runPoll(e);
    },

    pushTrades(storeKey, generation, trades) {
      const feed = currentFeed();
      if (!isStreamFeed(feed) || !Array.isArray(trades)) return;
      let handed = false;
      for (const e of [...entries.values()]) {
        if (!e.streamWanted || (e.streamKey ?? e.key) !== storeKey) continue;
        if (generation !== e.streamGen) {
          // A new subscription: the live bars of the earlier one go.
          if (e.streamGen !== 0) {
            dropLive(e);
            e.adopted = config.noReplay === true;
            e.folded = false;
          }
          e.streamGen = generation;
        }
        if (!handed) {
          handed = true;
          config.saveTrades?.(storeKey, `${e.serial}:${e.gen}:${generation}`, trades, generation);
        }
        const { touched, newest } = foldLive(e, trades);
        if (touched === 0) continue;
        if (e.adopted && !e.folded) joinFirstLiveMinute(e);
        e.folded = true;
        const wasLive = e.status.state === "live";
        e.status = {
          ...e.status,
          state: "live",
          error: undefined,
          feed,
          since: undefined,
          lastBarAt: Math.max(e.status.lastBarAt, newest),
        };
        if (wasLive) scheduleRedraw(e);
        else tell(e);
      }
    },

    streamDown() {
      for (const e of [...entries.values()]) {
        if (!isStreamFeed(e.feedRead)) continue;
        e.streamWanted = false;
        if (e.status.state !== "waiting")
          setStatus(e, { ...e.status, state: "waiting", error: undefined, since: undefined });
      }
    },

    reloadStored(predicate, shelf) {
      if (config.stored === undefined) return;
      for (const e of [...entries.values()]) {
        if (e.key === null || !predicate(e.shelf)) continue;
        resetEntry(e);
        loadStored(e, shelf).catch(() => undefined);
      }
    },

    symbols: () => [...entries.keys()],
  };
}
