// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sampleSessions } from "../../analytics/sample";
import type { Bar, Trade } from "../../analytics/types";
import { roundToTick, tradingDayStartMs } from "../../market/contracts";
import { invoke, listen } from "../../core/core";
import { databentoCaller } from "../../feeds/databento";
import { nthWeekdayBack } from "./days";
import { createGridFeeds, ibBarDays, type GridFeeds } from "./gridFeeds";
import { generationRange, namesWhole } from "./streams";
import { rescaleSampleSessions, symbolSeed } from "./oneTimeFeeds";
import { endWorld, world, type World } from "./testWorld";
import { writerFlushMs } from "./writers";

// Tuesday 2026-06-16, 10:00:30 New York: ES trades September (from Monday the 15th).
const NOW = Date.UTC(2026, 5, 16, 14, 0, 30);
const MIN = 60_000;
const DAY = 86_400_000;
const U6 = "ES:202609";
const M6 = "ES:202606";
const c0 = Math.floor(NOW / MIN) * MIN;

const bar = (t: number, close = 5000, volume = 10): Bar => ({
  time: t,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume,
});
const trade = (t: number, price = 5000, size = 1): Trade => ({ tMs: t, price, size, s: 1 });
const etOn = (date: string, h: number, m = 0) => Date.parse(`${date}T00:00:00Z`) + (h + 4) * 3_600_000 + m * MIN;

let w: World;

const settle = () => vi.advanceTimersByTimeAsync(0);
const sub = (lane: "ib" | "databento" | "rithmic" | "none", symbol = "ES") =>
  w.feeds.feedHubFor(lane).subscribe(symbol, () => undefined);
const shownTimes = (lane: "ib" | "databento" | "rithmic" | "none", symbol = "ES") =>
  (w.feeds.feedHubFor(lane).result(symbol)?.sessions ?? []).flatMap((s) => s.bars.map((b) => b.time));

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  w = world();
  await settle();
});

afterEach(() => {
  endWorld(w);
  vi.useRealTimers();
});

describe("stored bars", () => {
  it("reads 90 weekdays of the symbol's contract and, before its roll segment, the stitched earlier contracts", async () => {
    const firstDay = nthWeekdayBack("2026-06-16", 90);
    expect(firstDay).toBe("2026-02-11");
    await w.cache.upsertBars(U6, "1m", [bar(etOn("2026-06-15", 10)), bar(c0)]);
    await w.cache.upsertBars(M6, "1m", [bar(etOn("2026-06-12", 10)), bar(etOn("2026-06-15", 11))]);
    await w.cache.upsertBars("ES:202603", "1m", [bar(etOn("2026-02-10", 10)), bar(etOn("2026-02-11", 10))]);
    const got = await w.feeds.stored.readShelfBars("ES", "202609", "ib", NOW);
    expect(got).toEqual({
      // June's bar on the 15th lies in September's reign; March's on the 6th before the look-back.
      older: [bar(etOn("2026-02-11", 10)), bar(etOn("2026-06-12", 10))],
      front: [bar(etOn("2026-06-15", 10)), bar(c0)],
      reignFromMs: tradingDayStartMs("2026-06-15"),
      storeOn: true,
      shelf: "ib",
    });
    // A contract of the first segment has nothing before it.
    expect((await w.feeds.stored.readShelfBars("ES", "202603", "ib", NOW)).older).toEqual([]);
  });

  it("merges the tick shelf with a tick-1m bar winning its minute", async () => {
    await w.cache.upsertBars(U6, "grid-tick-1m", [bar(c0 - MIN, 4000), bar(c0, 4000)]);
    await w.cache.upsertBars(U6, "tick-1m", [bar(c0, 5000)]);
    const got = await w.feeds.stored.readShelfBars("ES", "202609", "tick", NOW);
    expect(got.front.map((b) => b.close)).toEqual([4000, 5000]);
  });

  it("without a shelf reads the tick shelf when it covers more trading days than the IB shelf", async () => {
    await w.cache.upsertBars(U6, "1m", [bar(c0 - 2 * MIN), bar(c0 - MIN), bar(c0)]);
    expect((await w.feeds.stored.readStoredBars("ES", "202609")).shelf).toBe("ib");
    await w.cache.upsertBars(U6, "tick-1m", [bar(etOn("2026-06-15", 10)), bar(c0)]);
    expect((await w.feeds.stored.readStoredBars("ES", "202609")).shelf).toBe("tick");
    expect(await w.feeds.stored.storedBarsOfSymbol("ZZ9", "ib")).toMatchObject({ storeOn: false, front: [] });
  });

  it.each([
    ["2026-06-16", 1, "2026-06-16"],
    ["2026-06-16", 2, "2026-06-15"],
    ["2026-06-16", 3, "2026-06-12"],
    ["2026-06-20", 1, "2026-06-19"],
  ])("counts weekdays back from %s: the %i-th is %s", (key, n, want) => {
    expect(nthWeekdayBack(key, n)).toBe(want);
  });
});

describe("live streams", () => {
  it("adopts a subscription another chart already streams, with its generation and without replay", async () => {
    w.core.answer("db_live_subscribe", {
      created: false,
      status: { running: true, subs: [{ symbol: "ESU6", storeKey: U6, generation: 4242 }] },
    });
    await w.cache.upsertBars(U6, "tick-1m", [bar(c0, 5000, 40)]);
    w.setPresence({ databento: true });
    sub("databento");
    await settle();
    expect(w.core.callsOf("db_live_subscribe")[0].args).toEqual({
      symbol: "ESU6",
      storeKey: U6,
      generation: 1 + Math.floor(0.5 * generationRange),
      replayStartMs: tradingDayStartMs("2026-06-16"),
    });
    w.core.emit("vm-db-trades", { storeKey: U6, generation: 4242, trades: [trade(c0 + 20_000, 5003, 2)] });
    const last = w.feeds.databentoHub.result("ES")!.sessions.at(-1)!.bars.at(-1)!;
    expect(last).toEqual({ time: c0, open: 5000, high: 5003, low: 4999, close: 5003, volume: 42 });
    expect(w.feeds.hubStatusOf("ib", "ES", "databento")).toMatchObject({ state: "live", feed: "databento" });
    expect(w.feeds.hubStatusOf("sample", "ES", "databento")).toBeNull();
  });

  it.each([
    ["a listed generation of a live system", "Rithmic 01", 77, 1],
    ["a generation the session does not list", "Rithmic 01", 78, 0],
    ["a practice system", "Rithmic Paper Trading", 77, 0],
  ])(
    "Rithmic trades of %s are shown and stored only when the gate accepts them",
    async (_n, system, listed, stored) => {
      const status = {
        running: true,
        systemName: system,
        subs: [{ symbol: "ESU6", exchange: "CME", storeKey: U6, generation: listed }],
      };
      w.core.answer("rth_live_subscribe", { created: true, status });
      w.core.answer("rth_live_status", status);
      w.core.answer("rth_load_time_bars", []);
      w.setPresence({ rithmic: true });
      sub("rithmic");
      await settle();
      expect(w.core.callsOf("rth_live_subscribe")[0].args).toMatchObject({
        symbol: "ESU6",
        exchange: "CME",
        storeKey: U6,
      });
      for (const m of [0, 1, 2])
        w.core.emit("vm-rth-trades", { storeKey: U6, generation: 77, trades: [trade(c0 + m * MIN + 1_000)] });
      expect(shownTimes("rithmic")).toEqual([c0, c0 + MIN, c0 + 2 * MIN]);
      await vi.advanceTimersByTimeAsync(writerFlushMs);
      // The first minute of a subscription is never written, the last is still filling.
      expect(await w.cache.countBars(U6, "tick-1m")).toBe(stored);
    },
  );

  it.each([
    ["Gateway: symbol ESU6 not found", "symbol ESU6 not found"],
    ["Gateway: symbol ESU65 not found", null],
    ["subscription failed for XESU6", null],
    ["", null],
  ])("the Databento complaint %j about ES reads %j", async (lastError, want) => {
    w.core.answer("db_live_status", { running: true, lastError });
    expect(await w.feeds.streams.gridDbStatus("ES")).toBe(want);
  });

  it("the Rithmic complaint names a refused subscription first, else an error naming the code", async () => {
    w.core.answer("rth_live_status", {
      running: true,
      systemName: "Rithmic 01",
      lastError: "ESU6: no market data",
      subs: [{ symbol: "ESU6", exchange: "CME", rejected: "permission denied", generation: 3 }],
    });
    expect(await w.feeds.streams.gridRthStatus("ES")).toBe("refused ESU6 (permission denied)");
    w.core.answer("rth_live_status", { running: true, lastError: "ESU6: no market data", subs: [] });
    expect(await w.feeds.streams.gridRthStatus("ES")).toBe("ESU6: no market data");
    expect(namesWhole("ESU6X", "ESU6")).toBe(false);
  });

  it("Databento going down makes its entries wait; its return subscribes them again", async () => {
    w.core.answer("db_live_subscribe", { created: true, status: { subs: [] } });
    w.core.answer("databento_fetch", { status: 500, body: "busy" });
    w.setPresence({ databento: true });
    sub("databento");
    await settle();
    w.setPresence({ databento: false });
    expect(w.feeds.databentoHub.status("ES").state).toBe("waiting");
    w.setPresence({ databento: true });
    await settle();
    expect(w.core.callsOf("db_live_subscribe")).toHaveLength(2);
  });
});

describe("IB", () => {
  it("polls with the days since the newest stored bar, writes pushed bars as 1m with their day's summary", async () => {
    await w.cache.upsertBars(U6, "1m", [bar(NOW - 3 * DAY)]);
    w.ib.setHeldIbEndpoint("4002");
    sub("ib");
    await settle();
    expect(w.core.callsOf("ib_bars")[0].args).toMatchObject({
      symbol: "ES",
      contractMonth: "202609",
      days: 5,
      sinceMs: 0,
    });
    expect(w.core.emit("vm-bar", { contract: U6, bar: bar(c0, 5002) })).toBe(true);
    expect(w.feeds.ibHub.status("ES")).toMatchObject({ state: "live", lastBarAt: c0 });
    await vi.advanceTimersByTimeAsync(writerFlushMs);
    expect(await w.cache.getBars(U6, "1m", c0, c0)).toEqual([bar(c0, 5002)]);
    expect((await w.cache.getDaySummaries(U6, "1m")).map((s) => [s.day, s.complete])).toEqual([["2026-06-16", false]]);
  });

  it("a cell leaving the IB lane releases its contract when nothing else in the window holds it", async () => {
    w.ib.setHeldIbEndpoint("4002");
    const a = sub("ib");
    const b = sub("ib", "ESU6");
    await settle();
    a();
    expect(w.core.callsOf("ib_release")).toEqual([]);
    b();
    await settle();
    expect(w.core.callsOf("ib_release").map((c) => c.args)).toEqual([{ symbol: "ES", contractMonth: "202609" }]);
  });

  it("vm-ib-join polls every IB entry", async () => {
    w.ib.setHeldIbEndpoint("4002");
    sub("ib");
    await settle();
    w.core.clearCalls();
    for (const j of w.join) j();
    await settle();
    expect(w.core.callsOf("ib_bars")).toHaveLength(1);
  });

  it.each([
    [null, 10],
    [NOW - 30 * MIN, 2],
    [NOW - 3 * DAY, 5],
    [NOW - 40 * DAY, 10],
  ])("asks IB for the days since the newest stored bar %s: %i", (newest, days) => {
    expect(ibBarDays(newest, NOW)).toBe(days);
  });
});

describe("the stored-only lane", () => {
  it("switches to the tick shelf and reloads when Databento connects", async () => {
    await w.cache.upsertBars(U6, "1m", [bar(c0 - MIN)]);
    await w.cache.upsertBars(U6, "tick-1m", [bar(c0 - 5 * MIN)]);
    w.core.answer("db_live_subscribe", { created: true, status: { subs: [] } });
    sub("none");
    await settle();
    expect(shownTimes("none")).toEqual([c0 - MIN]);
    w.setPresence({ databento: true });
    await settle();
    expect(shownTimes("none")).toEqual([c0 - 5 * MIN]);
    expect(w.feeds.storedOnlyHub.status("ES").state).toBe("waiting");
  });
});

describe("one-time datasets", () => {
  it("seeds each symbol with FNV-1a of its upper-cased text", () => {
    expect([symbolSeed(""), symbolSeed("ES"), symbolSeed("es"), symbolSeed("NQ")]).toEqual([
      2166136261, 634133545, 634133545, 602299520,
    ]);
  });

  it("shows the sample for NQ at 18500 / 5300 of its price on a 0.25 grid, and unknown symbols as generated", async () => {
    const nq = await w.feeds.oneTime.loadOneTimeFeed("sample", "NQ");
    const plain = sampleSessions(symbolSeed("NQ"), NOW);
    const b = plain[3].bars[10];
    const got = nq.sessions[3].bars[10];
    const r = 18500 / 5300;
    expect(got.open).toBe(roundToTick(b.open * r, 0.25));
    expect(got.high).toBe(Math.max(got.open, got.close, roundToTick(b.high * r, 0.25), roundToTick(b.low * r, 0.25)));
    expect(got.volume).toBe(b.volume);
    const xyz = await w.feeds.oneTime.loadOneTimeFeed("sample", "XYZ");
    expect(xyz.sessions).toEqual(sampleSessions(symbolSeed("XYZ"), NOW));
    expect(rescaleSampleSessions(plain, "ES")).toBe(plain);
    await expect(w.feeds.oneTime.loadOneTimeFeed("tape", "ES")).rejects.toThrow("Unknown feed: tape");
  });

  it("a CSV cell shows an empty dataset until its file is loaded in this window, then the file", async () => {
    const first = await w.feeds.oneTime.loadOneTimeFeed("csv", "es.csv");
    expect(first.sessions).toEqual([]);
    let told = 0;
    w.feeds.oneTime.onGridCsvChange(() => (told += 1));
    const text =
      "time,open,high,low,close,volume\n2026-06-15 10:00,5000,5001,4999,5000.5,12\n2026-06-15 10:01,5000.5,5002,5000,5001,3";
    expect(await w.feeds.oneTime.gridCsvFeed("es.csv", text)).toEqual({
      ok: true,
      name: "es.csv",
      rows: 2,
      warnings: [],
    });
    expect(told).toBe(1);
    expect(w.feeds.oneTime.oneTimeDataset("csv", "es.csv")!.sessions[0].bars).toHaveLength(2);
    expect(await w.feeds.oneTime.gridCsvFeed("b.csv", "nothing here")).toMatchObject({ ok: false, rows: 0 });
    expect(w.feeds.oneTime.gridCsvList().map((f) => f.name)).toEqual(["es.csv"]);
    expect(w.feeds.oneTime.removeGridCsv("es.csv")).toBe(true);
    expect(w.feeds.oneTime.removeGridCsv("es.csv")).toBe(false);
    expect(told).toBe(2);
  });

  it("shares a load that is under way", async () => {
    const loads = vi.fn();
    const shared = createGridFeedsWith({ load: loads });
    const [a, b] = await Promise.all([
      shared.oneTime.loadOneTimeFeed("sample", "ES"),
      shared.oneTime.loadOneTimeFeed("sample", "es"),
    ]);
    expect(a).toBe(b);
    expect(loads).toHaveBeenCalledTimes(1);
  });
});

/** A road whose sample source counts its loads. */
function createGridFeedsWith(o: { load: () => void }): GridFeeds {
  const sample = {
    id: "sample" as const,
    label: "Sample session",
    kind: "sample" as const,
    capabilities: {
      bars: true,
      tick: false,
      bidAsk: false,
      depth: false,
      fullBook: false,
      historicalTick: false,
      live: false,
    },
    blurb: "",
    async load() {
      o.load();
      return { name: "Sample", sessions: [], warnings: [] };
    },
  };
  return createGridFeeds({
    now: () => Date.now(),
    random: () => 0.5,
    sleep: async () => undefined,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    invoke,
    listen,
    isDesktop: () => false,
    openHistoryCache: async () => null,
    readDatabentoKey: async () => "",
    callDatabento: databentoCaller(invoke),
    ib: w.ib,
    dataSourceById: (id) => (id === "sample" ? sample : undefined),
    getFeedPresence: () => w.presence,
    onFeedPresence: () => () => undefined,
    onRawFeedStatus: () => () => undefined,
    onIbJoin: () => () => undefined,
  });
}
