// Which feeds the core reports as running (feed presence, refreshed by a status
// poll every 5 s) and how far this window's own connect attempts have got (feed
// connection state). Both live per window; `createFeedStatus` builds them over
// the given core, timer and log, and the functions exported by name at the
// bottom are this window's instance.

import { useSyncExternalStore } from "react";
import { invoke as coreInvoke, isDesktop as coreIsDesktop, type InvokeFn } from "../core/core";
import { feedIds, patchFeeds, readFeeds, type FeedId } from "./feeds-record";

export const feedStatusPollMs = 5_000;

export interface FeedPresence {
  ib: boolean;
  databento: boolean;
  rithmic: boolean;
  rithmicPractice?: true;
}

export type FeedPhase = "off" | "connecting" | "on" | "failed";

export interface FeedConnState {
  phase: FeedPhase;
  error?: string;
  /** IB only: the doctor's report of the last failed connect. */
  probe?: unknown;
  checking?: boolean;
  retrying?: boolean;
  port?: number;
  endpoint?: string;
  /** Databento only. */
  ready?: boolean;
  keySaved?: boolean | null;
  keyEditing?: boolean;
  oldKeyStreaming?: boolean;
  streaming?: string[];
}

export type FeedConnStates = Readonly<Record<FeedId, FeedConnState>>;

export type FeedLight = "off" | "connecting" | "on" | "failed";

const offPresence: FeedPresence = Object.freeze({ ib: false, databento: false, rithmic: false });

// ---------------------------------------------------------------------------
// Pure helpers

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** True for a practice system: its name contains "test" or "paper" in any case. */
export function isPracticeSystem(name: string): boolean {
  const n = String(name ?? "").toLowerCase();
  return n.includes("test") || n.includes("paper");
}

/** The trimmed system name of a running status; null when not running or unnamed. */
export function runningSystemName(status: unknown): string | null {
  if (!isObject(status) || status.running !== true || typeof status.systemName !== "string") return null;
  const name = status.systemName.trim();
  return name === "" ? null : name;
}

/** The presence the three raw status answers of one poll describe. */
export function presenceOf(ibStatus: unknown, dbStatus: unknown, rthStatus: unknown): FeedPresence {
  const p: FeedPresence = {
    ib: isObject(ibStatus) && ibStatus.connected === true,
    databento: isObject(dbStatus) && dbStatus.running === true,
    rithmic: isObject(rthStatus) && rthStatus.running === true,
  };
  const system = runningSystemName(rthStatus);
  if (system !== null && isPracticeSystem(system)) p.rithmicPractice = true;
  return p;
}

export function samePresence(a: FeedPresence, b: FeedPresence): boolean {
  return (
    a.ib === b.ib &&
    a.databento === b.databento &&
    a.rithmic === b.rithmic &&
    !!a.rithmicPractice === !!b.rithmicPractice
  );
}

/** The light of a feed's row. */
export function feedLight(feed: FeedId, state: FeedConnState, presence: FeedPresence): FeedLight {
  if (state.phase === "connecting" || state.phase === "failed") return state.phase;
  if (presence[feed]) return "on";
  if (feed === "databento" && state.ready) return "on";
  return "off";
}

function sameList(a: readonly string[] | undefined, b: readonly string[]): boolean {
  return a !== undefined && a.length === b.length && a.every((x, i) => x === b[i]);
}

function distinct(values: Iterable<string>): string[] {
  const out: string[] = [];
  for (const v of values) if (v !== "" && !out.includes(v)) out.push(v);
  return out;
}

/** What the core streams on each feed, from one poll's raw answers. */
export function streamingLists(ibStatus: unknown, dbStatus: unknown, rthStatus: unknown): Record<FeedId, string[]> {
  const subsOf = (status: unknown) => {
    const subs = isObject(status) && Array.isArray(status.subs) ? status.subs : [];
    return distinct(
      subs.map((s: unknown) => (isObject(s) && typeof s.symbol === "string" ? s.symbol : "")).filter((s) => s !== ""),
    );
  };
  const feeds = isObject(ibStatus) && Array.isArray(ibStatus.feeds) ? ibStatus.feeds : [];
  const roots = feeds
    .filter((k: unknown): k is string => typeof k === "string")
    .map((k) => (k.includes(":") ? k.slice(0, k.indexOf(":")) : k).trim());
  return { ib: distinct(roots), databento: subsOf(dbStatus), rithmic: subsOf(rthStatus) };
}

// ---------------------------------------------------------------------------
// The window's instance

export interface FeedStatusLog {
  warn(...args: unknown[]): void;
}

export interface FeedStatusDeps {
  invoke: InvokeFn;
  isDesktop: () => boolean;
  setInterval: (fn: () => void, ms: number) => unknown;
  log: FeedStatusLog;
}

export type PresenceListener = (previous: FeedPresence, next: FeedPresence) => void;
export type RawStatusListener = (ibStatus: unknown, dbStatus: unknown, rthStatus: unknown) => void;

export function createFeedStatus(deps: FeedStatusDeps) {
  let presence: FeedPresence = offPresence;
  const presenceListeners = new Set<PresenceListener>();
  const rawListeners = new Set<RawStatusListener>();
  let inFlight: Promise<void> | null = null;
  let polling = false;
  let conn: FeedConnStates = Object.freeze({
    ib: { phase: "off" },
    databento: { phase: "off" },
    rithmic: { phase: "off" },
  });
  const connListeners = new Set<() => void>();

  function onFeedPresence(listener: PresenceListener): () => void {
    // Wrapped so that one function subscribed twice is two subscriptions.
    const l: PresenceListener = (a, b) => listener(a, b);
    presenceListeners.add(l);
    return () => presenceListeners.delete(l);
  }

  function onRawFeedStatus(listener: RawStatusListener): () => void {
    const l: RawStatusListener = (a, b, c) => listener(a, b, c);
    rawListeners.add(l);
    return () => rawListeners.delete(l);
  }

  const answerOrNull = (cmd: string) => deps.invoke<unknown>(cmd).catch(() => null);

  async function pollFeedStatus(): Promise<FeedPresence> {
    const [ib, db, rth] = await Promise.all([
      answerOrNull("ib_direct_status"),
      answerOrNull("db_live_status"),
      answerOrNull("rth_live_status"),
    ]);
    let failed = false;
    let failure: unknown;
    for (const l of [...rawListeners]) {
      try {
        l(ib, db, rth);
      } catch (e) {
        if (!failed) failure = e;
        failed = true;
      }
    }
    // A listener that could not take this poll's answers fails the poll, so its
    // presence is not published either.
    if (failed) throw failure;
    return presenceOf(ib, db, rth);
  }

  function publish(next: FeedPresence): void {
    if (samePresence(presence, next)) return;
    const previous = presence;
    presence = next;
    for (const l of [...presenceListeners]) {
      // One broken view must not keep the others from learning of the change.
      try {
        l(previous, next);
      } catch (e) {
        deps.log.warn("[feeds] a presence listener failed:", e);
      }
    }
  }

  function refreshFeedPresence(): Promise<void> {
    if (inFlight !== null) return inFlight;
    const run = (async () => {
      try {
        publish(await pollFeedStatus());
      } catch (e) {
        deps.log.warn("[feeds] status poll failed:", e);
      } finally {
        inFlight = null;
      }
    })();
    inFlight = run;
    return run;
  }

  function startFeedStatusPoll(): void {
    if (polling || !deps.isDesktop()) return;
    polling = true;
    void refreshFeedPresence();
    deps.setInterval(() => void refreshFeedPresence(), feedStatusPollMs);
  }

  function subscribePresence(onChange: () => void): () => void {
    return onFeedPresence(() => onChange());
  }

  function setFeedConn(feed: FeedId, patch: Partial<FeedConnState>): void {
    conn = Object.freeze({ ...conn, [feed]: { ...conn[feed], ...patch } });
    for (const l of [...connListeners]) {
      try {
        l();
      } catch (e) {
        deps.log.warn("[feeds] a connection-state listener failed:", e);
      }
    }
  }

  function subscribeConn(onChange: () => void): () => void {
    const l = () => onChange();
    connListeners.add(l);
    return () => connListeners.delete(l);
  }

  function syncFeedStreaming(ibStatus: unknown, dbStatus: unknown, rthStatus: unknown): void {
    const lists = streamingLists(ibStatus, dbStatus, rthStatus);
    for (const feed of feedIds) {
      if (!sameList(conn[feed].streaming, lists[feed])) setFeedConn(feed, { streaming: lists[feed] });
    }
    if (conn.databento.oldKeyStreaming && isObject(dbStatus) && dbStatus.running === false) {
      setFeedConn("databento", { oldKeyStreaming: false });
    }
  }

  return {
    getFeedPresence: () => presence,
    onFeedPresence,
    onRawFeedStatus,
    pollFeedStatus,
    refreshFeedPresence,
    startFeedStatusPoll,
    subscribePresence,
    getFeedConn: () => conn,
    setFeedConn,
    subscribeConn,
    syncFeedStreaming,
  };
}

export type FeedStatus = ReturnType<typeof createFeedStatus>;

/** Appends each feed that came up to the record's order of first appearance; never removes one. */
export function trackFeedOrder(previous: FeedPresence, next: FeedPresence): void {
  const order = [...(readFeeds().order ?? [])];
  let added = false;
  for (const id of feedIds) {
    if (!previous[id] && next[id] && !order.includes(id)) {
      order.push(id);
      added = true;
    }
  }
  if (added) patchFeeds({ order });
}

const windowStatus = createFeedStatus({
  invoke: coreInvoke,
  isDesktop: coreIsDesktop,
  setInterval: (fn, ms) => setInterval(fn, ms),
  log: console,
});

export const {
  getFeedPresence,
  onFeedPresence,
  onRawFeedStatus,
  pollFeedStatus,
  refreshFeedPresence,
  startFeedStatusPoll,
  getFeedConn,
  setFeedConn,
  syncFeedStreaming,
} = windowStatus;

/** This window's feed presence for a component. */
export function useFeedPresence(): FeedPresence {
  return useSyncExternalStore(windowStatus.subscribePresence, getFeedPresence, getFeedPresence);
}

/** This window's connection state of every feed for a component. */
export function useFeedConn(): FeedConnStates {
  return useSyncExternalStore(windowStatus.subscribeConn, getFeedConn, getFeedConn);
}
