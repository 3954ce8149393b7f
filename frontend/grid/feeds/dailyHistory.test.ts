// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { invoke, isDesktop } from "../../core/core";
import { installFakeCore, type FakeArgs, type FakeCore } from "../../core/testing/fakeCore";
import { daySummariesOf, HistoryCache, type SqlPort } from "../../store/historyCache";
import { createIbRequests } from "../../feeds/ib-requests";
import { migrated, sqlitePort } from "../../store/testing/sqliteTestDb";
import { backAdjustJoin, createIbDailyHistory, dailyRetryMs, dailySchedule, type IbDailyHistory } from "./dailyHistory";

// Tuesday 2026-06-16, 10:00:30 New York.
const NOW = Date.UTC(2026, 5, 16, 14, 0, 30);
const DAY = 86_400_000;
const segments = dailySchedule("ES", NOW).segments;
const contracts = segments.map((s) => s.contract);

/** A daily bar of a day key (IB stamps days at midnight UTC). */
const day = (key: string, close = 5000, volume = 1000): Bar => {
  const [y, m, d] = key.split("-").map(Number);
  return { time: Date.UTC(y, m - 1, d), open: close, high: close + 10, low: close - 10, close, volume };
};
const keyOf = (ms: number) => new Date(ms).toISOString().slice(0, 10);
/** Three daily bars inside a contract's segment. */
function segmentBars(contract: string, close = 5000): Bar[] {
  const s = segments.find((x) => x.contract === contract)!;
  const from = Date.parse(s.fromDay);
  const to = Date.parse(s.toDay);
  return [s.fromDay, keyOf((from + to) / 2 - (((from + to) / 2) % DAY)), s.toDay].map((k) => day(k, close));
}

/** A cache whose writes of one series fail while `failTf` is set. */
function cacheOver(port: SqlPort, state: { failTf: string | null }) {
  return new HistoryCache({
    async execute(query, values) {
      if (state.failTf !== null && query.startsWith("INSERT OR REPLACE INTO bars") && values?.[1] === state.failTf) {
        throw new Error("disk I/O error");
      }
      return port.execute(query, values);
    },
    select: (q, v) => port.select(q, v),
  });
}

interface World {
  core: FakeCore;
  cache: HistoryCache;
  fail: { failTf: string | null };
  /** Daily answers by contract month: bars, or an error sentence. */
  answers: Map<string, Bar[] | string>;
  ibUp: boolean;
  make(): IbDailyHistory;
}

let w: World;

function world(): World {
  const core = installFakeCore(window);
  const fail = { failTf: null as string | null };
  const cache = cacheOver(sqlitePort(migrated()), fail);
  const answers = new Map<string, Bar[] | string>();
  core.answer("ib_bars_daily", (a: FakeArgs) => {
    const answer = answers.get(String(a.contractMonth)) ?? [];
    if (typeof answer === "string") throw new Error(answer);
    return answer;
  });
  core.answer("ib_bars_contfut", []);
  const ib = createIbRequests({
    invoke,
    sleep: async () => undefined,
    now: () => Date.now(),
    isDesktop,
    windowLabel: () => "main",
  });
  const self: World = {
    core,
    cache,
    fail,
    answers,
    ibUp: true,
    make: () =>
      createIbDailyHistory({
        now: () => Date.now(),
        sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
        openHistoryCache: async () => cache,
        ibLinkReady: () => self.ibUp,
        fetchIbDailyBars: ib.fetchIbDailyBars,
        fetchIbContinuousBars: ib.fetchIbContinuousBars,
        markFeedActivity: () => undefined,
      }),
  };
  return self;
}

/** Stores complete daily bars of the contracts, as an earlier window left them. */
async function stored(list: readonly string[], complete = true): Promise<void> {
  for (const c of list) {
    const bars = segmentBars(c);
    await w.cache.upsertBars(`ES:${c}`, "1d", bars);
    await w.cache.upsertDaySummaries(daySummariesOf(`ES:${c}`, "1d", bars).map((s) => ({ ...s, complete })));
  }
}

const asked = () => w.core.callsOf("ib_bars_daily").map((c) => String(c.args.contractMonth));
const run = async (daily: IbDailyHistory, symbol = "ES") => {
  const done = daily.dailyHistory(symbol);
  await vi.advanceTimersByTimeAsync(10 * dailyRetryMs);
  await done;
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  w = world();
});

afterEach(() => {
  w.core.uninstall();
  vi.useRealTimers();
});

describe("joining the continuous future", () => {
  const stitched = [day("2026-01-05", 6000), day("2026-01-06", 6010)];

  it.each([
    [
      "joins before the first own day with the closes of the first shared day",
      [day("2026-01-01", 2900), day("2026-01-02", 2950), day("2026-01-06", 3005)],
      [5800, 5900, 6000, 6010],
      stitched[0].time,
    ],
    ["joins nothing without a shared day", [day("2026-01-01", 2900), day("2026-01-02", 2950)], [6000, 6010], null],
    ["joins nothing when nothing lies before", [day("2026-01-05", 3000), day("2026-01-06", 3005)], [6000, 6010], null],
  ])("%s", (_name, continuous, closes, joinTime) => {
    const joined = backAdjustJoin(stitched, continuous);
    expect(joined.bars.map((b) => b.close)).toEqual(closes);
    expect(joined.joinTime).toBe(joinTime);
  });
});

describe("IB daily history", () => {
  it("with every past contract complete on disk asks IB for the current contract and the continuous future once a day", async () => {
    await stored(contracts.slice(0, -1));
    w.answers.set("202609", segmentBars("202609", 5100));
    const daily = w.make();
    await run(daily);
    expect(asked()).toEqual(["202609"]);
    expect(w.core.callsOf("ib_bars_contfut")).toHaveLength(1);
    expect(daily.dailyHistoryStatus("ib", "es", "day")).toBe("ready");
    expect(daily.dailyBars("ES")!.at(-1)!.close).toBe(5100);
    await run(daily);
    expect(asked()).toEqual(["202609"]);
    expect(w.core.callsOf("ib_bars_contfut")).toHaveLength(1);
  });

  it("stores the contract IB has no definition for as the floor and never asks it, or older ones, again", async () => {
    w.answers.set("202609", segmentBars("202609"));
    w.answers.set("202606", segmentBars("202606"));
    w.answers.set("202603", "No security definition has been found for the request");
    await run(w.make());
    expect(asked()).toEqual(["202609", "202606", "202603"]);
    expect(await w.cache.getMeta("grid-daily-floor:ES")).toBe("202603");
    w.core.clearCalls();
    await run(w.make()); // a later window
    expect(asked()).toEqual(["202609"]);
  });

  it("retries another error once after 3 s, then stops the walk and keeps what it has", async () => {
    w.answers.set("202609", segmentBars("202609"));
    w.answers.set("202606", "Historical data request pacing violation");
    const daily = w.make();
    const done = daily.dailyHistory("ES");
    await vi.advanceTimersByTimeAsync(dailyRetryMs - 1);
    expect(asked()).toEqual(["202609", "202606"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked()).toEqual(["202609", "202606", "202606"]);
    await vi.advanceTimersByTimeAsync(dailyRetryMs);
    await done;
    expect(asked()).toHaveLength(3);
    expect(daily.dailyBars("ES")).toEqual(segmentBars("202609").slice(1));
    expect(await w.cache.getMeta("grid-daily-floor:ES")).toBeNull();
  });

  it("shows ready while the continuous future on disk is refreshed", async () => {
    await stored(contracts);
    await w.cache.upsertBars("ES:CONT", "cont-1d", [day("2023-01-03", 2000), day(segments[0].fromDay, 2500)]);
    let release!: (bars: Bar[]) => void;
    w.core.answer("ib_bars_contfut", () => new Promise<Bar[]>((r) => (release = r)));
    const daily = w.make();
    const done = daily.dailyHistory("ES");
    await vi.advanceTimersByTimeAsync(0);
    expect(w.core.callsOf("ib_bars_contfut")).toHaveLength(1);
    expect(daily.dailyHistoryStatus("ib", "ES", "week")).toBe("ready");
    expect(daily.dailyJoinTime("ib", "ES")).toBe(segmentBars(contracts[0])[0].time);
    release([day("2023-01-03", 2100), day(segments[0].fromDay, 2500)]);
    await done;
    expect(daily.dailyBars("ES")![0].close).toBe(2100 * 2);
    expect(await w.cache.getMeta("grid-daily-cont-day:ES")).toBe("2026-06-16");
  });

  it("a failed bar write leaves the contract unfinished, so a later window asks it again", async () => {
    await stored(["202606"], false);
    w.answers.set("202606", segmentBars("202606", 5200));
    w.fail.failTf = "1d";
    await run(w.make());
    expect((await w.cache.getDaySummaries("ES:202606", "1d")).every((s) => !s.complete)).toBe(true);
    w.fail.failTf = null;
    w.core.clearCalls();
    await run(w.make());
    expect(asked()).toContain("202606");
  });

  it("dates the continuous future only once its bars are written", async () => {
    await stored(contracts);
    w.core.answer("ib_bars_contfut", [day("2023-01-03", 2100)]);
    w.fail.failTf = "cont-1d";
    await run(w.make());
    expect(await w.cache.getMeta("grid-daily-cont-day:ES")).toBeNull();
    w.fail.failTf = null;
    w.core.clearCalls();
    await run(w.make());
    expect(w.core.callsOf("ib_bars_contfut")).toHaveLength(1);
  });

  it("a dated code has no schedule: failed once IB is usable, and the run ends", async () => {
    const daily = w.make();
    w.ibUp = false;
    await run(daily, "ESM6");
    expect(daily.dailyHistoryStatus("ib", "ESM6", "day")).toBe("waiting");
    w.ibUp = true;
    await run(daily, "ESM6");
    expect(daily.dailyHistoryStatus("ib", "ESM6", "day")).toBe("failed");
    expect(asked()).toEqual([]);
    expect(daily.dailyHistoryStatus("ib", "ESM6", "intraday")).toBeNull();
    expect(daily.dailyHistoryStatus("sample", "ESM6", "day")).toBeNull();
  });

  it("counts as a first load while the readable cache holds nothing for the root", async () => {
    w.answers.set("202609", segmentBars("202609"));
    let release!: (bars: Bar[]) => void;
    w.core.answer("ib_bars_daily", () => new Promise<Bar[]>((r) => (release = r)));
    const daily = w.make();
    const seen: string[] = [];
    daily.subscribeDaily("ES", () => seen.push(daily.dailyHistoryStatus("ib", "ES", "day")!));
    const done = daily.dailyHistory("ES");
    await vi.advanceTimersByTimeAsync(0);
    expect(daily.dailyFirstLoad("ib", "ES", "day")).toBe(true);
    w.core.answer("ib_bars_daily", []);
    release(segmentBars("202609"));
    await vi.advanceTimersByTimeAsync(10 * dailyRetryMs);
    await done;
    expect(daily.dailyFirstLoad("ib", "ES", "day")).toBe(false);
    expect(seen[0]).toBe("loading");
    expect(seen.at(-1)).toBe("ready");
  });
});
