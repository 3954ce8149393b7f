// @vitest-environment node
import type Database from "better-sqlite3";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TickFeed, TradeBatch } from "../feeds/live-intake";
import { databentoFillDays } from "../feeds/databento";
import type { FeedId } from "../market/contracts";
import { tradingDayStartMs } from "../market/contracts";
import { tradingDayKey } from "../analytics/exchangeTime";
import { HistoryCache, tickStoreTf } from "../store/historyCache";
import { migrated, sqlitePort } from "../store/testing/sqliteTestDb";
import type { WindowBoot } from "../store/windowRecords";
import { createChartFeeds, type ChartFeedsDeps, type ChartFeedsProps } from "./chartFeeds";
import {
  chartTitle,
  createWindowRestore,
  dispatchBoot,
  feedChoices,
  openBootedChart,
  openWindowsKey,
  openWindowsPollMs,
  type BootedChartOps,
  type FeedChoiceInput,
} from "./newCharts";

// Tuesday 10 March 2026, 11:00 in New York.
const NOW = Date.UTC(2026, 2, 10, 15, 0);
const TODAY_START = tradingDayStartMs(tradingDayKey(NOW));

const off = { ib: false, databento: false, rithmic: false };

describe("the feeds a new chart is offered", () => {
  it.each<[string, Partial<FeedChoiceInput>, FeedId[]]>([
    [
      "every feed up, no order: ib, databento, rithmic",
      { presence: { ib: true, databento: true, rithmic: true } },
      ["ib", "databento", "rithmic"],
    ],
    [
      "the user's order first, the missing ones after it in the fixed order",
      { presence: { ib: true, databento: true, rithmic: true }, order: ["rithmic"] },
      ["rithmic", "ib", "databento"],
    ],
    ["only the feeds that are up", { presence: { ...off, databento: true }, order: ["rithmic", "ib"] }, ["databento"]],
    ["none up: the tick feed the chart holds", { liveTickFeed: "rithmic", ibLive: true }, ["rithmic"]],
    ["none up and no tick feed: the chart's live IB", { ibLive: true }, ["ib"]],
    ["nothing up and nothing live", {}, []],
    ["a feed up wins over the chart's own", { presence: { ...off, ib: true }, liveTickFeed: "databento" }, ["ib"]],
  ])("%s", (_name, input, expected) => {
    expect(feedChoices({ presence: off, order: undefined, liveTickFeed: null, ibLive: false, ...input })).toEqual(
      expected,
    );
  });
});

describe("the title a chart reports to its tab", () => {
  const tickers = { ibTicker: "ESM6", databentoTicker: "NQ", rithmicTicker: "CL" };
  it.each<[FeedId, Partial<typeof tickers>, string]>([
    ["ib", {}, "ESM6"],
    ["databento", {}, "NQ"],
    ["rithmic", {}, "CL"],
    ["databento", { databentoTicker: "  " }, "Chart"],
    ["ib", { ibTicker: "" }, "Chart"],
  ])("%s feed", (feed, patch, title) => {
    expect(chartTitle({ feed, ...tickers, ...patch })).toBe(title);
  });
});

describe("the road of a boot per feed", () => {
  function recordingOps(log: string[], withBackfill = true): BootedChartOps {
    return {
      connectIbChart: async (t) => void log.push(`ib ${t}`),
      startRithmicLive: async (t, o) => void log.push(`rithmic ${t} ${JSON.stringify(o)}`),
      startDatabentoLive: async (t, o) => void log.push(`databento ${t} ${JSON.stringify(o ?? null)}`),
      waitForLiveStart: async () => void log.push("wait"),
      loadDatabentoHistory: async (root, days) => void log.push(`history ${root} ${days}`),
      setPendingBootBackfill: withBackfill ? (days) => void log.push(`backfill ${days}`) : undefined,
    };
  }

  it.each<[string, number | null, WindowBoot["source"], string[]]>([
    ["IB with days: the backfill waits, then IB connects", 90, "ib", ["backfill 90", "ib ES"]],
    ["IB without days", 0, "ib", ["ib ES"]],
    ["Rithmic with days: they are its top-up", 20, "rithmic", ['rithmic ES {"topUpDays":20}']],
    ["Rithmic with 0 days: no top-up", 0, "rithmic", ['rithmic ES {"topUpDays":0}']],
    ["Rithmic without days: its usual top-up", null, "rithmic", ["rithmic ES {}"]],
    ["Databento without days: its usual start", null, "databento", ["databento ES null"]],
    ["Databento with 0 days: live without a top-up", 0, "databento", ['databento ES {"topUpDays":0}']],
    [
      "Databento with days: live without a top-up, the wait, then the download",
      30,
      "databento",
      ['databento ES {"topUpDays":0}', "wait", "history ES 30"],
    ],
    ["no source counts as Databento", null, undefined, ["databento ES null"]],
  ])("%s", async (_name, fillDays, source, expected) => {
    const log: string[] = [];
    await openBootedChart("ES", fillDays, source, recordingOps(log));
    expect(log).toEqual(expected);
  });

  it("an IB boot on a chart without the backfill still connects", async () => {
    const log: string[] = [];
    await openBootedChart("NQ", 30, "ib", recordingOps(log, false));
    expect(log).toEqual(["ib NQ"]);
  });
});

// The chart's real feeds over a real cache database, with a core and a Databento
// historical API that log every call in one list.
const opened: Database.Database[] = [];
afterEach(() => {
  for (const db of opened.splice(0)) db.close();
});

interface FeedsHarness {
  feeds: ReturnType<typeof createChartFeeds>;
  log: string[];
  ranges: { path: string; schema: string; start: number }[];
  clock: { now: number };
  cache: HistoryCache;
  /** Resolves the pending db_live_start, when it is held. */
  release(): void;
}

function feedsHarness(o: { holdStart?: boolean } = {}): FeedsHarness {
  const db = migrated();
  opened.push(db);
  const cache = new HistoryCache(sqlitePort(db));
  const clock = { now: NOW };
  const log: string[] = [];
  const ranges: FeedsHarness["ranges"] = [];
  let release: () => void = () => undefined;
  const held = o.holdStart ? new Promise<void>((r) => (release = r)) : null;
  const answers: Record<string, () => unknown> = {
    db_live_status: () => ({ running: true, connected: true, subs: [] }),
    db_live_start: () => ({ running: true }),
    db_live_release: () => 1,
    rth_live_release: () => 0,
  };
  const deps: ChartFeedsDeps = {
    now: () => clock.now,
    // Each wait moves the clock on by its length and ends after the pending work.
    setTimeout: (fn, ms) => {
      clock.now += ms;
      return setTimeout(fn, 0);
    },
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: () => 0,
    clearInterval: () => undefined,
    invoke: (async (cmd: string) => {
      log.push(cmd);
      if (cmd === "db_live_start" && held !== null) await held;
      const a = answers[cmd];
      if (a === undefined) throw new Error(`Command ${cmd} not found`);
      return a();
    }) as ChartFeedsDeps["invoke"],
    isDesktop: () => true,
    openHistoryCache: async () => cache,
    journalMode: () => "delete",
    readDatabentoKey: async () => "db-key",
    callDatabento: async (_method, path, params) => {
      log.push(path);
      if (path === "metadata.get_dataset_range")
        return JSON.stringify({
          schema: {
            trades: { end: new Date(NOW - 3_600_000).toISOString() },
            "ohlcv-1m": { end: new Date(NOW - 3_600_000).toISOString() },
          },
        });
      const start = Date.parse(String(params.start));
      // Today's part so far is free, earlier days are not.
      if (path === "metadata.get_cost") return start >= TODAY_START ? "0" : "1.25";
      const schema = String(params.schema);
      ranges.push({ path, schema, start });
      if (start < TODAY_START)
        return schema.startsWith("ohlcv") ? "ts_event,open,high,low,close,volume\n" : "ts_event,price,size,side\n";
      const ns = `${NOW - 30 * 60_000}000000`;
      return schema.startsWith("ohlcv")
        ? `ts_event,open,high,low,close,volume\n${ns},6800,6801,6799.75,6800.25,12\n`
        : `ts_event,price,size,side\n${ns},6800.25,12,B\n`;
    },
    intake: { onTrades: (_h: (b: TradeBatch, f: TickFeed) => void) => () => undefined },
    log: { warn: () => undefined },
    supportAddress: "help@example.test",
    databentoSiteUrl: "https://databento.example.test",
  };
  const state = { feed: "ib" as ChartFeedsProps["feed"], ibContract: "" };
  const feeds = createChartFeeds(deps, () => ({
    owner: "chart-2",
    feed: state.feed,
    setFeed: (f) => {
      state.feed = f;
    },
    ibContract: state.ibContract,
    setIbContract: (t) => {
      state.ibContract = t;
    },
    setDataset: () => undefined,
    setVap: () => undefined,
    selectLast: () => undefined,
    toast: () => undefined,
    ibLive: () => false,
    ibArmed: () => false,
    connectIB: () => undefined,
    disconnectIB: () => undefined,
    sweepIngestedSpan: () => undefined,
    prevSweepCloseRef: { current: null },
  }));
  feeds.start();
  return { feeds, log, ranges, clock, cache, release: () => release() };
}

function opsOf(h: FeedsHarness): BootedChartOps {
  const f = h.feeds;
  return {
    connectIbChart: (t) => f.connectIbChart(t),
    startRithmicLive: (t, o) => f.startRithmicLive(t, o),
    startDatabentoLive: (t, o) => f.startDatabentoLive(t, o),
    waitForLiveStart: () => f.waitForLiveStart(),
    loadDatabentoHistory: (root, days) => f.loadDatabentoHistory(root, days),
  };
}

const historyDone = (h: FeedsHarness) =>
  vi.waitFor(() => expect(h.feeds.getView().fillStatus?.text).toMatch(/^ES history (loaded|stopped)/), {
    timeout: 10_000,
  });

describe("a Databento boot of 30 days on the chart's feeds", () => {
  it("goes live without a top-up, then downloads the 30 missing days behind it", async () => {
    const h = feedsHarness();
    const boot: WindowBoot = { root: "ES", fillDays: 30, at: NOW, source: "databento" };
    const cleared: string[] = [];
    let pending = true;
    await dispatchBoot({
      desktop: () => true,
      label: "chart-2",
      boot,
      openCache: () => h.feeds.openCache(),
      onCacheKnown: (available) => expect(available).toBe(true),
      clearBoot: (label) => void cleared.push(label),
      setDatabentoTicker: (root) => h.feeds.setDatabentoTicker(root),
      ops: opsOf(h),
      clearPending: () => {
        pending = false;
      },
    });
    expect(cleared).toEqual(["chart-2"]);
    expect(pending).toBe(false);
    expect(h.feeds.getView().liveOn).toBe(true);
    await historyDone(h);

    const liveAt = h.log.indexOf("db_live_start");
    expect(liveAt).toBeGreaterThan(0);
    // Before the stream: no earlier day, only today's part so far (free).
    const beforeLive = h.log.slice(0, liveAt).filter((c) => c === "timeseries.get_range").length;
    const today = h.ranges.slice(0, beforeLive);
    expect(today.map((r) => [r.schema, r.start])).toEqual([
      ["trades", TODAY_START],
      ["ohlcv-1m", TODAY_START],
    ]);
    // After it: the days, trades and minute bars of each, with no price asked.
    const after = h.log.slice(liveAt + 1);
    expect(after[0]).toBe("metadata.get_dataset_range");
    expect(after).not.toContain("metadata.get_cost");
    const planned = databentoFillDays({ root: "ES", targetDays: 30, nowMs: NOW });
    expect(planned).toHaveLength(30);
    const history = h.ranges.slice(beforeLive);
    const starts = [...new Set(history.map((r) => r.start))].sort((a, b) => a - b);
    expect(starts).toEqual(planned.map((r) => r.startMs).sort((a, b) => a - b));
    expect(starts.every((s) => s < TODAY_START)).toBe(true);
    expect(history).toHaveLength(60);
    // Each day is stored as done, so a later start never buys it again.
    const complete = new Set<string>();
    for (const key of new Set(planned.map((r) => r.storeKey)))
      for (const s of await h.cache.getDaySummaries(key, tickStoreTf)) if (s.complete) complete.add(s.day);
    expect(planned.every((r) => complete.has(r.day))).toBe(true);
    expect(h.feeds.getView().fillStatus?.text).toBe(
      "ES history loaded: 0 days downloaded, 30 empty. Stored days are never billed again.",
    );
  });

  it("waits for a live start already under way before the download, at most 120 s", async () => {
    const h = feedsHarness({ holdStart: true });
    const first = h.feeds.startDatabentoLive("ES", { quiet: true, topUpDays: 0 });
    await vi.waitFor(() => expect(h.log).toContain("db_live_start"));
    const booted = openBootedChart("ES", 5, "databento", opsOf(h));
    // The wait goes on in 100 ms steps while the first start holds.
    const from = h.clock.now;
    await vi.waitFor(() => expect(h.clock.now - from).toBeGreaterThanOrEqual(1_000));
    expect(h.ranges.filter((r) => r.start < TODAY_START)).toEqual([]);
    h.release();
    await first;
    await booted;
    await historyDone(h);
    expect(h.clock.now - from).toBeLessThan(120_000);
    expect(new Set(h.ranges.filter((r) => r.start < TODAY_START).map((r) => r.start)).size).toBe(5);

    // A start that never ends stops the wait after 120 s.
    const stuck = feedsHarness({ holdStart: true });
    void stuck.feeds.startDatabentoLive("ES", { quiet: true, topUpDays: 0 });
    await vi.waitFor(() => expect(stuck.log).toContain("db_live_start"));
    const t0 = stuck.clock.now;
    await stuck.feeds.waitForLiveStart();
    expect(stuck.clock.now - t0).toBeGreaterThanOrEqual(120_000);
    expect(stuck.clock.now - t0).toBeLessThan(120_200);
    stuck.release();
  }, 20_000);

  it("a restore boot only sets the Databento ticker: nothing connects or downloads", async () => {
    const h = feedsHarness();
    const cleared: string[] = [];
    let pending = true;
    await dispatchBoot({
      desktop: () => true,
      label: "tab-3",
      boot: { root: "NQ", fillDays: null, at: NOW, source: "databento", restore: true },
      openCache: () => h.feeds.openCache(),
      onCacheKnown: () => undefined,
      clearBoot: (label) => void cleared.push(label),
      setDatabentoTicker: (root) => h.feeds.setDatabentoTicker(root),
      ops: opsOf(h),
      clearPending: () => {
        pending = false;
      },
    });
    expect(h.feeds.getView().databentoTicker).toBe("NQ");
    expect(h.log).toEqual([]);
    expect(h.feeds.getView().liveStarting || h.feeds.getView().tickFeedOn).toBe(false);
    expect(cleared).toEqual(["tab-3"]);
    expect(pending).toBe(false);
  });
});

describe("the dispatch around the boot", () => {
  const base = () => {
    const seen: string[] = [];
    return {
      seen,
      deps: {
        desktop: () => true,
        label: "chart-3",
        boot: { root: "CL", fillDays: null, at: NOW, source: "rithmic" } as WindowBoot | null,
        openCache: async () => ({}) as unknown,
        onCacheKnown: (a: boolean) => void seen.push(`cache ${a}`),
        clearBoot: (l: string) => void seen.push(`clear ${l}`),
        setDatabentoTicker: (r: string) => void seen.push(`ticker ${r}`),
        ops: {
          connectIbChart: async () => undefined,
          startRithmicLive: async () => {
            seen.push("rithmic");
            throw new Error("refused");
          },
          startDatabentoLive: async () => undefined,
          waitForLiveStart: async () => undefined,
          loadDatabentoHistory: async () => undefined,
        },
        clearPending: () => void seen.push("pending off"),
      },
    };
  };

  it("notes the cache, removes the record, sets the ticker, and clears the pending flag even on failure", async () => {
    const { seen, deps } = base();
    await dispatchBoot(deps);
    expect(seen).toEqual(["cache true", "clear chart-3", "ticker CL", "rithmic", "pending off"]);
  });

  it("without a boot it only notes the cache; a cache that does not open is noted as missing", async () => {
    const { seen, deps } = base();
    await dispatchBoot({
      ...deps,
      boot: null,
      openCache: async () => {
        throw new Error("no database");
      },
    });
    expect(seen).toEqual(["cache false", "pending off"]);
  });

  it("outside the program nothing is acted on", async () => {
    const { seen, deps } = base();
    await dispatchBoot({ ...deps, desktop: () => false });
    expect(seen).toEqual(["pending off"]);
  });
});

describe("the main chart's restore of the extra windows", () => {
  function restoreHarness(stored: unknown, open: string[]) {
    const store = new Map<string, unknown>([[openWindowsKey, stored]]);
    const windows = new Set(open);
    const opened: string[] = [];
    let tick: (() => void) | null = null;
    let tickMs = 0;
    let openingNow = 0;
    let mostAtOnce = 0;
    const restore = createWindowRestore({
      readStore: (k) => store.get(k) ?? null,
      writeStore: (k, v) => void store.set(k, v),
      openLabels: async () => [...windows],
      openWindow: async (label) => {
        openingNow += 1;
        mostAtOnce = Math.max(mostAtOnce, openingNow);
        await new Promise((r) => setTimeout(r, 1));
        opened.push(label);
        windows.add(label);
        openingNow -= 1;
      },
      setInterval: (fn, ms) => {
        tick = fn;
        tickMs = ms;
        return 1;
      },
      clearInterval: () => {
        tick = null;
      },
    });
    return {
      restore,
      store,
      windows,
      opened,
      mostAtOnce: () => mostAtOnce,
      tickMs: () => tickMs,
      async tick() {
        tick?.();
        await restore.poll();
      },
      ticking: () => tick !== null,
    };
  }

  it("reopens the listed extra windows that are not open, in order, one after the other", async () => {
    const r = restoreHarness(["chart-4", "main", "chart-2", "chart-9", "chart-4", "chart-3"], ["main", "chart-3"]);
    await r.restore.start();
    expect(r.opened).toEqual(["chart-4", "chart-2"]);
    expect(r.mostAtOnce()).toBe(1);
    expect(r.tickMs()).toBe(openWindowsPollMs);
  });

  it("a closed window leaves the list at the next 3 s look; unchanged lists are not written again", async () => {
    const r = restoreHarness(null, ["main"]);
    await r.restore.start();
    expect(r.opened).toEqual([]);
    await r.tick();
    expect(r.restore.writes()).toBe(0);
    r.windows.add("chart-3");
    r.windows.add("chart-2");
    await r.tick();
    expect(r.store.get(openWindowsKey)).toEqual(["chart-2", "chart-3"]);
    await r.tick();
    await r.tick();
    expect(r.restore.writes()).toBe(1);
    r.windows.delete("chart-2");
    await r.tick();
    expect(r.store.get(openWindowsKey)).toEqual(["chart-3"]);
    expect(r.restore.writes()).toBe(2);
    r.restore.stop();
    expect(r.ticking()).toBe(false);
  });

  it("a window that did not come back is dropped from the list at the first look", async () => {
    const r = restoreHarness(["chart-2"], ["main"]);
    // chart-2 opens, then is closed before the first look.
    await r.restore.start();
    expect(r.opened).toEqual(["chart-2"]);
    await r.tick();
    expect(r.restore.writes()).toBe(0);
    r.windows.delete("chart-2");
    await r.tick();
    expect(r.store.get(openWindowsKey)).toEqual([]);
  });
});
