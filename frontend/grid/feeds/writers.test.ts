// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar, Trade } from "../../analytics/types";
import { HistoryCache, type SqlPort } from "../../store/historyCache";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import { ibMinuteStore, tradeBarAccumulator, writerFlushMs } from "./writers";

// Tuesday 2026-06-16, 10:00 New York.
const T0 = Date.UTC(2026, 5, 16, 14, 0);
const MIN = 60_000;
const KEY = "ES:202609";

const trade = (t: number, price = 5000, size = 1, s = 1): Trade => ({ tMs: t, price, size, s });
const bar = (t: number, close = 5000, volume = 10): Bar => ({
  time: t,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume,
});

/** A cache whose bar writes fail while `failing` is above 0 (each failure counts down). */
function failingCache(port: SqlPort) {
  const state = { failing: 0 };
  const wrapped: SqlPort = {
    async execute(query, values) {
      if (state.failing > 0 && query.startsWith("INSERT OR REPLACE INTO bars")) {
        state.failing -= 1;
        throw new Error("database is locked");
      }
      return port.execute(query, values);
    },
    select: (query, values) => port.select(query, values),
  };
  return { cache: new HistoryCache(wrapped), state };
}

const timers = {
  setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
  clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

let cache: HistoryCache;
let state: { failing: number };

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  ({ cache, state } = failingCache(sqlitePort(migrated())));
});

afterEach(() => {
  vi.useRealTimers();
});

const storedBars = (tf: string) => cache.getBars(KEY, tf, 0, Number.MAX_SAFE_INTEGER);
const minutesOf = async (tf = "tick-1m") => (await storedBars(tf)).map((b) => (b.time - T0) / MIN);
const flushed = () => vi.advanceTimersByTimeAsync(writerFlushMs);

describe("the trade accumulator", () => {
  it("never writes a subscription's first minute, and writes the second once the third trades", async () => {
    const acc = tradeBarAccumulator({ openCache: async () => cache, timers });
    acc.fold(KEY, "1:0:7", [trade(T0 + 30_000), trade(T0 + MIN + 5_000, 5001, 2, -1)]);
    await flushed();
    expect(await minutesOf()).toEqual([]);
    acc.fold(KEY, "1:0:7", [trade(T0 + 2 * MIN, 5002)]);
    await flushed();
    expect(await minutesOf()).toEqual([1]);
    expect(await cache.getVap(KEY, T0, T0 + 2 * MIN)).toEqual([{ t: T0 + MIN, p: 20004, v: 2, bv: 0, av: 2 }]);
  });

  it("a batch wholly before the floor changes nothing and schedules nothing", async () => {
    const acc = tradeBarAccumulator({ openCache: async () => cache, timers });
    acc.fold(KEY, "1:0:7", [trade(T0 + 5 * MIN)]);
    await flushed();
    const tape = acc.entryOf(KEY)!.tape;
    acc.fold(KEY, "1:0:7", [trade(T0 + 5 * MIN + 10_000), trade(T0 + 4 * MIN)]);
    expect(tape.trades).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a new tag starts a new tape; the old tape's complete minutes are still written", async () => {
    const acc = tradeBarAccumulator({ openCache: async () => cache, timers });
    acc.fold(KEY, "1:0:7", [trade(T0), trade(T0 + MIN), trade(T0 + 2 * MIN)]);
    acc.fold(KEY, "1:1:8", [trade(T0 + 3 * MIN), trade(T0 + 4 * MIN), trade(T0 + 5 * MIN)]);
    expect(acc.retiredCount()).toBe(1);
    await flushed();
    // Old tape: minute 1 (minute 2 was still filling when it stopped). New tape: minute 4.
    expect(await minutesOf()).toEqual([1, 4]);
    expect(acc.retiredCount()).toBe(0);
  });

  it.each([
    ["the writer may not save", true, [2]],
    ["there is no cache", false, []],
  ])("complete minutes are discarded, not kept for later, when %s", async (_name, withCache, written) => {
    let may = !withCache;
    const acc = tradeBarAccumulator({ openCache: async () => (withCache ? cache : null), timers, maySave: () => may });
    acc.fold(KEY, "1:0:7", [trade(T0), trade(T0 + MIN), trade(T0 + 2 * MIN)]);
    await flushed();
    may = true;
    acc.fold(KEY, "1:0:7", [trade(T0 + 3 * MIN)]);
    await flushed();
    expect(await minutesOf()).toEqual(written);
  });

  it("a failed write keeps the minutes and retries every 2 s", async () => {
    const acc = tradeBarAccumulator({ openCache: async () => cache, timers });
    state.failing = 1;
    acc.fold(KEY, "1:0:7", [trade(T0), trade(T0 + MIN), trade(T0 + 2 * MIN)]);
    await flushed();
    expect(await minutesOf()).toEqual([]);
    await flushed();
    expect(await minutesOf()).toEqual([1]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps the last 60 minutes of its tape and ignores trades before them", async () => {
    const acc = tradeBarAccumulator({ openCache: async () => cache, timers });
    const trades: Trade[] = [];
    for (let m = 0; m <= 90; m++) trades.push(trade(T0 + m * MIN));
    acc.fold(KEY, "1:0:7", trades);
    await flushed();
    const e = acc.entryOf(KEY)!;
    expect(e.floor).toBe(T0 + 30 * MIN);
    expect(Math.min(...e.tape.bars.keys())).toBe(T0 + 30 * MIN);
    expect((await minutesOf()).length).toBe(89);
    acc.fold(KEY, "1:0:7", [trade(T0 + 10 * MIN, 4000)]);
    expect(e.tape.bars.has(T0 + 10 * MIN)).toBe(false);
  });
});

describe("the IB minute store", () => {
  it("writes only the later of two notes of a minute, and re-queues a failed write unless a newer bar came", async () => {
    const store = ibMinuteStore({ openCache: async () => cache, timers });
    store.note(KEY, [bar(T0, 5000), bar(T0 + MIN, 5001)]);
    store.note(KEY, [bar(T0, 5005)]);
    await flushed();
    expect((await storedBars("1m")).map((b) => b.close)).toEqual([5005, 5001]);

    state.failing = 1;
    store.note(KEY, [bar(T0 + 2 * MIN, 5010), bar(T0 + 3 * MIN, 5011)]);
    const writing = store.flush();
    store.note(KEY, [bar(T0 + 3 * MIN, 5099)]);
    await writing;
    expect(store.pendingCount(KEY)).toBe(2);
    await flushed();
    expect((await storedBars("1m")).map((b) => b.close)).toEqual([5005, 5001, 5010, 5099]);
  });

  it("refreshes the summaries of the days it wrote and never turns a complete day incomplete", async () => {
    const store = ibMinuteStore({ openCache: async () => cache, timers });
    const monday = Date.UTC(2026, 5, 15, 14, 0);
    await cache.upsertBars(KEY, "1m", [bar(monday)]);
    await cache.upsertDaySummaries([
      {
        contract: KEY,
        tf: "1m",
        day: "2026-06-15",
        barCount: 1,
        volume: 10,
        firstT: monday,
        lastT: monday,
        complete: true,
      },
    ]);
    store.note(KEY, [bar(monday + MIN, 5001, 5), bar(T0, 5002, 7)]);
    await flushed();
    const sums = await cache.getDaySummaries(KEY, "1m");
    expect(sums.map((s) => [s.day, s.barCount, s.volume, s.complete])).toEqual([
      ["2026-06-15", 2, 15, true],
      ["2026-06-16", 1, 7, false],
    ]);
  });

  it("without a cache it keeps nothing", async () => {
    const store = ibMinuteStore({ openCache: async () => null, timers });
    store.note(KEY, [bar(T0)]);
    await flushed();
    expect(store.pendingCount(KEY)).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
