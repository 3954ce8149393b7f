// Test support: the window's grid data road over the fake core, the cache on
// real SQLite (with the program's migrations), the IB request layer and the data
// sources over the fake core, and a presence the test sets. Imported by tests only.

import { invoke, isDesktop, listen } from "../../core/core";
import { databentoCaller } from "../../feeds/databento";
import { installFakeCore, type FakeCore } from "../../core/testing/fakeCore";
import { HistoryCache } from "../../store/historyCache";
import { createIbRequests, type IbRequests } from "../../feeds/ib-requests";
import type { FeedPresence } from "../../feeds/presence";
import { createSources } from "../../feeds/sources";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import { createGridFeeds, type GridFeeds } from "./gridFeeds";

export interface World {
  core: FakeCore;
  cache: HistoryCache;
  ib: IbRequests;
  feeds: GridFeeds;
  presence: FeedPresence;
  setPresence(p: Partial<FeedPresence>): void;
  raw: ((ib: unknown, db: unknown, rth: unknown) => void)[];
  join: (() => void)[];
  /** The core listens this world made, ended after each test. */
  unlisten: (() => void)[];
}

/** A fresh road; call `endWorld` after the test. */
export function world(): World {
  const core = installFakeCore(window);
  core.answer("ib_direct_connect", { connected: true });
  core.answer("ib_bars", { status: "live", bars: [] });
  core.answer("ib_release", null);
  const cache = new HistoryCache(sqlitePort(migrated()));
  const ib = createIbRequests({
    invoke,
    sleep: async () => undefined,
    now: () => Date.now(),
    isDesktop,
    windowLabel: () => "main",
  });
  const sources = createSources({
    invoke,
    isDesktop,
    now: () => Date.now(),
    fetch: () => Promise.reject(new Error("no network in tests")),
    ibBars: ib.fetchIbBars,
  });
  const presenceListeners: ((a: FeedPresence, b: FeedPresence) => void)[] = [];
  const raw: World["raw"] = [];
  const join: World["join"] = [];
  const self = {
    core,
    cache,
    ib,
    presence: { ib: false, databento: false, rithmic: false } as FeedPresence,
    raw,
    join,
    unlisten: [] as (() => void)[],
  } as unknown as World;
  self.setPresence = (p) => {
    const previous = self.presence;
    self.presence = { ...previous, ...p };
    for (const l of presenceListeners) l(previous, self.presence);
  };
  self.feeds = createGridFeeds({
    now: () => Date.now(),
    random: () => 0.5,
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    invoke,
    listen: async (event, handler) => {
      const off = await listen(event, handler);
      self.unlisten.push(off);
      return off;
    },
    isDesktop,
    openHistoryCache: async () => cache,
    readDatabentoKey: async () => "db-key",
    callDatabento: databentoCaller(invoke),
    ib,
    dataSourceById: sources.dataSourceById,
    getFeedPresence: () => self.presence,
    onFeedPresence: (l) => {
      presenceListeners.push(l);
      return () => presenceListeners.splice(presenceListeners.indexOf(l), 1);
    },
    onRawFeedStatus: (l) => {
      raw.push(l);
      return () => raw.splice(raw.indexOf(l), 1);
    },
    onIbJoin: (h) => {
      join.push(h);
      return () => join.splice(join.indexOf(h), 1);
    },
  });
  self.feeds.listenGridLiveEvents();
  return self;
}

export function endWorld(w: World): void {
  for (const off of w.unlisten) off();
  w.core.uninstall();
}
