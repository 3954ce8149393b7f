// Everything a connection row or a chart window does to a feed: connect, cancel,
// check again, stop, the Databento key (check, save, change, remove), and the
// handling of another window's stop and up notices. Each action moves this
// window's feed connection state and, where it matters, the shared feeds record
// and the notices to the other windows.
//
// Stale answers are voided by attempt numbers, never cancelled: one counter for
// IB and one shared by the Databento and Rithmic actions. `createFeedActions`
// takes the core, the timers and the stores; the functions exported by name at
// the bottom are this window's instance.

import { invoke as coreInvoke, isDesktop as coreIsDesktop, type InvokeFn } from "../core/core";
import { DatabentoKeyStore } from "./databento-key";
import { databentoDataset, databentoHttpErrorText } from "./databento";
import {
  announceFeedStop,
  announceFeedUp,
  feedStopEvent,
  patchFeeds,
  readFeedNotice,
  readFeeds,
  type FeedId,
  type FeedsPatch,
  type FeedsRecord,
} from "./feeds-record";
import { openHistoryCache } from "../store/historyCache";
import { runIbDoctor, type DoctorProbe } from "./ib-guidance";
import { connectIb, disconnectIb, errorText, setHeldIbEndpoint, type IbConnectResult } from "./ib-requests";
import {
  getFeedConn,
  getFeedPresence,
  refreshFeedPresence,
  setFeedConn,
  type FeedConnState,
  type FeedConnStates,
  type FeedPresence,
} from "./presence";
import { ibJoinEvent } from "../store/stores";

export const ibRetryIntervalMs = 5_000;
export const ibStopRecheckMs = 1_500;

export const keyStoreUnavailableText = "Local history is unavailable, so the key cannot be saved on this machine.";

/** What the actions need of the Databento key store. */
export interface KeyStorePort {
  read(): Promise<string>;
  save(key: string): Promise<void>;
  clear(): Promise<void>;
}

export type KeyCheck = { ok: true } | { ok: false; error: string };

export interface FeedActionDeps {
  invoke: InvokeFn;
  isDesktop: () => boolean;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  getFeedConn: () => FeedConnStates;
  setFeedConn: (feed: FeedId, patch: Partial<FeedConnState>) => void;
  getFeedPresence: () => FeedPresence;
  refreshFeedPresence: () => Promise<void>;
  connectIb: (endpoint: string) => Promise<IbConnectResult>;
  setHeldIbEndpoint: (endpoint: string | null) => void;
  disconnectIb: () => Promise<void>;
  runIbDoctor: (endpoint: string) => Promise<DoctorProbe | null>;
  /** The key store; null when it is unavailable (outside the program, no local history). */
  openKeyStore: () => Promise<KeyStorePort | null>;
  readFeeds: () => FeedsRecord;
  patchFeeds: (patch: FeedsPatch) => FeedsRecord;
  announceFeedStop: (feed: FeedId) => void;
  announceFeedUp: (feed: FeedId) => void;
  /** Fires a same-window event. */
  fire: (name: string, detail?: unknown) => void;
}

// A cleared optional field is written as undefined so that the merge drops it.
const cleared = undefined;

export function createFeedActions(deps: FeedActionDeps) {
  let ibAttempt = 0;
  let dbAttempt = 0;
  let retryTimer: unknown = null;

  const ib = () => deps.getFeedConn().ib;
  const db = () => deps.getFeedConn().databento;

  function stopRetryTimer(): void {
    if (retryTimer !== null) deps.clearTimeout(retryTimer);
    retryTimer = null;
  }

  function ibEndpoint(): string {
    return deps.readFeeds().ibEndpoint ?? "";
  }

  // -------------------------------------------------------------------------
  // Interactive Brokers

  function startIbConnect(): void {
    if (ib().phase === "connecting") return;
    stopRetryTimer();
    ibAttempt += 1;
    deps.setFeedConn("ib", {
      phase: "connecting",
      error: cleared,
      probe: cleared,
      port: cleared,
      retrying: false,
      checking: false,
    });
    void tryConnectIb(ibAttempt, true);
  }

  async function tryConnectIb(attempt: number, first: boolean): Promise<void> {
    const endpoint = ibEndpoint();
    let result: IbConnectResult;
    try {
      result = await deps.connectIb(endpoint);
    } catch (e) {
      result = { ok: false, error: errorText(e, "Could not connect to IB Gateway."), portErrors: [] };
    }
    if (attempt !== ibAttempt) return;
    if (result.ok) {
      stopRetryTimer();
      deps.setHeldIbEndpoint(endpoint.trim());
      deps.setFeedConn("ib", {
        phase: "on",
        port: result.port,
        endpoint,
        error: cleared,
        probe: cleared,
        retrying: false,
        checking: false,
      });
      void deps.refreshFeedPresence();
      deps.fire(ibJoinEvent);
      deps.announceFeedUp("ib");
      return;
    }
    // The doctor runs on the first failure and whenever the reason changes, not on
    // every 5 s retry that fails the same way.
    const probe = first || result.error !== ib().error;
    deps.setFeedConn("ib", { phase: "failed", error: result.error, endpoint, retrying: true });
    if (probe) void runIbProbe(attempt);
    stopRetryTimer();
    retryTimer = deps.setTimeout(() => {
      retryTimer = null;
      void tryConnectIb(attempt, false);
    }, ibRetryIntervalMs);
  }

  async function runIbProbe(attempt: number): Promise<void> {
    deps.setFeedConn("ib", { checking: true });
    let report: DoctorProbe | null = null;
    try {
      report = await deps.runIbDoctor(ibEndpoint());
    } catch {
      report = null;
    }
    if (attempt !== ibAttempt) return;
    const shown = ib().error;
    if (report !== null && shown) report = { ...report, liveError: shown };
    deps.setFeedConn("ib", { probe: report ?? cleared, checking: false });
  }

  function checkIbAgain(feed: FeedId): void {
    if (feed !== "ib") return;
    const s = ib();
    if (s.phase !== "failed" || s.checking) return;
    void runIbProbe(ibAttempt);
  }

  // -------------------------------------------------------------------------
  // Databento key

  async function checkDatabentoKey(key: string): Promise<KeyCheck> {
    let res: { status?: unknown; body?: unknown } | null;
    try {
      res = await deps.invoke("databento_fetch", {
        method: "GET",
        path: "metadata.get_dataset_range",
        params: [["dataset", databentoDataset]],
        key,
      });
    } catch (e) {
      return { ok: false, error: `Could not reach Databento: ${errorText(e, "no answer")}` };
    }
    const status = typeof res?.status === "number" ? res.status : 0;
    const body = typeof res?.body === "string" ? res.body : "";
    if (status >= 200 && status <= 299) return { ok: true };
    return { ok: false, error: databentoHttpErrorText(status, body) };
  }

  async function openStore(): Promise<KeyStorePort | null> {
    if (!deps.isDesktop()) return null;
    try {
      return await deps.openKeyStore();
    } catch {
      return null;
    }
  }

  async function connectDatabento(typedKey?: string | null): Promise<void> {
    if (db().phase === "connecting") return;
    dbAttempt += 1;
    const attempt = dbAttempt;
    const current = () => attempt === dbAttempt;
    const fallback = db().phase === "on" ? "on" : "off";
    deps.setFeedConn("databento", { phase: "connecting", error: cleared, keyEditing: false });

    const store = await openStore();
    const typed = typeof typedKey === "string" ? typedKey.trim() : "";
    let key: string;
    let oldKey = "";
    if (typed !== "") {
      if (store === null) {
        if (current()) deps.setFeedConn("databento", { phase: "failed", error: keyStoreUnavailableText });
        return;
      }
      try {
        oldKey = await store.read();
      } catch {
        oldKey = "";
      }
      if (!current()) return;
      key = typed;
    } else {
      try {
        key = store === null ? "" : await store.read();
      } catch {
        key = "";
      }
      if (!current()) return;
      if (key === "") {
        deps.setFeedConn("databento", { phase: "off", keySaved: store !== null ? false : null, error: cleared });
        return;
      }
    }

    const check = await checkDatabentoKey(key);
    if (!current()) return;
    if (!check.ok) {
      // A refused new key leaves the saved one in force: back to where the row was, field open.
      if (typed !== "" && oldKey !== "") {
        deps.setFeedConn("databento", { phase: fallback, keyEditing: true, error: check.error });
      } else {
        deps.setFeedConn("databento", { phase: "failed", error: check.error });
      }
      return;
    }

    let oldKeyStreaming = false;
    if (typed !== "" && store !== null) {
      try {
        await store.save(typed);
      } catch (e) {
        if (current()) {
          deps.setFeedConn("databento", {
            phase: "failed",
            error: `Could not save the key: ${errorText(e, "the store refused it")}`,
          });
        }
        return;
      }
      if (!current()) return;
      deps.setFeedConn("databento", { keySaved: true });
      if (oldKey !== "" && oldKey !== typed) {
        await deps.refreshFeedPresence();
        if (!current()) return;
        oldKeyStreaming = deps.getFeedPresence().databento;
      }
    }
    deps.setFeedConn("databento", { phase: "on", ready: true, error: cleared, oldKeyStreaming });
    void deps.refreshFeedPresence();
    deps.announceFeedUp("databento");
  }

  function editDatabentoKey(): void {
    const s = db();
    deps.setFeedConn("databento", {
      keyEditing: true,
      error: cleared,
      ...(s.phase === "failed" ? { phase: "off" as const } : {}),
    });
  }

  function cancelDatabentoKeyEdit(): void {
    deps.setFeedConn("databento", { keyEditing: false, error: cleared });
  }

  async function removeDatabentoKey(): Promise<void> {
    stopFeed("databento");
    deps.patchFeeds({ auto: { databento: false } });
    const store = await openStore();
    let failure: string | null = null;
    if (store === null) failure = "local history is unavailable on this machine";
    else {
      try {
        await store.clear();
      } catch (e) {
        failure = errorText(e, "the store refused it");
      }
    }
    if (failure !== null) {
      deps.setFeedConn("databento", { phase: "failed", error: `Could not remove the key: ${failure}` });
      return;
    }
    deps.setFeedConn("databento", { keySaved: false, keyEditing: false, error: cleared });
  }

  async function refreshDatabentoKeySaved(): Promise<boolean | null> {
    if (!deps.isDesktop()) {
      deps.setFeedConn("databento", { keySaved: null });
      return null;
    }
    let saved: boolean | null;
    const store = await openStore();
    if (store === null) saved = null;
    else {
      try {
        saved = (await store.read()) !== "";
      } catch {
        saved = null;
      }
    }
    deps.setFeedConn("databento", { keySaved: saved });
    return saved;
  }

  // -------------------------------------------------------------------------
  // Every feed

  function connectFeed(feed: FeedId): void {
    if (feed === "ib") startIbConnect();
    else if (feed === "databento") void connectDatabento();
    // Rithmic logs in from the chart window.
  }

  function cancelFeedConnect(feed: FeedId): void {
    if (feed === "ib") {
      ibAttempt += 1;
      stopRetryTimer();
      deps.setFeedConn("ib", { phase: "off", retrying: false, checking: false, error: cleared, probe: cleared });
    } else if (feed === "databento") {
      dbAttempt += 1;
      deps.setFeedConn("databento", { phase: "off", error: cleared });
    }
  }

  function stopFeed(feed: FeedId): void {
    if (feed === "ib") {
      ibAttempt += 1;
      stopRetryTimer();
      deps.setFeedConn("ib", {
        phase: "off",
        retrying: false,
        checking: false,
        error: cleared,
        probe: cleared,
        port: cleared,
      });
      deps.announceFeedStop("ib");
      deps.setHeldIbEndpoint(null);
      void deps
        .disconnectIb()
        .catch(() => undefined)
        .then(() => deps.refreshFeedPresence());
      // Another window's connect may finish just after this stop; look once more.
      deps.setTimeout(() => void recheckIbStopped(), ibStopRecheckMs);
      return;
    }
    dbAttempt += 1;
    deps.setFeedConn(feed, {
      phase: "off",
      error: cleared,
      ready: false,
      ...(feed === "databento" ? { oldKeyStreaming: false } : {}),
    });
    deps.announceFeedStop(feed);
    const stopCommand = feed === "rithmic" ? "rth_live_stop" : "db_live_stop";
    void (async () => {
      if (deps.isDesktop()) {
        try {
          await deps.invoke(stopCommand);
        } catch {
          // the next status poll shows what is still running
        }
      }
      await deps.refreshFeedPresence();
    })();
  }

  async function recheckIbStopped(): Promise<void> {
    if (ib().phase !== "off" || !deps.isDesktop()) return;
    let status: unknown;
    try {
      status = await deps.invoke("ib_direct_status");
    } catch {
      return;
    }
    const connected =
      typeof status === "object" && status !== null && (status as { connected?: unknown }).connected === true;
    if (!connected || ib().phase !== "off") return;
    await deps.disconnectIb().catch(() => undefined);
    await deps.refreshFeedPresence();
  }

  // -------------------------------------------------------------------------
  // Notices of other windows

  function handleRemoteStop(text: string | null): FeedId | null {
    const notice = readFeedNotice(text);
    if (notice === null) return null;
    const feed = notice.feed;
    if (feed === "ib") {
      deps.setHeldIbEndpoint(null);
      ibAttempt += 1;
      stopRetryTimer();
      deps.setFeedConn("ib", { checking: false });
    } else if (feed === "databento") {
      // A key check still running here would otherwise turn the feed back on after
      // the stop. Rithmic keeps the counter: its login runs in the chart window, and
      // raising it would strand a key check here at "connecting".
      dbAttempt += 1;
    }
    if (deps.getFeedConn()[feed].phase !== "off") {
      deps.setFeedConn(feed, { phase: "off", retrying: false, error: cleared, probe: cleared, ready: false });
    }
    deps.fire(feedStopEvent, { feed });
    return feed;
  }

  function handleRemoteUp(text: string | null): FeedId | null {
    const notice = readFeedNotice(text);
    if (notice === null) return null;
    const feed = notice.feed;
    if (feed === "ib") void deps.refreshFeedPresence();
    else if (feed === "databento") {
      const s = db();
      if (s.phase === "off" && !s.ready) connectFeed("databento");
    }
    return feed;
  }

  return {
    connectFeed,
    tryConnectIb,
    runIbProbe,
    checkIbAgain,
    cancelFeedConnect,
    stopFeed,
    checkDatabentoKey,
    connectDatabento,
    editDatabentoKey,
    cancelDatabentoKeyEdit,
    removeDatabentoKey,
    refreshDatabentoKeySaved,
    handleRemoteStop,
    handleRemoteUp,
    /** The current IB attempt number (for tests and the probe). */
    ibAttemptNumber: () => ibAttempt,
  };
}

export type FeedActions = ReturnType<typeof createFeedActions>;

function fireWindowEvent(name: string, detail?: unknown): void {
  try {
    if (typeof window === "undefined") return;
    window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
  } catch {
    // nobody to tell
  }
}

/** The key store over this window's history cache; null when the cache cannot be opened. */
export async function openWindowKeyStore(): Promise<KeyStorePort | null> {
  const cache = await openHistoryCache();
  return cache === null ? null : new DatabentoKeyStore(cache);
}

const windowActions = createFeedActions({
  invoke: coreInvoke,
  isDesktop: coreIsDesktop,
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  getFeedConn,
  setFeedConn,
  getFeedPresence,
  refreshFeedPresence,
  connectIb,
  setHeldIbEndpoint,
  disconnectIb,
  runIbDoctor: (endpoint) => runIbDoctor(endpoint),
  openKeyStore: openWindowKeyStore,
  readFeeds,
  patchFeeds,
  announceFeedStop: (feed) => announceFeedStop(feed),
  announceFeedUp: (feed) => announceFeedUp(feed),
  fire: fireWindowEvent,
});

export const {
  connectFeed,
  checkIbAgain,
  cancelFeedConnect,
  stopFeed,
  checkDatabentoKey,
  connectDatabento,
  editDatabentoKey,
  cancelDatabentoKeyEdit,
  removeDatabentoKey,
  refreshDatabentoKeySaved,
  handleRemoteStop,
  handleRemoteUp,
} = windowActions;
