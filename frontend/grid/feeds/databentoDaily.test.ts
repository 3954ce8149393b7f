// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { invoke } from "../../core/core";
import { databentoCaller } from "../../feeds/databento";
import { installFakeCore, type FakeArgs, type FakeCore } from "../../core/testing/fakeCore";
import { daySummariesOf, HistoryCache } from "../../store/historyCache";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import { dailySchedule } from "./dailyHistory";
import {
  createDatabentoDailyHistory,
  hoursToDays,
  pullDatabentoDaily,
  type DatabentoDailyHistory,
} from "./databentoDaily";
import { createMinuteHistory } from "./minuteHistory";

// Tuesday 2026-06-16, 10:00:30 New York.
const NOW = Date.UTC(2026, 5, 16, 14, 0, 30);
const HOUR = 3_600_000;
const HOUR_END = Date.UTC(2026, 5, 16, 14);
const segments = dailySchedule("ES", NOW).segments;
/** Exchange time in June (EDT). */
const et = (date: string, h: number) => Date.parse(`${date}T00:00:00Z`) + (h + 4) * HOUR;
const hour = (t: number, close: number, volume = 5): Bar => ({
  time: t,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume,
});

describe("hours to days", () => {
  it("cuts days at 17:00 exchange time and stamps each 12:00 UTC of its day", () => {
    const days = hoursToDays([
      hour(et("2026-06-11", 17), 110),
      hour(et("2026-06-11", 16), 100),
      hour(et("2026-06-11", 9), 90),
    ]);
    expect(days).toEqual([
      { time: Date.UTC(2026, 5, 11, 12), open: 90, high: 101, low: 89, close: 100, volume: 10 },
      { time: Date.UTC(2026, 5, 12, 12), open: 110, high: 111, low: 109, close: 110, volume: 5 },
    ]);
  });
});

interface World {
  core: FakeCore;
  cache: HistoryCache;
  failDaily: boolean;
  key: string;
  make(): DatabentoDailyHistory;
}

let w: World;

function world(): World {
  const core = installFakeCore(window);
  const port = sqlitePort(migrated());
  const self: World = {
    core,
    failDaily: false,
    key: "db-key",
    cache: new HistoryCache({
      async execute(query, values) {
        if (self.failDaily && query.startsWith("INSERT OR REPLACE INTO bars") && values?.[1] === "grid-tick-1d") {
          throw new Error("disk I/O error");
        }
        return port.execute(query, values);
      },
      select: (q, v) => port.select(q, v),
    }),
    make() {
      const minute = createMinuteHistory({
        invoke,
        now: () => Date.now(),
        sleep: async () => undefined,
        openHistoryCache: async () => self.cache,
        readDatabentoKey: async () => self.key,
        callDatabento: databentoCaller(invoke),
        refreshRithmicGate: async () => undefined,
        isSavableRithmicGeneration: () => false,
      });
      return createDatabentoDailyHistory({
        now: () => Date.now(),
        openHistoryCache: async () => self.cache,
        databentoRunning: () => true,
        runDatabentoJob: minute.runDatabentoJob,
        schemaEndCached: minute.databentoSchemaEndCached,
      });
    },
  };
  return self;
}

function serve(cost: string, rows: [string, Bar][]) {
  w.core.answer("databento_fetch", (a: FakeArgs) => {
    if (a.path === "metadata.get_dataset_range") {
      return {
        status: 200,
        body: JSON.stringify({ schema: { "ohlcv-1h": { end: new Date(HOUR_END).toISOString() } } }),
      };
    }
    if (a.path === "metadata.get_cost") return { status: 200, body: cost };
    const lines = rows.map(
      ([s, b]) => `${b.time}000000,34,1,7,${b.open},${b.high},${b.low},${b.close},${b.volume},${s}`,
    );
    return {
      status: 200,
      body: ["ts_event,rtype,publisher_id,instrument_id,open,high,low,close,volume,symbol", ...lines].join("\n"),
    };
  });
}

const params = (path: string) =>
  w.core
    .callsOf("databento_fetch")
    .filter((c) => c.args.path === path)
    .map((c) => Object.fromEntries(c.args.params as [string, string][]));

/** The older contracts as an earlier window stored them: bars and complete summaries. */
async function storedOlder(): Promise<void> {
  for (const s of segments.slice(0, -2)) {
    const bars = [{ ...hour(Date.parse(`${s.fromDay}T12:00:00Z`), 4000), volume: 100 }];
    await w.cache.upsertBars(`ES:${s.contract}`, "grid-tick-1d", bars);
    await w.cache.upsertDaySummaries(
      daySummariesOf(`ES:${s.contract}`, "grid-tick-1d", bars).map((x) => ({ ...x, complete: true })),
    );
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  w = world();
});

afterEach(() => {
  w.core.uninstall();
  vi.useRealTimers();
});

describe("Databento daily history", () => {
  it("prices, then pulls the hourly bars of the unfinished contracts and stores them as days", async () => {
    await storedOlder();
    serve("0", [
      ["ESM6", hour(et("2026-06-11", 10), 5000)],
      ["ESM6", hour(et("2026-06-11", 11), 5004)],
      ["ESU6", hour(et("2026-06-15", 10), 5100)],
    ]);
    const daily = w.make();
    await daily.databentoDailyHistory("ES");
    const [cost] = params("metadata.get_cost");
    expect(cost).toEqual({
      dataset: "GLBX.MDP3",
      symbols: "ESM6,ESU6",
      stype_in: "raw_symbol",
      schema: "ohlcv-1h",
      start: "2026-03-15T21:00:00.000Z",
      end: new Date(HOUR_END).toISOString(),
    });
    expect(params("timeseries.get_range")[0]).toMatchObject({ ...cost, encoding: "csv", map_symbols: "true" });
    expect(daily.databentoDailyStatus("ib", "ES", "day")).toBe("ready");
    expect(daily.databentoDailyNote("ib", "ES")).toBeNull();
    expect(await w.cache.getBars("ES:202606", "grid-tick-1d", 0, Infinity)).toEqual([
      { time: Date.UTC(2026, 5, 11, 12), open: 5000, high: 5005, low: 4999, close: 5004, volume: 10 },
    ]);
    const sums = async (c: string) => (await w.cache.getDaySummaries(`ES:${c}`, "grid-tick-1d")).map((s) => s.complete);
    expect(await sums("202606")).toEqual([true]);
    expect(await sums("202609")).toEqual([false]);
    expect(await w.cache.getMeta("grid-db-daily-naming:ES")).toBe("2");
    expect(daily.databentoDailyBars("ES")!.at(-1)!.close).toBe(5100);

    w.core.clearCalls();
    await w.make().databentoDailyHistory("ES");
    // June is finished; September is asked again from its newest stored day.
    expect(params("metadata.get_cost")[0]).toMatchObject({ symbols: "ESU6", start: "2026-06-14T21:00:00.000Z" });
  });

  it("refuses a priced download with the note and downloads nothing", async () => {
    serve("1.5", []);
    const daily = w.make();
    await daily.databentoDailyHistory("ES");
    expect(daily.databentoDailyNote("ib", "ES")).toBe("daily bars would cost $1.50, not downloaded");
    expect(params("timeseries.get_range")).toEqual([]);
    expect(daily.databentoDailyStatus("ib", "ES", "day")).toBe("failed");
  });

  it("stores an empty but finished contract as one complete empty summary and never asks it again", async () => {
    await storedOlder();
    serve("0", [["ESU6", hour(et("2026-06-15", 10), 5100)]]);
    await w.make().databentoDailyHistory("ES");
    expect(await w.cache.getDaySummaries("ES:202606", "grid-tick-1d")).toEqual([
      {
        contract: "ES:202606",
        tf: "grid-tick-1d",
        day: "2026-06-14",
        barCount: 0,
        volume: 0,
        firstT: Date.parse("2026-03-15T21:00:00Z"),
        lastT: Date.parse("2026-03-15T21:00:00Z"),
        complete: true,
      },
    ]);
    w.core.clearCalls();
    await w.make().databentoDailyHistory("ES");
    expect(params("metadata.get_cost")[0].symbols).toBe("ESU6");
  });

  it("a failed bar write leaves the contract unfinished, so a later window asks it again", async () => {
    await storedOlder();
    serve("0", [["ESM6", hour(et("2026-06-11", 10), 5000)]]);
    w.failDaily = true;
    await w.make().databentoDailyHistory("ES");
    expect(await w.cache.getDaySummaries("ES:202606", "grid-tick-1d")).toEqual([]);
    w.failDaily = false;
    w.core.clearCalls();
    await w.make().databentoDailyHistory("ES");
    expect(params("metadata.get_cost")[0].symbols).toBe("ESM6,ESU6");
  });

  it("counts a complete contract finished only once its writes are in", async () => {
    const csv = [
      "ts_event,open,high,low,close,volume,symbol",
      `${et("2026-06-11", 10)}000000,5000,5001,4999,5000,5,ESM6`,
      `${et("2026-06-15", 10)}000000,5100,5101,5099,5100,5,ESU6`,
    ].join("\n");
    const get = async (_m: string, path: string) => (path === "metadata.get_cost" ? "0" : csv);
    const run = (failBars: boolean) =>
      pullDatabentoDaily({
        root: "ES",
        schedule: { ...dailySchedule("ES", NOW), segments: segments.slice(-2) },
        perContract: new Map(),
        finished: new Set(),
        get,
        now: NOW,
        end: HOUR_END,
        store: {
          upsertBars: async () => {
            if (failBars) throw new Error("database or disk is full");
          },
          upsertDaySummaries: async () => undefined,
          setMeta: async () => undefined,
        },
      });
    const ok = await run(false);
    const failed = await run(true);
    expect(ok && "finished" in ok ? [...ok.finished] : null).toEqual([segments.at(-2)!.contract]);
    // The bars are still shown in this window, but the contract is asked again.
    expect(failed && "finished" in failed ? [...failed.finished] : null).toEqual([]);
    expect(failed && "updated" in failed ? failed.updated.size : 0).toBe(2);
  });

  it("a failed job is the note, without the key", async () => {
    w.key = "";
    const daily = w.make();
    await daily.databentoDailyHistory("ES");
    expect(daily.databentoDailyNote("ib", "ES")).toBe("daily bars: no Databento key saved");
    w.key = "db-SECRET";
    w.core.fail("databento_fetch", "Databento request failed: key db-SECRET refused");
    const again = w.make();
    await again.databentoDailyHistory("ES");
    expect(again.databentoDailyNote("ib", "ES")).toBe("daily bars: Databento request failed: key [key] refused");
  });
});
