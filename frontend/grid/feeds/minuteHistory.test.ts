// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { tradingDayStartMs } from "../../market/contracts";
import { invoke } from "../../core/core";
import { databentoCaller, databentoFillDays, type DayRequest } from "../../feeds/databento";
import { installFakeCore, type FakeArgs, type FakeCore } from "../../core/testing/fakeCore";
import { HistoryCache } from "../../store/historyCache";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import {
  chunkRuns,
  createMinuteHistory,
  dropContainedDays,
  groupDayRuns,
  planFillDays,
  rithmicAskMs,
  runSummariesOf,
  type MinuteHistory,
} from "./minuteHistory";
import { createGridStreams } from "./streams";

// Tuesday 2026-06-16, 10:00:30 New York: ES trades September (from Monday the 15th).
const NOW = Date.UTC(2026, 5, 16, 14, 0, 30);
const MIN = 60_000;
const SECRET = "db-SECRET-key-123";

const allDays = () => databentoFillDays({ root: "ES", targetDays: 89, nowMs: NOW });
const except = (...days: string[]) =>
  new Set(
    allDays()
      .map((d) => d.day)
      .filter((d) => !days.includes(d)),
  );
const bar = (t: number, close = 5000): Bar => ({
  time: t,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume: 3,
});

describe("planning", () => {
  it("nine missing days of one contract are asked as a chunk of 5 (the newest) and a chunk of 4", () => {
    const missing = ["2026-06-01", "2026-06-02", "2026-06-03", "2026-06-04", "2026-06-05"];
    missing.push("2026-06-08", "2026-06-09", "2026-06-10", "2026-06-11");
    const runs = groupDayRuns(planFillDays("ES", NOW, null, except(...missing)));
    expect(runs).toHaveLength(1);
    const chunks = chunkRuns(runs);
    expect(chunks.map((c) => c.days.map((d) => d.day))).toEqual([missing.slice(4), missing.slice(0, 4)]);
    expect(chunks[0]).toMatchObject({
      symbol: "ESM6",
      storeKey: "ES:202606",
      startMs: tradingDayStartMs("2026-06-05"),
      endMs: tradingDayStartMs("2026-06-12"),
    });
  });

  it("days of an older and of the current contract form separate runs though adjacent", () => {
    const runs = groupDayRuns(planFillDays("ES", NOW, null, except("2026-06-12", "2026-06-15")));
    expect(runs.map((r) => [r.symbol, r.days.map((d) => d.day)])).toEqual([
      ["ESU6", ["2026-06-15"]],
      ["ESM6", ["2026-06-12"]],
    ]);
    expect(runs[1].endMs).toBe(runs[0].startMs);
  });

  it("with every past day complete only today's part is asked, up to the available end", () => {
    const end = NOW - 10 * MIN;
    expect(planFillDays("ES", NOW, end, except())).toEqual([
      {
        day: "2026-06-16",
        symbol: "ESU6",
        storeKey: "ES:202609",
        startMs: tradingDayStartMs("2026-06-16"),
        endMs: end,
        partial: true,
      },
    ]);
  });

  it("on a Saturday today's part lies inside Friday's window and is dropped from the Rithmic plan", () => {
    const saturday = Date.UTC(2026, 5, 20, 12);
    const days = planFillDays("ES", saturday, saturday, new Set());
    expect(days[0].day).toBe("2026-06-20");
    expect(dropContainedDays(days).map((d) => d.day)).not.toContain("2026-06-20");
    expect(dropContainedDays(days)).toHaveLength(days.length - 1);
  });

  it("summarises every finished day of a run, an empty one too, from its own window", () => {
    const [run] = groupDayRuns(planFillDays("ES", NOW, null, except("2026-06-11", "2026-06-12")));
    const start = tradingDayStartMs("2026-06-12");
    const sums = runSummariesOf(run, [bar(start + MIN), bar(start + 2 * MIN)]);
    expect(sums.map((s) => [s.day, s.tf, s.barCount, s.volume, s.firstT, s.lastT, s.complete])).toEqual([
      ["2026-06-11", "grid-tick-1m", 0, 0, tradingDayStartMs("2026-06-11"), tradingDayStartMs("2026-06-11"), true],
      ["2026-06-12", "grid-tick-1m", 2, 6, start + MIN, start + 2 * MIN, true],
    ]);
  });
});

interface World {
  core: FakeCore;
  cache: HistoryCache;
  history: MinuteHistory;
  notes: string[];
  key: string;
}

let w: World;

async function markComplete(complete: ReadonlySet<string>): Promise<void> {
  await w.cache.upsertDaySummaries(
    allDays()
      .filter((d: DayRequest) => complete.has(d.day))
      .map((d) => ({
        contract: d.storeKey,
        tf: "tick-1m",
        day: d.day,
        barCount: 0,
        volume: 0,
        firstT: d.startMs,
        lastT: d.startMs,
        complete: true,
      })),
  );
}

function world(): World {
  const core = installFakeCore(window);
  const cache = new HistoryCache(sqlitePort(migrated()));
  const streams = createGridStreams({ invoke, now: () => Date.now(), random: () => 0.5, foldRithmic: () => undefined });
  const state = { key: SECRET };
  const history = createMinuteHistory({
    invoke,
    now: () => Date.now(),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    openHistoryCache: async () => cache,
    readDatabentoKey: async () => state.key,
    callDatabento: databentoCaller(invoke),
    refreshRithmicGate: streams.refreshRithmicGate,
    isSavableRithmicGeneration: streams.isSavableRithmicGeneration,
  });
  return {
    core,
    cache,
    history,
    notes: [],
    get key() {
      return state.key;
    },
    set key(k: string) {
      state.key = k;
    },
  };
}

const onNote = (t: string) => w.notes.push(t);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  w = world();
});

afterEach(() => {
  w.core.uninstall();
  vi.useRealTimers();
});

const rithmic = (systemName: string, generations: number[]) => ({
  running: true,
  systemName,
  subs: generations.map((g) => ({ symbol: "ESU6", exchange: "CME", storeKey: "ES:202609", generation: g })),
});

describe("Rithmic minute history", () => {
  const c = Math.floor(NOW / MIN) * MIN; // the current minute

  it("waits for askMs, keeps no minute that ends after it, and gives a day without bars no summary", async () => {
    await markComplete(except("2026-06-15"));
    w.core.answer("rth_live_status", rithmic("Rithmic 01", [5]));
    w.core.answer("rth_load_time_bars", (a: FakeArgs) => [
      { ...bar(c - MIN), bidVolume: 1, askVolume: 2 },
      bar(c),
      bar(c + MIN),
      bar(Number(a.endMs)),
    ]);
    const answer = w.history.gridRthTimeBars("ES", onNote, 5);
    await vi.advanceTimersByTimeAsync(rithmicAskMs(NOW) - NOW - 1_000);
    expect(w.core.callsOf("rth_load_time_bars")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await answer).toEqual({ bars: [], reread: true, throughMs: rithmicAskMs(NOW) });
    expect(w.notes).toEqual(["loading 2 days"]);
    expect(w.core.callsOf("rth_load_time_bars").map((x) => x.args)).toEqual([
      { symbol: "ESU6", exchange: "CME", startMs: tradingDayStartMs("2026-06-15"), endMs: rithmicAskMs(NOW) },
    ]);
    expect(await w.cache.getBars("ES:202609", "grid-tick-1m", 0, Infinity)).toEqual([bar(c - MIN), bar(c)]);
    expect(await w.cache.getDaySummaries("ES:202609", "grid-tick-1m")).toEqual([]);
  });

  it("on a practice system keeps only today's bars in memory and stores nothing", async () => {
    w.core.answer("rth_live_status", rithmic("Rithmic Paper Trading", [5]));
    w.core.answer("rth_load_time_bars", [bar(c - 2 * MIN), bar(c - MIN)]);
    const answer = w.history.gridRthTimeBars("ES", onNote, 5);
    await vi.advanceTimersByTimeAsync(70_000);
    expect(await answer).toEqual({ bars: [bar(c - 2 * MIN), bar(c - MIN)], throughMs: rithmicAskMs(NOW) });
    expect(w.core.callsOf("rth_load_time_bars")[0].args.startMs).toBe(tradingDayStartMs("2026-06-16"));
    expect(await w.cache.countBars("ES:202609", "grid-tick-1m")).toBe(0);
  });

  it("stops with a note when the session's gate closes between chunks, keeping the chunk written", async () => {
    const missing = ["2026-06-01", "2026-06-02", "2026-06-03", "2026-06-04", "2026-06-05", "2026-06-08"];
    await markComplete(except(...missing));
    // Open for the mode, the first chunk's two checks; closed for the second chunk.
    for (let i = 0; i < 3; i++) w.core.answerOnce("rth_live_status", rithmic("Rithmic 01", [5]));
    w.core.answer("rth_live_status", rithmic("Rithmic 01", [6]));
    w.core.answer("rth_load_time_bars", (a: FakeArgs) => [bar(Number(a.startMs) + MIN)]);
    const answer = w.history.gridRthTimeBars("ES", onNote, 5);
    await vi.advanceTimersByTimeAsync(70_000);
    expect(await answer).toEqual({ bars: [], error: "the Rithmic session changed, not kept" });
    expect(w.core.callsOf("rth_load_time_bars")).toHaveLength(1);
    // The newest chunk, today's part, was written; the older contract's days were not.
    expect(await w.cache.countBars("ES:202609", "grid-tick-1m")).toBe(1);
    expect(await w.cache.countBars("ES:202606", "grid-tick-1m")).toBe(0);
    expect(w.notes).toEqual(["loading 7 days", "loading 6 days"]);
  });
});

describe("Databento minute history", () => {
  const end = tradingDayStartMs("2026-06-16");

  function databento(cost: string, csv: string | ((a: Record<string, string>) => string)) {
    w.core.answer("databento_fetch", (a: FakeArgs) => {
      const params = Object.fromEntries(a.params as [string, string][]);
      if (a.path === "metadata.get_dataset_range") {
        return { status: 200, body: JSON.stringify({ schema: { "ohlcv-1m": { end: new Date(end).toISOString() } } }) };
      }
      if (a.path === "metadata.get_cost") return { status: 200, body: cost };
      return { status: 200, body: typeof csv === "string" ? csv : csv(params) };
    });
  }
  const paths = () => w.core.callsOf("databento_fetch").map((x) => x.args.path);
  const ohlcv = (...times: number[]) =>
    ["ts_event,rtype,publisher_id,instrument_id,open,high,low,close,volume,symbol"]
      .concat(times.map((t) => `${t}000000,33,1,42,5000.25,5001.00,4999.50,5000.75,12,ESU6`))
      .join("\n");

  it.each([
    ["0", { bars: [], reread: true }, ["metadata.get_dataset_range", "metadata.get_cost", "timeseries.get_range"]],
    [
      "0.01",
      { bars: [], error: "1 day would cost $0.01, not downloaded" },
      ["metadata.get_dataset_range", "metadata.get_cost"],
    ],
  ])("a price check answering %s", async (cost, want, asked) => {
    await markComplete(except("2026-06-15"));
    const day = tradingDayStartMs("2026-06-15");
    databento(cost, ohlcv(day + MIN, day + 2 * MIN, end));
    expect(await w.history.gridDatabentoHistory("ES", onNote)).toEqual(want);
    expect(paths()).toEqual(asked);
    const stored = await w.cache.getBars("ES:202609", "grid-tick-1m", 0, Infinity);
    expect(stored.map((b) => b.time)).toEqual(cost === "0" ? [day + MIN, day + 2 * MIN] : []);
    expect(w.core.callsOf("databento_fetch").every((x) => x.args.key === SECRET)).toBe(true);
  });

  it("a day that returns no bars is stored complete and not asked again", async () => {
    await markComplete(except("2026-06-15"));
    databento("0", ohlcv());
    expect(await w.history.gridDatabentoHistory("ES", onNote)).toEqual({ bars: [], reread: true });
    const [sum] = await w.cache.getDaySummaries("ES:202609", "grid-tick-1m");
    expect(sum).toMatchObject({ day: "2026-06-15", barCount: 0, complete: true });
    w.core.clearCalls();
    await vi.advanceTimersByTimeAsync(61_000);
    expect(await w.history.gridDatabentoHistory("ES", onNote)).toEqual({ bars: [], reread: false });
    expect(paths()).toEqual(["metadata.get_dataset_range"]);
  });

  it("never puts the key in a note or an error", async () => {
    await markComplete(except("2026-06-15"));
    w.core.fail("databento_fetch", `Databento request failed: refused for ${SECRET}`);
    const answer = await w.history.gridDatabentoHistory("ES", onNote);
    expect(answer.error).toContain("Databento request failed");
    expect(JSON.stringify([answer, w.notes])).not.toContain(SECRET);
    w.key = "  ";
    expect(await w.history.gridDatabentoHistory("ES", onNote)).toEqual({ bars: [], error: "no Databento key saved" });
    expect(await w.history.runDatabentoJob(async () => 1)).toEqual({ ok: false, note: "no Databento key saved" });
  });

  it("asks the dataset range at most once a minute, one request for callers that wait together", async () => {
    databento("0", "");
    const get = (m: "GET" | "POST", p: string, params: Record<string, string>) =>
      w.history.gridDatabentoFetch(SECRET, m, p, params);
    const [a, b] = await Promise.all([
      w.history.databentoAvailableEndCached(get),
      w.history.databentoAvailableEndCached(get),
    ]);
    expect([a, b]).toEqual([end, end]);
    await vi.advanceTimersByTimeAsync(59_000);
    await w.history.databentoAvailableEndCached(get);
    expect(paths()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2_000);
    await w.history.databentoAvailableEndCached(get);
    expect(paths()).toHaveLength(2);
  });
});
