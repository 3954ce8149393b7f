// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar } from "../analytics/types";
import { ibContractChecked, storeKeyOf } from "../market/contracts";
import { invoke, isDesktop, subscribe } from "../core/core";
import { installFakeCore, type FakeArgs, type FakeCore } from "../core/testing/fakeCore";
import { daySummariesOf, HistoryCache } from "../store/historyCache";
import { createIbRequests, type IbRequests } from "../feeds/ib-requests";
import { createSources } from "../feeds/sources";
import { migrated, sqlitePort } from "../store/testing/sqliteTestDb";
import {
  cannotReachHint,
  createIbLive,
  stillConnectingHint,
  ibPollMs,
  type IbDataset,
  type IbLive,
  type IbLiveDeps,
  type IbLiveProps,
  type LiveTick,
} from "./ib-live";
import { useIbLive } from "./useIbLive";

// Tuesday 2026-06-16, 10:00:30 New York: ES trades its September contract.
const NOW = Date.UTC(2026, 5, 16, 14, 0, 30);
const MIN = 60_000;
const refused = "Could not connect to 127.0.0.1:4002: Connection refused";

const minute = (i: number) => Math.floor(NOW / MIN) * MIN + i * MIN;
const bar = (i: number, close = 5000, volume = 10): Bar => ({
  time: minute(i),
  open: close,
  high: close + 0.5,
  low: close - 0.5,
  close,
  volume,
});

/** Settles the fake core's answers (promise chains, no timers). */
async function settle(): Promise<void> {
  for (let i = 0; i < 40; i++) await Promise.resolve();
}

interface World {
  core: FakeCore;
  ib: IbRequests;
  live: IbLive;
  props: IbLiveProps;
  datasets: IbDataset[];
  ticks: (LiveTick | null)[];
  notices: string[];
  spans: number[][];
  /** Bars the IB feed answers (those at or after sinceMs). */
  feed: { bars: Bar[]; status: string; up: boolean };
  raw: ((ib: unknown, db: unknown, rth: unknown) => void)[];
  key: string;
}

interface WorldOptions {
  cache?: HistoryCache | null;
  /** Makes the module some other way (through the hook). */
  make?: (deps: IbLiveDeps, props: IbLiveProps) => IbLive;
}

function world(options: WorldOptions = {}): World {
  const core = installFakeCore(window);
  const feed = { bars: [] as Bar[], status: "live", up: true };
  core.answer("ib_direct_connect", () => {
    if (!feed.up) throw new Error(refused);
    return { connected: true };
  });
  core.answer("ib_bars", (args: FakeArgs) => ({
    contract: `${args.symbol}:${args.contractMonth}`,
    status: feed.status,
    bars: feed.bars.filter((b) => b.time >= Number(args.sinceMs)),
  }));
  core.answer("ib_ticks", null);
  core.answer("ib_release", null);
  core.answer("ib_direct_disconnect", null);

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
  const raw: World["raw"] = [];
  const deps: IbLiveDeps = {
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    isDesktop,
    ib,
    ibSource: () => sources.dataSourceById("ib"),
    listen: (event, handler) => subscribe(event, handler),
    onRawFeedStatus: (l) => {
      raw.push(l);
      return () => raw.splice(raw.indexOf(l), 1);
    },
    startFeedStatusPoll: () => undefined,
    openHistoryCache: async () => options.cache ?? null,
    // One endpoint, so that each fetch makes one connect call.
    readFeeds: () => ({ ibEndpoint: "4002" }),
    formatCount: (n) => n.toLocaleString("en-US"),
  };
  const datasets: IbDataset[] = [];
  const ticks: (LiveTick | null)[] = [];
  const notices: string[] = [];
  const spans: number[][] = [];
  const props: IbLiveProps = {
    ibContract: "ES",
    setIbContract: (s) => {
      props.ibContract = s;
    },
    setDataset: (d) => datasets.push(d),
    setSelIndex: vi.fn(),
    setView: vi.fn(),
    setLiveTick: (t) => ticks.push(t),
    prevSweepCloseRef: { current: null },
    bracketFiredRef: { current: new Set(["old"]) },
    bracketBaselineRef: { current: true },
    cacheStoreRef: { current: null },
    cacheContractRef: { current: null },
    cachePendingRef: { current: new Map() },
    cacheSummariesRef: { current: new Map() },
    continuousDepthRef: { current: null },
    setCacheHealthInfo: vi.fn(),
    loadContinuousDepth: vi.fn(),
    flushCache: vi.fn(),
    sweepIngestedSpan: (lo, hi, c) => spans.push([lo, hi, c]),
    onRollNotice: (t) => notices.push(t),
  };
  const live = options.make?.(deps, props) ?? createIbLive(deps, () => props);
  live.start();
  const c = ibContractChecked("ES", NOW);
  return {
    core,
    ib,
    live,
    props,
    datasets,
    ticks,
    notices,
    spans,
    feed,
    raw,
    key: storeKeyOf(c.symbol, c.contractMonth),
  };
}

let w: World;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});

afterEach(() => {
  w?.live.dispose();
  w?.core.uninstall();
  vi.useRealTimers();
});

const calls = (cmd: string) => w.core.callsOf(cmd).map((c) => c.args);
const poll = async () => {
  await vi.advanceTimersByTimeAsync(ibPollMs);
  await settle();
};

describe("connecting", () => {
  it("a failed first fetch stays armed; the next good poll holds the key, starts prices and takes pushed bars", async () => {
    w = world();
    w.feed.up = false;
    w.feed.bars = [bar(-2), bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    expect(w.live.getView()).toMatchObject({ ibLive: true, feedHealth: "down" });
    expect(w.live.getView().ibStatus).toContain("Connection refused");
    expect(w.live.ibFeedKeyRef.current).toBeNull();
    expect(calls("ib_ticks")).toEqual([]);

    w.feed.up = true;
    await poll();
    expect(w.live.ibFeedKeyRef.current).toBe(w.key);
    expect(w.ib.ibHoldCount(w.key)).toBe(1);
    expect(calls("ib_ticks")).toEqual([{ symbol: "ES", exchange: "CME", contractMonth: w.key.slice(3) }]);
    expect(w.live.getView()).toMatchObject({ feedHealth: "live", ibStatus: "Live: 2 bars" });

    expect(w.core.emit("vm-bar", { contract: w.key, bar: bar(0, 5001) })).toBe(true);
    expect(w.live.ibBarsRef.current.size).toBe(3);
    expect(w.live.getView().ibStatus).toBe("Live: 3 bars");
    expect(w.datasets.at(-1)!.sessions.at(-1)!.bars.at(-1)!.close).toBe(5001);
    expect(w.datasets.at(-1)!.name).toBe("ES · IB");
  });

  it("a good connect resets the chart's references, takes the bars and goes live", async () => {
    w = world();
    w.feed.bars = [bar(-3), bar(-2, 5002), bar(-1, 5001)];
    await w.live.connectIB("es");
    await settle();
    expect(w.props.ibContract).toBe("ES");
    expect(w.props.bracketFiredRef.current.size).toBe(0);
    expect(w.props.bracketBaselineRef.current).toBe(false);
    expect(w.props.prevSweepCloseRef.current).toBe(5001);
    expect([...w.props.cachePendingRef.current.keys()]).toEqual([minute(-3), minute(-2), minute(-1)]);
    expect(w.props.setSelIndex).toHaveBeenCalledWith(999);
    expect(w.props.setView).toHaveBeenCalledWith("multi");
    expect(w.live.getView()).toMatchObject({ ibLive: true, feedHealth: "live", ibStatus: "Live: 3 bars" });
    expect(w.ib.ibHoldCount(w.key)).toBe(1);
    expect(w.live.tickTailRef.current?.priceStep).toBe(0.25);
  });

  it("a reconnect to the same contract never lets the count reach 0, and unmount releases once", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await w.live.connectIB("ES");
    await settle();
    expect(w.ib.ibHoldCount(w.key)).toBe(1);
    expect(calls("ib_release")).toEqual([]);
    w.live.dispose();
    w.live.dispose();
    await w.live.disconnectIB();
    await settle();
    expect(calls("ib_release")).toEqual([{ symbol: "ES", contractMonth: w.key.slice(3) }]);
    expect(w.ib.ibHoldCount(w.key)).toBe(0);
  });

  it("disconnect releases, flushes and stops polling; a saved-history load while connected does nothing", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    expect(await w.live.loadSavedIB("ES")).toBe(0);
    await w.live.disconnectIB();
    expect(w.live.getView()).toMatchObject({ ibLive: false, feedHealth: "off", ibStatus: "Disconnected." });
    expect(w.props.flushCache).toHaveBeenCalledTimes(1);
    expect(w.ticks.at(-1)).toBeNull();
    expect(calls("ib_release")).toHaveLength(1);
    await settle(); // the round that was under way ends, and is dropped
    w.core.clearCalls();
    await poll();
    expect(calls("ib_bars")).toEqual([]);
  });
});

describe("poll", () => {
  it("three refusals in a row show the hint; a good batch in between resets the count", async () => {
    w = world();
    w.feed.up = false;
    await w.live.connectIB("ES"); // 1, and the poll at once: 2
    await settle();
    expect(w.live.getView().ibConnectHint).toBeNull();
    w.feed.up = true;
    w.feed.bars = [bar(-1)];
    await poll(); // a good batch
    expect(w.live.getView().feedHealth).toBe("live");
    w.feed.up = false;
    await poll(); // 1
    await poll(); // 2
    expect(w.live.getView().ibConnectHint).toBeNull();
    await poll(); // 3
    expect(w.live.getView().ibConnectHint).toBe(cannotReachHint);
    w.live.dismissConnectHint();
    await poll();
    expect(w.live.getView().ibConnectHint).toBeNull();
  });

  it("six other failures while no datum arrives show the still-connecting hint; a fresh datum clears it", async () => {
    w = world();
    w.core.answer("ib_direct_connect", () => {
      throw new Error("Could not connect to 127.0.0.1:4002: No answer within 3 seconds (timed out)");
    });
    await w.live.connectIB("ES"); // 1, and the poll at once: 2
    await settle();
    for (let i = 3; i <= 5; i++) await poll();
    expect(w.live.getView().ibConnectHint).toBeNull();
    await poll(); // 6
    expect(w.live.getView().ibConnectHint).toBe(stillConnectingHint);
    // A price of any contract is a datum: the feed is not down, so the count starts over.
    w.core.emit("vm-tick", { contract: "NQ:202609", price: 20000, size: 1, at: Date.now(), delayed: false });
    await poll();
    expect(w.live.getView().ibConnectHint).toBeNull();
    expect(w.live.getView().feedHealth).toBe("down");
  });

  it("the same minute pushed twice changes nothing the second time", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    w.core.emit("vm-bar", { contract: w.key, bar: bar(0, 5001, 3) });
    const shown = w.datasets.length;
    const spans = w.spans.length;
    w.core.emit("vm-bar", { contract: w.key, bar: bar(0, 5001, 3) });
    expect(w.datasets.length).toBe(shown);
    expect(w.spans.length).toBe(spans);
    expect(w.spans.at(-1)).toEqual([5000.5, 5001.5, 5001]);
  });

  it("another contract's bar only counts as feed activity", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    const shown = w.datasets.length;
    vi.setSystemTime(NOW + 20_000);
    w.core.emit("vm-bar", { contract: "NQ:202609", bar: bar(0) });
    expect(w.ib.lastFeedActivityMs()).toBe(NOW + 20_000);
    expect(w.live.ibBarsRef.current.size).toBe(1);
    expect(w.datasets.length).toBe(shown);
  });

  it("goes idle 90 s after the last bar change", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    w.core.emit("vm-bar", { contract: w.key, bar: bar(0, 5003) });
    for (let i = 0; i < 18; i++) await poll();
    expect(w.live.getView().feedHealth).toBe("live");
    await poll();
    expect(w.live.getView().feedHealth).toBe("idle");
  });

  it("a roll gives one notice and one reconnect, and releases the old key", async () => {
    vi.setSystemTime(Date.UTC(2026, 5, 1, 14)); // ES still on June
    w = world();
    const june = storeKeyOf("ES", "202606");
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    expect(w.live.ibFeedKeyRef.current).toBe(june);
    vi.setSystemTime(NOW); // past the June roll
    await poll();
    await poll();
    await poll();
    expect(w.notices).toEqual([`ES rolled to ESU6. Reconnecting to the new front month...`]);
    expect(w.live.ibFeedKeyRef.current).toBe(w.key);
    expect(w.ib.ibHoldCount(w.key)).toBe(1);
    expect(w.ib.ibHoldCount(june)).toBe(0);
    expect(calls("ib_release")).toEqual([{ symbol: "ES", contractMonth: "202606" }]);
    expect(calls("ib_ticks").map((a) => a.contractMonth)).toEqual(["202606", "202609"]);
  });

  it("a loading answer without bars says so and counts as a loading failure", async () => {
    w = world();
    w.feed.status = "loading";
    await w.live.connectIB("ES");
    await settle();
    expect(w.live.getView()).toMatchObject({ feedHealth: "connecting", ibStatus: "Loading ES..." });
  });
});

describe("prices", () => {
  it("collects ticks of the held key into the tail and passes the price at most every 400 ms", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    const tick = (price: number, extra = {}) =>
      w.core.emit("vm-tick", { contract: w.key, price, size: 2, at: Date.now(), delayed: false, ...extra });
    tick(5000.25);
    tick(5000.5);
    w.core.emit("vm-tick", { contract: "NQ:202609", price: 20000, size: 1, at: Date.now(), delayed: true });
    expect(w.ticks).toEqual([]);
    await vi.advanceTimersByTimeAsync(400);
    expect(w.ticks.map((t) => t?.price)).toEqual([5000.5]);
    tick(5000.5, { size: undefined, delayed: true });
    await vi.advanceTimersByTimeAsync(400);
    expect(w.ticks).toHaveLength(1); // same price: not passed again
    expect(w.live.getView().ibDelayed).toBe(true);
    expect([...w.live.tickTailRef.current!.rows]).toEqual([
      [20001, 2],
      [20002, 2],
    ]);
    // A new latest bar restarts the tail.
    w.core.emit("vm-bar", { contract: w.key, bar: bar(0) });
    expect(w.live.tickTailRef.current!.rows.size).toBe(0);
  });

  it("restarts prices while the held key is missing from the core's tickers", async () => {
    w = world();
    w.feed.bars = [bar(-1)];
    await w.live.connectIB("ES");
    await settle();
    expect(calls("ib_ticks")).toHaveLength(1);
    for (const l of w.raw) l({ connected: true, feeds: [w.key], tickers: [w.key] }, null, null);
    await settle();
    expect(calls("ib_ticks")).toHaveLength(1);
    for (const l of w.raw) l({ connected: true, feeds: [w.key], tickers: [] }, null, null);
    await settle();
    expect(calls("ib_ticks")).toHaveLength(2);
  });
});

describe("outside the program", () => {
  it("listens to no core event and polls no status", () => {
    const listen = vi.fn(() => () => undefined);
    const onRawFeedStatus = vi.fn(() => () => undefined);
    const startFeedStatusPoll = vi.fn();
    const deps = { isDesktop: () => false, listen, onRawFeedStatus, startFeedStatusPoll } as unknown as IbLiveDeps;
    const live = createIbLive(deps, () => ({}) as IbLiveProps);
    live.start();
    live.dispose();
    expect(listen).not.toHaveBeenCalled();
    expect(onRawFeedStatus).not.toHaveBeenCalled();
    expect(startFeedStatusPoll).not.toHaveBeenCalled();
  });
});

describe("cached history", () => {
  it("shows cached bars at connect with the stored days and their gaps", async () => {
    const db = migrated();
    const cache = new HistoryCache(sqlitePort(db));
    const key = storeKeyOf("ES", ibContractChecked("ES", NOW).contractMonth);
    // Thursday 06-11 and Monday 06-15 stored; Friday 06-12 missing.
    const stored = [Date.UTC(2026, 5, 11, 14), Date.UTC(2026, 5, 15, 14)].map((t) => ({ ...bar(0), time: t }));
    await cache.upsertBars(key, "1m", stored);
    await cache.upsertDaySummaries(daySummariesOf(key, "1m", stored));
    w = world({ cache });
    w.feed.up = false;
    await w.live.connectIB("ES");
    expect(w.live.ibBarsRef.current.size).toBe(2);
    expect(w.props.setCacheHealthInfo).toHaveBeenLastCalledWith({ days: 2, gaps: 1 });
    expect(w.props.cacheSummariesRef.current.get("2026-06-15")).toEqual({ barCount: 1, lastT: stored[1].time });
    expect(w.datasets.at(-1)!.sessions.map((s) => s.key)).toEqual(["2026-06-11", "2026-06-15"]);
    db.close();
  });

  it("loads saved history while not connected", async () => {
    const db = migrated();
    const cache = new HistoryCache(sqlitePort(db));
    const key = storeKeyOf("ES", ibContractChecked("ES", NOW).contractMonth);
    await cache.upsertBars(
      key,
      "1m",
      Array.from({ length: 1200 }, (_, i) => bar(-1300 + i)),
    );
    w = world({ cache });
    expect(await w.live.loadSavedIB(" es ")).toBe(1200);
    expect(w.live.getView().ibStatus).toBe("Saved history: 1,200 bars. Not connected.");
    expect(w.live.getView().ibLive).toBe(false);
    expect(await w.live.loadSavedIB("")).toBe(0);
    db.close();
  });
});

describe("the hook", () => {
  it("shows the module's state, restarts the poll on a new symbol and releases once on unmount", async () => {
    let hook: ReturnType<typeof renderHook<ReturnType<typeof useIbLive>, { props: IbLiveProps }>> | undefined;
    w = world({
      make: (deps, props) => {
        hook = renderHook(({ props: p }) => useIbLive(p, deps), { initialProps: { props } });
        const h = hook.result.current;
        // The module behind the hook, seen through what the hook hands out.
        return {
          start: () => undefined,
          dispose: () => undefined,
          connectIB: h.connectIB,
          ibFeedKeyRef: h.ibFeedKeyRef,
        } as unknown as IbLive;
      },
    });
    w.feed.bars = [bar(-1)];
    await act(async () => {
      await hook!.result.current.connectIB("ES");
      await settle();
    });
    expect(hook!.result.current).toMatchObject({ ibLive: true, feedHealth: "live", ibStatus: "Live: 1 bars" });
    expect(hook!.result.current.ibFeedKeyRef.current).toBe(w.key);

    w.core.clearCalls();
    await act(async () => {
      hook!.rerender({ props: { ...w.props, ibContract: "ESU6" } });
      await settle();
    });
    expect(calls("ib_bars")).toHaveLength(1); // the poll started over at once

    hook!.unmount();
    await settle();
    expect(calls("ib_release")).toEqual([{ symbol: "ES", contractMonth: w.key.slice(3) }]);
    expect(w.ib.ibHoldCount(w.key)).toBe(0);
  });
});
