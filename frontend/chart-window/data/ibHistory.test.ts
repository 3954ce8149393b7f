import { describe, expect, it } from "vitest";
import type { Bar } from "../../analytics/types";
import { displayContractCode, ibContractChecked, storeKeyOf } from "../../market/contracts";
import { daySummariesOf, HistoryCache } from "../../store/historyCache";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import type { FeedHealth } from "../ib-live";
import {
  backfillDaysOf,
  clearConfirmText,
  createIbHistory,
  localHistoryLine,
  rollMarksOf,
  spliceNoteOf,
  type IbHistoryProps,
} from "./ibHistory";

// Wednesday 2026-05-20, 10:00 New York: ES trades its June contract, whose reign began
// Monday 2026-03-16 after March's.
const NOW = Date.UTC(2026, 4, 20, 14, 0);
const MIN = 60_000;
const ES = ibContractChecked("ES", NOW);
const ESM6 = storeKeyOf("ES", "202606");
const ESH6 = storeKeyOf("ES", "202603");
const noData = "Historical Market Data Service error message:HMDS query returned no data: ESM6@CME Trades";

/** Three minute bars at 10:00 New York of a date (EDT). */
function dayBars(date: string, close = 5000): Bar[] {
  const [y, m, d] = date.split("-").map(Number);
  const t0 = Date.UTC(y, m - 1, d, 14, 0);
  return [0, 1, 2].map((i) => ({ time: t0 + i * MIN, open: close, high: close + 1, low: close - 1, close, volume: 5 }));
}

interface Call {
  contractMonth: string;
  endMs: number;
}

function world(opts: { ibAnswer?: (call: Call) => Bar[] | Error; cache?: HistoryCache | null } = {}) {
  const db = migrated();
  const port = sqlitePort(db);
  const cache = opts.cache === undefined ? new HistoryCache(port) : opts.cache;
  const calls: Call[] = [];
  const sleeps: number[] = [];
  const toasts: [string, string | undefined][] = [];
  const rebuilds: number[] = [];
  const ib = {
    ibBarsRef: { current: new Map<number, Bar>() },
    ibRebuildRef: { current: () => rebuilds.push(1) },
    feedHealthRef: { current: "live" as FeedHealth },
  };
  const p: IbHistoryProps = {
    continuousRoots: [],
    setContinuousRoots: (roots) => {
      p.continuousRoots = roots;
    },
    toast: (text, tone) => toasts.push([text, tone]),
    ib,
    tickFeed: null,
    tickFillRunning: false,
  };
  const history = createIbHistory(
    {
      now: () => NOW,
      sleep: async (ms) => {
        sleeps.push(ms);
      },
      isDesktop: () => true,
      invoke: (async (name: string, args: Record<string, unknown>) => {
        expect(name).toBe("ib_bars_range");
        expect(args).toMatchObject({ symbol: "ES", exchange: "CME", days: 1 });
        expect(Number.isInteger(args.endMs)).toBe(true);
        const call = { contractMonth: String(args.contractMonth), endMs: Number(args.endMs) };
        calls.push(call);
        const answer = opts.ibAnswer?.(call) ?? [];
        if (answer instanceof Error) throw answer;
        return answer;
      }) as never,
      openHistoryCache: async () => cache,
    },
    () => p,
  );
  /** The chart connected to ES June with the cache open, as the IB live hook leaves it. */
  async function connect(): Promise<void> {
    history.refs.cacheStoreRef.current = cache;
    history.refs.cacheContractRef.current = ES;
    const sums = cache === null ? [] : await cache.getDaySummaries(ESM6, "1m");
    for (const s of sums) history.refs.cacheSummariesRef.current.set(s.day, { barCount: s.barCount, lastT: s.lastT });
    history.setCacheHealthInfo({ days: sums.length, gaps: 0 });
  }
  async function store(key: string, ...dates: string[]): Promise<void> {
    const bars = dates.flatMap((d) => dayBars(d));
    await cache!.upsertBars(key, "1m", bars);
    await cache!.upsertDaySummaries(daySummariesOf(key, "1m", bars));
  }
  return { db, cache: cache!, history, calls, sleeps, toasts, rebuilds, ib, p, connect, store };
}

describe("the minute cache flush", () => {
  it("keeps failed minutes for the next flush, newer forms winning, and writes each once", async () => {
    const w = world();
    let failures = 2;
    const written: number[][] = [];
    const real = w.cache.upsertBars.bind(w.cache);
    w.cache.upsertBars = async (key, tf, bars) => {
      if (failures > 0) {
        failures -= 1;
        // A newer form of minute 1 arrives while the write is failing.
        w.history.refs.cachePendingRef.current.set(t(1), { ...bar(1), close: 5005 });
        throw new Error("database is locked");
      }
      written.push(bars.map((b) => b.time));
      return real(key, tf, bars);
    };
    const t = (i: number) => Date.UTC(2026, 4, 20, 13, 30) + i * MIN;
    const bar = (i: number): Bar => ({ time: t(i), open: 5000, high: 5001, low: 4999, close: 5000, volume: 3 });
    await w.connect();
    for (const i of [0, 1, 2]) {
      w.ib.ibBarsRef.current.set(t(i), bar(i));
      w.history.refs.cachePendingRef.current.set(t(i), bar(i));
    }

    await w.history.flushIbCache();
    expect(w.history.getView().unsavedBars).toBe(3);
    expect(localHistoryLine(w.history.getView().localHistory, w.history.getView().unsavedBars)).toBe(
      "Local history: 0 days cached · no gaps · 3 bars unsaved, retrying",
    );
    await w.history.flushIbCache();
    expect(w.history.getView().unsavedBars).toBe(3);
    await w.history.flushIbCache();

    expect(w.history.getView().unsavedBars).toBe(0);
    expect(written.map((times) => [...times].sort((a, b) => a - b))).toEqual([[t(0), t(1), t(2)]]);
    const stored = await w.cache.getBars(ESM6, "1m", t(0), t(2));
    expect(stored.map((b) => b.close)).toEqual([5000, 5005, 5000]);
    // The day's summary is written and the coverage follows it.
    expect((await w.cache.getDaySummaries(ESM6, "1m")).map((s) => [s.day, s.barCount])).toEqual([["2026-05-20", 3]]);
    expect(w.history.getView().cacheHealth).toEqual({ days: 1, gaps: 0 });
    // Nothing pending: the next flush writes nothing.
    await w.history.flushIbCache();
    expect(written).toHaveLength(1);
  });

  it("marks a past day complete once a flush finds its summary unchanged", async () => {
    const w = world();
    await w.connect();
    const bars = dayBars("2026-05-19");
    for (const b of bars) w.ib.ibBarsRef.current.set(b.time, b);
    for (const b of bars) w.history.refs.cachePendingRef.current.set(b.time, b);
    await w.history.flushIbCache();
    expect((await w.cache.getDaySummaries(ESM6, "1m"))[0].complete).toBe(false);
    w.history.refs.cachePendingRef.current.set(bars[2].time, bars[2]);
    await w.history.flushIbCache();
    expect((await w.cache.getDaySummaries(ESM6, "1m"))[0].complete).toBe(true);
  });
});

describe("continuous history", () => {
  it("splices March under June with one roll mark, and off takes it away", async () => {
    const w = world();
    await w.store(ESH6, "2026-03-12", "2026-03-13");
    await w.store(ESM6, "2026-03-16", "2026-03-17");
    await w.connect();

    await w.history.setContinuousRoot("ES", true);
    expect(w.p.continuousRoots).toEqual(["ES"]);
    const depth = w.history.refs.continuousDepthRef.current!;
    expect(depth.key).toBe(ESM6);
    expect(depth.bars).toHaveLength(6);
    const v = w.history.getView();
    const sessions = ["2026-03-12", "2026-03-13", "2026-03-16", "2026-03-17"].map((key) => ({ key, bars: [1] }));
    const marks = rollMarksOf(v.rollPoints, sessions, (m) => displayContractCode("ES", m));
    expect(marks).toEqual([{ key: "2026-03-16", date: "3/16/26", label: "ESH6 → ESM6" }]);
    expect(spliceNoteOf(marks.length)).toBe(
      "Sessions spliced across 1 roll boundary (continuous history). Roll gaps count as normal gaps.",
    );
    expect(v.localHistory).toEqual({ days: 4, gaps: 0, continuous: true });
    expect(localHistoryLine(v.localHistory, 0)).toBe(
      "Local history: 4 days cached (continuous, all contracts) · no gaps",
    );

    await w.history.setContinuousRoot("ES", false);
    expect(w.p.continuousRoots).toEqual([]);
    expect(w.history.refs.continuousDepthRef.current).toBeNull();
    expect(rollMarksOf(w.history.getView().rollPoints, sessions, String)).toEqual([]);
    expect(w.history.getView().localHistory).toEqual({ days: 2, gaps: 0, continuous: false });
  });

  it("a root without a schedule, or outside the program, has no depth", async () => {
    const w = world();
    await w.connect();
    w.history.refs.cacheContractRef.current = { ...ES, symbol: "ZZ" };
    await w.history.setContinuousRoot("ZZ", true);
    expect(w.history.refs.continuousDepthRef.current).toBeNull();
    expect(w.history.getView().rollPoints).toEqual([]);
  });
});

describe("the backfill", () => {
  // IB's answer for one day ending at endMs: the bars of the 24 hours before it (none on weekends).
  const weekdayBefore = (endMs: number): Bar[] =>
    [endMs - 86_400_000, endMs]
      .map((t) => new Date(t))
      .filter((d) => d.getUTCDay() !== 0 && d.getUTCDay() !== 6)
      .flatMap((d) => dayBars(d.toISOString().slice(0, 10)))
      .filter((b) => b.time < endMs && b.time >= endMs - 86_400_000);

  it("repairs a missing weekday first and says so at the end", async () => {
    const w = world({ ibAnswer: (c) => weekdayBefore(c.endMs) });
    // Wednesday 05-13 is missing.
    await w.store(ESM6, "2026-05-12", "2026-05-14", "2026-05-15", "2026-05-18", "2026-05-19");
    await w.connect();
    expect(w.history.getView().cacheHealth).toEqual({ days: 5, gaps: 0 });

    await w.history.runIbBackfill(2);
    // The hole on Wednesday 05-13 is asked for first, ending 21:00 UTC of its day.
    expect(w.calls[0]).toEqual({ contractMonth: "202606", endMs: Date.UTC(2026, 4, 13, 21) });
    // Then the walk enters below the oldest stored bar.
    expect(w.calls[1].endMs).toBe(dayBars("2026-05-12")[0].time - 1);
    expect(w.sleeps.filter((ms) => ms === 12_000).length).toBeGreaterThanOrEqual(2);
    const text = w.history.getView().backfill;
    expect(text).toEqual({
      running: false,
      text: "Backfill complete: 2 days added. Repaired 1 gap inside your history.",
    });
    expect(w.history.getView().cacheHealth).toEqual({ days: 8, gaps: 0 });
    // The new bars of the chart's own contract joined its bar map and the chart was rebuilt.
    expect(w.ib.ibBarsRef.current.size).toBe(9);
    expect(w.rebuilds.length).toBe(1);
  });

  it("ends after five empty answers and a later run resumes below the oldest stored bar", async () => {
    let served = 0;
    const w = world({
      ibAnswer: (c) => {
        if (served >= 2) return new Error(noData);
        served += 1;
        return weekdayBefore(c.endMs);
      },
    });
    await w.store(ESM6, "2026-05-19");
    await w.connect();
    await w.history.runIbBackfill(30);
    const end = w.history.getView().backfill!;
    expect(end.running).toBe(false);
    expect(end.text).toMatch(
      /^Backfill stopped: IB served no data for 5 straight windows near .+ \(ES 202606\)\. That is usually the edge of IB's history; if the connection was flaky, run Backfill again and it resumes from the cache\. \(1 days added\.\)$/,
    );
    const stored = await w.cache.getDaySummaries(ESM6, "1m");
    const oldest = Math.min(...stored.map((s) => s.firstT));

    w.calls.length = 0;
    await w.history.runIbBackfill(30);
    expect(w.calls[0].endMs).toBe(oldest - 1);
  });

  it.each([
    ["IB's no-data answer is an empty day", new Error(noData), /^Backfill /],
    [
      "any other failure ends it",
      new Error("Not connected to IB Gateway."),
      /^Backfill error: Not connected to IB Gateway\.$/,
    ],
  ])("%s", async (_name, error, text) => {
    const w = world({ ibAnswer: () => error });
    await w.connect();
    await w.history.runIbBackfill(5);
    const end = w.history.getView().backfill!;
    expect(end.text).toMatch(text);
    if (error.message === noData) expect(end.text).not.toMatch(/error/);
  });

  it("without a cache or contract it cannot run", async () => {
    const w = world();
    await w.history.runIbBackfill(5);
    expect(w.history.getView().backfill).toEqual({
      running: false,
      text: "Local history is unavailable, so a backfill cannot run.",
    });
    expect(w.calls).toEqual([]);
  });

  it("waits while IB connects and stops on request", async () => {
    const w = world({ ibAnswer: (c) => weekdayBefore(c.endMs) });
    await w.connect();
    w.ib.feedHealthRef.current = "connecting";
    let waits = 0;
    const sleepWhileConnecting = async (ms: number) => {
      w.sleeps.push(ms);
      if (ms === 2_000 && ++waits === 3) w.ib.feedHealthRef.current = "live";
      if (ms === 12_000) h.stopBackfill();
    };
    // The deps' sleep records; swap in one that also drives the scene.
    const h = createIbHistory(
      {
        now: () => NOW,
        sleep: sleepWhileConnecting,
        isDesktop: () => true,
        invoke: (async (_n: string, a: Record<string, unknown>) => weekdayBefore(Number(a.endMs))) as never,
        openHistoryCache: async () => w.cache,
      },
      () => w.p,
    );
    h.refs.cacheStoreRef.current = w.cache;
    h.refs.cacheContractRef.current = ES;
    await h.runIbBackfill(10);
    expect(w.sleeps.slice(0, 3)).toEqual([2_000, 2_000, 2_000]);
    expect(h.getView().backfill).toEqual({ running: false, text: "Backfill stopped (1 days added)." });
  });

  it.each([
    ["", 90],
    ["0", 90],
    ["5000", 730],
    ["45", 45],
  ])("the days field %j runs %i days", (field, days) => {
    expect(backfillDaysOf(field)).toBe(days);
  });

  it("the boot trigger waits for a live feed and a known cache, then runs once", async () => {
    const w = world({ ibAnswer: () => new Error(noData) });
    w.ib.feedHealthRef.current = "connecting";
    w.history.setPendingBootBackfill(20);
    expect(w.history.getView().backfill).toBeNull();
    await w.connect();
    w.ib.feedHealthRef.current = "live";
    w.history.bootTrigger();
    expect(w.history.getView().backfillDays).toBe("20");
    expect(w.history.getView().backfill?.running).toBe(true);
  });
});

describe("clearing stored history", () => {
  it("previews, confirms and deletes the bars older than the age, then recounts", async () => {
    const w = world();
    await w.store(ESM6, "2025-03-03", "2025-03-04", "2026-05-19");
    await w.store(ESH6, "2025-03-05");
    await w.connect();
    w.history.setClearPreset("bars", "1y");
    await w.history.clearOlderHistory("bars");
    const confirm = w.history.getView().clearConfirm!;
    expect(clearConfirmText(confirm)).toBe(
      "Delete 3 cached days across 2 contracts, older than 1 year? This cannot be undone.",
    );
    // Another scope's Clear waits for this one.
    await w.history.clearOlderHistory("tick");
    expect(w.history.getView().clearReasonScope).toBe("tick");
    expect(w.history.blockReason("tick")).toBe("Finish the other clear first: press Delete or Cancel there.");

    await w.history.deleteStoredHistory();
    expect(w.toasts.at(-1)).toEqual(["Deleted 3 cached days across 2 contracts.", "success"]);
    expect((await w.cache.getDaySummaries(ESM6, "1m")).map((s) => s.day)).toEqual(["2026-05-19"]);
    expect(await w.cache.countBars(ESH6, "1m")).toBe(0);
    expect(w.history.getView().cacheHealth).toEqual({ days: 1, gaps: 0 });
    expect(w.history.getView().clearBusy).toBe(false);
    expect(w.history.blockReason("tick")).toBeNull();
  });

  it("a preview of nothing opens no confirmation", async () => {
    const w = world();
    await w.store(ESM6, "2026-05-19");
    await w.connect();
    await w.history.clearOlderHistory("bars");
    await w.history.clearOlderHistory("daily");
    expect(w.history.getView().clearConfirm).toBeNull();
    expect(w.toasts).toEqual([
      ["Nothing older than that is cached.", "success"],
      ["Nothing older than that is stored.", "success"],
    ]);
  });

  it("without a cache there is nothing to clear", async () => {
    const w = world({ cache: null });
    await w.history.clearOlderHistory("daily");
    expect(w.toasts).toEqual([
      ["Local history is unavailable on this machine, so there is nothing to clear.", "error"],
    ]);
  });

  it("refuses the tick clear while the chart reads Databento, never the daily one for running jobs", async () => {
    const w = world();
    w.p.tickFeed = "Databento";
    w.p.tickFillRunning = true;
    await w.history.clearOlderHistory("tick");
    expect(w.history.getView().clearReasonScope).toBe("tick");
    expect(w.history.blockReason("tick")).toBe(
      "This chart is reading Databento. Disconnect Databento in Connections, then clear.",
    );
    expect(w.history.blockReason("daily")).toBeNull();
    w.p.tickFeed = null;
    expect(w.history.blockReason("tick")).toBe("Tick history is still downloading. Try again when it finishes.");
  });

  it("clearing every NQ tick day falls the ticker back to all", async () => {
    const w = world();
    const nq = storeKeyOf("NQ", "202606");
    const bars = dayBars("2026-03-20");
    await w.cache.upsertBars(nq, "tick-1m", bars);
    await w.cache.upsertDaySummaries(daySummariesOf(nq, "tick-1m", bars).map((s) => ({ ...s, complete: true })));
    const es = dayBars("2026-05-19");
    await w.cache.upsertDaySummaries(daySummariesOf(ESM6, "tick-1m", es).map((s) => ({ ...s, complete: true })));
    await w.history.refreshStoredTicks();
    expect(w.history.getView().storedTicks!.map((r) => r.root)).toEqual(["ES", "NQ"]);
    w.history.setTickRoot("NQ");
    w.history.setClearPreset("tick", "all");
    expect(w.history.tickRootShown()).toBe("NQ");

    await w.history.clearOlderHistory("tick");
    expect(clearConfirmText(w.history.getView().clearConfirm!)).toBe(
      "Delete 1 stored NQ tick day across 1 contract, every day before today? This cannot be undone.",
    );
    await w.history.deleteStoredHistory();
    expect(w.toasts.at(-1)).toEqual(["Deleted 1 stored NQ tick day across 1 contract.", "success"]);
    expect(w.history.getView().storedTicks!.map((r) => r.root)).toEqual(["ES"]);
    expect(w.history.tickRootShown()).toBe("");
  });
});

describe("the history line", () => {
  it.each([
    ["unavailable", "unavailable" as const, 0, "Local history: unavailable (live only this session)."],
    ["one day, one gap", { days: 1, gaps: 1, continuous: false }, 0, "Local history: 1 day cached · 1 gap"],
    [
      "one bar unsaved",
      { days: 3, gaps: 2, continuous: false },
      1,
      "Local history: 3 days cached · 2 gaps · 1 bar unsaved, retrying",
    ],
  ])("%s", (_name, h, unsaved, line) => {
    expect(localHistoryLine(h, unsaved)).toBe(line);
  });

  it("says nothing before the cache is known", () => {
    expect(localHistoryLine(null, 0)).toBeNull();
  });
});
