import { describe, expect, it } from "vitest";
import type { Bar, Trade } from "../../analytics/types";
import type { BarsAnswer } from "../../feeds/ib-requests";
import { liveContractFor } from "../../market/contracts";
import {
  createWatchFeed,
  subscribedGeneration,
  watchGenerationRange,
  watchProfilesOf,
  watchRoots,
  watchRowsOf,
  type WatchFeedProps,
  type WatchSettings,
} from "./watchFeed";

// Wednesday 2026-05-20, 10:00 New York.
const NOW = Date.UTC(2026, 4, 20, 14, 0);
const MIN = 60_000;
const DAY = 86_400_000;

const settings: WatchSettings = {
  periodMinutes: 30,
  ticksPerLevel: 1,
  valueAreaPercent: 0.7,
  valueAreaMetric: "tpo",
  sessionStart: 570,
  sessionEnd: 960,
  initialBalancePeriods: 2,
};

/** Minute bars from 10:00 New York of the day `back` days before NOW. */
function minutes(back: number, n: number, price = 20_000): Bar[] {
  const t0 = NOW - back * DAY;
  return Array.from({ length: n }, (_, i) => ({
    time: t0 + i * MIN,
    open: price + i,
    high: price + i + 1,
    low: price + i - 1,
    close: price + i,
    volume: 10,
  }));
}

/** A hand-turned clock with its timers. */
function clock() {
  let now = NOW;
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void; every: number | null }>();
  return {
    now: () => now,
    setTimeout: (fn: () => void, ms: number) => {
      timers.set(++seq, { at: now + ms, fn, every: null });
      return seq;
    },
    setInterval: (fn: () => void, ms: number) => {
      timers.set(++seq, { at: now + ms, fn, every: ms });
      return seq;
    },
    clear: (h: unknown) => void timers.delete(h as number),
    pending: () => timers.size,
    /** Moves the clock on, running every timer that falls due on the way. */
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (due === undefined) break;
        const [id, t] = due;
        now = t.at;
        if (t.every === null) timers.delete(id);
        else t.at += t.every;
        t.fn();
        await flush();
      }
      now = end;
      await flush();
    },
  };
}

async function flush() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

function world(over: Partial<WatchFeedProps> = {}, opts: { random?: number; key?: string } = {}) {
  const c = clock();
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const db: { method: string; path: string; params: Record<string, string> }[] = [];
  const seam: { root: string; since: number; answer: (a: BarsAnswer) => void }[] = [];
  const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
  let ohlcv = "ts_event,open,high,low,close,volume\n";
  const p: WatchFeedProps = {
    on: true,
    roots: ["NQ"],
    settings,
    ibLive: false,
    ibSeam: (root, since) => new Promise<BarsAnswer>((resolve) => seam.push({ root, since, answer: resolve })),
    tickLive: false,
    liveFeed: null,
    ...over,
  };
  const feed = createWatchFeed(
    {
      now: c.now,
      setTimeout: c.setTimeout,
      clearTimeout: c.clear,
      setInterval: c.setInterval,
      clearInterval: c.clear,
      random: () => opts.random ?? 0.5,
      isDesktop: () => true,
      invoke: (async (name: string, args: Record<string, unknown>) => {
        calls.push({ name, args });
        const answer = answers.get(name);
        if (answer === undefined) throw new Error(`no answer for ${name}`);
        return answer(args);
      }) as never,
      callDatabento: async (method, path, params) => {
        db.push({ method, path, params: params as Record<string, string> });
        if (path === "metadata.get_dataset_range") return '{"end":"2026-05-20T13:30:00Z"}';
        return ohlcv;
      },
      databentoKey: async () => opts.key ?? "db-key",
    },
    () => p,
  );
  const setOhlcv = (bars: readonly Bar[]) => {
    ohlcv =
      "ts_event,open,high,low,close,volume\n" +
      bars.map((b) => `${b.time}000000,${b.open},${b.high},${b.low},${b.close},${b.volume}`).join("\n");
  };
  return { c, calls, db, seam, answers, p, feed, setOhlcv };
}

describe("watchRoots", () => {
  it("leaves out the chart's IB ticker and any symbol it begins with", () => {
    expect(watchRoots(["ES", "NQ", "ESZ5", "E", "YM"], "esz5")).toEqual(["NQ", "YM"]);
    expect(watchRoots(["ES", "NQ"], "NQ")).toEqual(["ES"]);
    expect(watchRoots(["ES", "NQ"], "")).toEqual(["ES", "NQ"]);
  });
});

describe("the rows", () => {
  it("wait without a live feed, load with one, and show a root's status once it has one", () => {
    const none = new Map();
    expect(watchRowsOf(["NQ", "YM"], none, false).NQ.status).toBe("waiting");
    expect(watchRowsOf(["NQ"], none, true).NQ.status).toBe("loading");
    const profiles = watchProfilesOf("NQ", minutes(0, 40), settings);
    const rows = watchRowsOf(
      ["NQ", "YM"],
      new Map([["NQ", { profiles, status: "error" as const, error: "no" }]]),
      true,
    );
    expect(rows.NQ).toMatchObject({ status: "error", error: "no" });
    expect(rows.NQ.glance.last).toBe(20_039);
    expect(rows.YM.status).toBe("loading");
  });

  it("builds a root's last three sessions at its own tick", () => {
    const bars = [...minutes(6, 5), ...minutes(2, 5), ...minutes(1, 5), ...minutes(0, 5)];
    const profiles = watchProfilesOf("NQ", bars, settings);
    expect(profiles).toHaveLength(3);
    expect(profiles.map((p) => p.config.tickSize)).toEqual([0.25, 0.25, 0.25]);
    expect(profiles.map((p) => p.label)).toEqual(["May 18", "May 19", "May 20"]);
    expect(watchProfilesOf("NQ", [], settings)).toEqual([]);
  });
});

describe("the IB round robin", () => {
  it("refreshes one root every 5 s in turn, asking from its newest bar", async () => {
    const w = world({ roots: ["NQ", "YM"], ibLive: true });
    w.feed.sync();
    expect(w.seam.map((s) => [s.root, s.since])).toEqual([["NQ", 0]]);
    const nq = minutes(0, 30);
    w.seam[0].answer({ bars: nq });
    await flush();
    expect(w.feed.getView().profiles.get("NQ")?.status).toBe("live");

    await w.c.advance(5_000);
    expect(w.seam.map((s) => s.root)).toEqual(["NQ", "YM"]);
    w.seam[1].answer({ bars: [], error: "No security definition has been found for the request" });
    await flush();
    expect(w.feed.getView().profiles.get("YM")).toMatchObject({ status: "error", profiles: [] });

    await w.c.advance(5_000);
    expect(w.seam[2]).toMatchObject({ root: "NQ", since: nq[nq.length - 1].time });
    // An error keeps the older profiles.
    w.seam[2].answer({ bars: [], error: "IB pacing violation" });
    await flush();
    const p = w.feed.getView().profiles.get("NQ")!;
    expect(p).toMatchObject({ status: "error", error: "IB pacing violation" });
    expect(p.profiles).toHaveLength(1);
    // Syncing again without a change starts nothing new.
    w.feed.sync();
    expect(w.seam).toHaveLength(3);
  });

  it("drops the answers of a cycle that was restarted, and stops with the board", async () => {
    const w = world({ roots: ["NQ"], ibLive: true });
    w.feed.sync();
    w.p.roots = ["NQ", "YM"];
    w.feed.sync();
    expect(w.seam.map((s) => s.root)).toEqual(["NQ", "YM"]);
    w.seam[0].answer({ bars: minutes(0, 10) });
    await flush();
    expect(w.feed.getView().profiles.has("NQ")).toBe(false);
    // A setting of the profiles restarts it too.
    w.p.settings = { ...settings, periodMinutes: 15 };
    w.feed.sync();
    w.seam[1].answer({ bars: minutes(0, 10) });
    await flush();
    expect(w.feed.getView().profiles.has("YM")).toBe(false);
    w.seam[2].answer({ bars: minutes(0, 10) });
    await flush();
    expect(w.feed.getView().profiles.get("NQ")?.profiles[0].config.periodMinutes).toBe(15);

    w.p.on = false;
    w.feed.sync();
    expect(w.c.pending()).toBe(0);
    await w.c.advance(20_000);
    expect(w.seam).toHaveLength(3);
  });
});

describe("the tick-feed entries", () => {
  const nq = liveContractFor("NQ", NOW)!;

  function subscribed(generation: number) {
    return (args: Record<string, unknown>) => ({
      created: true,
      status: { subs: [{ symbol: args.symbol, storeKey: args.storeKey, generation }] },
    });
  }

  it("subscribes a Databento root, takes the answer's generation, fills six days and repaints", async () => {
    const w = world({ tickLive: true, liveFeed: "databento" }, { random: 0.25 });
    w.answers.set("db_live_subscribe", subscribed(7));
    const history = minutes(1, 20);
    w.setOhlcv(history);
    w.feed.sync();
    await flush();
    const sub = w.calls.find((c) => c.name === "db_live_subscribe")!;
    expect(sub.args).toMatchObject({
      symbol: nq.symbol,
      storeKey: nq.storeKey,
      generation: 1 + 0.25 * watchGenerationRange,
    });
    expect(sub.args.replayStartMs).toBe(Date.UTC(2026, 4, 19, 20, 0));
    const entry = w.feed.entries().get(nq.storeKey)!;
    expect(entry.gen).toBe(7);
    expect(entry.filled).toBe(true);
    const range = w.db.find((d) => d.path === "timeseries.get_range")!;
    expect(range.params).toMatchObject({ schema: "ohlcv-1m", symbols: nq.symbol });
    expect(entry.bars.size).toBe(20);

    // Nothing is drawn before 1.5 s; then every 5 s.
    expect(w.feed.getView().profiles.has("NQ")).toBe(false);
    await w.c.advance(1_500);
    expect(w.feed.getView().profiles.get("NQ")?.status).toBe("live");
    const first = w.feed.getView().profiles;
    await w.c.advance(4_999);
    expect(w.feed.getView().profiles).toBe(first);
    await w.c.advance(1);
    expect(w.feed.getView().profiles).not.toBe(first);
  });

  it("folds the trades of its own store key; a new generation clears the minutes and refills", async () => {
    const w = world({ tickLive: true, liveFeed: "databento" });
    w.answers.set("db_live_subscribe", subscribed(7));
    w.setOhlcv(minutes(1, 3));
    w.feed.sync();
    await flush();
    const entry = w.feed.entries().get(nq.storeKey)!;
    const trade = (tMs: number, price: number): Trade => ({ tMs, price, size: 2, s: 1 });
    w.feed.onForeignBatch({ storeKey: nq.storeKey, generation: 7, trades: [trade(NOW, 20_100)] });
    expect(entry.bars.size).toBe(4);
    // Another key's batch is not the entry's.
    w.feed.onForeignBatch({ storeKey: "ES:202606", generation: 7, trades: [trade(NOW + MIN, 5000)] });
    expect(entry.bars.size).toBe(4);

    const fills = w.db.filter((d) => d.path === "timeseries.get_range").length;
    w.feed.onForeignBatch({ storeKey: nq.storeKey, generation: 9, trades: [trade(NOW + MIN, 20_101)] });
    expect(entry.gen).toBe(9);
    expect([...entry.bars.keys()]).toEqual([NOW + MIN]);
    await flush();
    expect(w.db.filter((d) => d.path === "timeseries.get_range").length).toBe(fills + 1);
    expect(entry.bars.size).toBe(4);
  });

  it("an entry whose generation is not known yet takes the batch's without clearing", async () => {
    const w = world({ tickLive: true, liveFeed: "databento" });
    w.answers.set("db_live_subscribe", () => ({ created: true, status: { subs: [] } }));
    w.setOhlcv(minutes(1, 3));
    w.feed.sync();
    await flush();
    const entry = w.feed.entries().get(nq.storeKey)!;
    expect(entry.gen).toBe(0);
    w.feed.onForeignBatch({ storeKey: nq.storeKey, generation: 12, trades: [{ tMs: NOW, price: 1, size: 1, s: 1 }] });
    expect([entry.gen, entry.bars.size]).toEqual([12, 4]);
  });

  it("on Rithmic subscribes at the catalogue's exchange and fills from the history plant", async () => {
    const w = world({ tickLive: true, liveFeed: "rithmic", roots: ["NQ", "ZZZ"] });
    w.answers.set("rth_live_subscribe", subscribed(3));
    w.answers.set("rth_load_time_bars", () => minutes(1, 5).map((b) => ({ ...b, extra: 1 })));
    w.feed.sync();
    await flush();
    expect(w.calls.find((c) => c.name === "rth_live_subscribe")!.args).toMatchObject({
      symbol: nq.symbol,
      exchange: "CME",
      storeKey: nq.storeKey,
    });
    const load = w.calls.find((c) => c.name === "rth_load_time_bars")!.args;
    expect(load).toMatchObject({ symbol: nq.symbol, exchange: "CME", endMs: NOW });
    expect(load.startMs).toBe(Date.UTC(2026, 4, 13, 20, 0));
    expect(
      w.feed
        .entries()
        .get(nq.storeKey)!
        .bars.get(NOW - DAY),
    ).toEqual(minutes(1, 1)[0]);
    // A root the feed cannot chart shows why.
    expect(w.feed.getView().profiles.get("ZZZ")).toMatchObject({ status: "error" });
    expect(w.feed.getView().profiles.get("ZZZ")?.error).toContain("ZZZ");
  });

  it("a failing subscribe leaves no entry; a fill without a key is tried again on the next pass", async () => {
    const w = world({ tickLive: true, liveFeed: "databento" }, { key: "" });
    w.answers.set("db_live_subscribe", () => {
      throw new Error("gateway down");
    });
    w.feed.sync();
    await flush();
    expect(w.feed.entries().size).toBe(0);

    w.answers.set("db_live_subscribe", subscribed(4));
    w.p.roots = ["NQ", "YM"];
    w.feed.sync();
    await flush();
    const entry = w.feed.entries().get(nq.storeKey)!;
    expect([entry.gen, entry.filled]).toEqual([4, false]);
    expect(w.db).toHaveLength(0);
  });

  it("runs only in tick mode with IB down, and stops its repaint with the feed", async () => {
    const w = world({ tickLive: true, liveFeed: "databento", ibLive: true });
    w.answers.set("db_live_subscribe", subscribed(7));
    w.feed.sync();
    await flush();
    // IB is live: the round robin runs instead.
    expect(w.calls).toHaveLength(0);
    expect(w.seam).toHaveLength(1);
    w.p.ibLive = false;
    w.feed.sync();
    await flush();
    expect(w.calls.map((c) => c.name)).toEqual(["db_live_subscribe"]);
    w.p.tickLive = false;
    w.feed.sync();
    expect(w.c.pending()).toBe(0);
  });
});

describe("subscribedGeneration", () => {
  it("takes the raw symbol's subscription, else the store key's", () => {
    const status = {
      subs: [
        { symbol: "NQM6", storeKey: "x", generation: 5 },
        { symbol: "ESM6", storeKey: "NQ:202606", generation: 6 },
      ],
    };
    expect(subscribedGeneration({ status }, "NQM6", "NQ:202606")).toBe(5);
    expect(subscribedGeneration({ status }, "NQU6", "NQ:202606")).toBe(6);
    expect(subscribedGeneration({ status }, "YMM6", "YM:202606")).toBeNull();
    expect(subscribedGeneration(null, "YMM6", "YM:202606")).toBeNull();
  });
});
