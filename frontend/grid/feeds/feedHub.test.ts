// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { splitSessions } from "../../analytics/sessions";
import type { Bar, Trade } from "../../analytics/types";
import {
  createFeedHub,
  hubRedrawMs,
  type FeedHubConfig,
  type HistoryAnswer,
  type HubFeed,
  type PollAnswer,
  type Shelf,
  type StoredBars,
  type StreamAnswer,
} from "./feedHub";

// Tuesday 2026-06-16, 10:00 New York.
const T0 = Date.UTC(2026, 5, 16, 14, 0);
const MIN = 60_000;
const KEY = "ES:202609";

const bar = (t: number, close = 100, volume = 10): Bar => ({
  time: t,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume,
});
const trade = (t: number, price: number, size = 1): Trade => ({ tMs: t, price, size, s: 1 });

interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

interface World {
  feed: HubFeed | null;
  shelf: Shelf | null;
  stored: (shelf?: Shelf) => StoredBars | Promise<StoredBars>;
  poll: () => PollAnswer | Promise<PollAnswer>;
  stream: () => StreamAnswer | Promise<StreamAnswer>;
  problem: () => string | null;
  history: (onNote: (t: string) => void) => HistoryAnswer | Promise<HistoryAnswer>;
  calls: Record<string, unknown[][]>;
}

let w: World;

function record(name: string, ...args: unknown[]) {
  (w.calls[name] ??= []).push(args);
}
const calls = (name: string) => w.calls[name] ?? [];

function makeHub(patch: Partial<FeedHubConfig> = {}) {
  const config: FeedHubConfig = {
    linkReady: () => w.feed !== null,
    feed: () => w.feed,
    resolveKey: (s) => (s === "ES" || s === "ESU6" ? KEY : null),
    bars: async (symbol, cursor, newest) => {
      record("bars", symbol, cursor, newest);
      return w.poll();
    },
    stored: async (symbol, shelf) => {
      record("stored", symbol, shelf);
      return w.stored(shelf);
    },
    liveShelf: () => w.shelf,
    askDays: () => 7,
    save: (key, bars) => record("save", key, bars),
    subscribeStream: async (symbol) => {
      record("subscribe", symbol);
      return w.stream();
    },
    streamProblem: async (symbol) => {
      record("problem", symbol);
      return w.problem();
    },
    history: async (symbol, onNote, generation) => {
      record("history", symbol, generation);
      return w.history(onNote);
    },
    saveTrades: (key, tag, trades, generation) => record("saveTrades", key, tag, trades.length, generation),
    hold: (key) => record("hold", key),
    drop: (key) => record("drop", key),
    pollMs: 5_000,
    ...patch,
  };
  return createFeedHub(config, {
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
  });
}

const storedOf = (front: Bar[], more: Partial<StoredBars> = {}): StoredBars => ({
  older: [],
  front,
  reignFromMs: null,
  storeOn: true,
  shelf: w.shelf,
  ...more,
});

const settle = async () => {
  await vi.advanceTimersByTimeAsync(0);
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  w = {
    feed: "ib",
    shelf: "ib",
    stored: () => storedOf([]),
    poll: () => ({ bars: [], status: "live" }),
    stream: () => ({ created: true, generation: 7, storeKey: KEY }),
    problem: () => null,
    history: () => ({ bars: [] }),
    calls: {},
  };
});

afterEach(() => {
  vi.useRealTimers();
});

describe("entries", () => {
  it("es and ES share one entry; it goes when both cells leave, and drop runs once", async () => {
    const hub = makeHub();
    const a = hub.subscribe("es", () => undefined);
    const b = hub.subscribe(" ES ", () => undefined);
    await settle();
    expect(hub.symbols()).toEqual(["ES"]);
    expect(calls("hold")).toEqual([[KEY]]);
    a();
    a();
    expect(hub.symbols()).toEqual(["ES"]);
    b();
    expect(hub.symbols()).toEqual([]);
    expect(calls("drop")).toEqual([[KEY]]);
    expect(hub.status("ES")).toEqual({ state: "waiting", lastBarAt: 0, key: null });
  });

  it("a symbol that does not resolve shows the error and is never polled nor held", async () => {
    const hub = makeHub();
    hub.subscribe("zz9", () => undefined);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hub.status("ZZ9")).toEqual({ state: "error", error: "Unknown contract: ZZ9", lastBarAt: 0, key: null });
    expect(calls("bars")).toEqual([]);
    expect(calls("stored")).toEqual([]);
    expect(calls("hold")).toEqual([]);
  });
});

describe("the IB poll", () => {
  it("loads with the days it asks, goes live with the bars and polls on from the newest bar", async () => {
    const hub = makeHub();
    const seen: string[] = [];
    const gate = deferred<PollAnswer>();
    w.poll = () => gate.promise;
    hub.subscribe("ES", () => seen.push(hub.status("ES").state));
    await settle();
    expect(hub.status("ES")).toMatchObject({ state: "loading", since: T0, askDays: 7, noneStored: true });
    gate.resolve({ bars: [bar(T0 - 2 * MIN), bar(T0 - MIN, 101)], status: "live" });
    await settle();
    expect(hub.status("ES")).toMatchObject({ state: "live", lastBarAt: T0 - MIN });
    expect(hub.status("ES").since).toBeUndefined();
    expect(seen.at(-1)).toBe("live");
    expect(calls("save")).toEqual([[KEY, [bar(T0 - 2 * MIN), bar(T0 - MIN, 101)]]]);
    w.poll = () => ({ bars: [], status: "loading" });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls("bars").at(-1)).toEqual(["ES", T0 - MIN, null]);
    expect(hub.status("ES").state).toBe("loading");
  });

  it("an answer identical to the stored bars tells no listener and saves nothing", async () => {
    const stored = [bar(T0 - 2 * MIN), bar(T0 - MIN, 101)];
    w.stored = () => storedOf(stored);
    w.poll = () => ({ bars: stored.map((b) => ({ ...b })), status: "live" });
    const hub = makeHub();
    let told = 0;
    hub.subscribe("ES", () => (told += 1));
    await settle();
    expect(hub.status("ES").state).toBe("live");
    const before = told;
    const dataset = hub.result("ES");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(told).toBe(before);
    expect(calls("save")).toEqual([]);
    expect(hub.result("ES")).toBe(dataset);
  });

  it.each([
    ["a poll error", { bars: [], error: "IB feed error." }, { state: "error", error: "IB feed error." }],
    ["a thrown poll", null, { state: "error", error: "socket closed" }],
  ])("%s sets the error state", async (_name, answer, want) => {
    w.poll = () => {
      if (answer === null) throw new Error("socket closed");
      return answer;
    };
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    expect(hub.status("ES")).toMatchObject(want);
  });

  it("without a feed the entry waits and is not polled", async () => {
    w.feed = null;
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(hub.status("ES").state).toBe("waiting");
    expect(calls("bars")).toEqual([]);
  });

  it("a pushed bar makes a loading entry live at once and is saved once for two entries of one key", async () => {
    w.poll = () => new Promise(() => undefined);
    const hub = makeHub();
    const seen: string[] = [];
    hub.subscribe("ES", () => seen.push(`ES:${hub.status("ES").state}`));
    hub.subscribe("ESU6", () => seen.push(`ESU6:${hub.status("ESU6").state}`));
    await settle();
    seen.length = 0;
    hub.pushBar(KEY, bar(T0, 102));
    expect(seen).toEqual(["ES:live", "ESU6:live"]);
    expect(calls("save")).toEqual([[KEY, [bar(T0, 102)]]]);
  });
});

describe("the generation guard", () => {
  it("an answer that arrives after a reset or a removal is dropped", async () => {
    const gate = deferred<PollAnswer>();
    w.poll = () => gate.promise;
    const hub = makeHub();
    const off = hub.subscribe("ES", () => undefined);
    await settle();
    // The reset clears `inflight`: the entry asks again at once.
    const again = deferred<PollAnswer>();
    w.poll = () => again.promise;
    hub.reloadStored(() => true, "ib");
    await settle();
    expect(calls("bars")).toHaveLength(2);
    gate.resolve({ bars: [bar(T0 - MIN)], status: "live" });
    await settle();
    expect(calls("save")).toEqual([]);
    again.resolve({ bars: [bar(T0)], status: "live" });
    await settle();
    expect(calls("save")).toEqual([[KEY, [bar(T0)]]]);

    const late = deferred<PollAnswer>();
    w.poll = () => late.promise;
    await vi.advanceTimersByTimeAsync(5_000);
    off();
    late.resolve({ bars: [bar(T0 + MIN)], status: "live" });
    await settle();
    expect(calls("save")).toHaveLength(1);
  });

  it("keeps one poll per entry in flight", async () => {
    const gate = deferred<PollAnswer>();
    w.poll = () => gate.promise;
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await vi.advanceTimersByTimeAsync(20_000);
    hub.pollAll();
    expect(calls("bars")).toHaveLength(1);
  });
});

describe("live trade streams", () => {
  beforeEach(() => {
    w.feed = "databento";
    w.shelf = "tick";
  });

  const stored = () => bar(T0, 100, 10); // open 100, high 101, low 99

  it.each([
    ["an adopted subscription joins the stored part of the first live minute", false, 100, 13],
    ["a new subscription (which replays) does not", true, 102, 3],
  ])("%s", async (_name, created, open, volume) => {
    w.stored = () => storedOf([stored()]);
    w.stream = () => ({ created, generation: 7, storeKey: KEY });
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    hub.pushTrades(KEY, 7, [trade(T0 + 30_000, 102, 2), trade(T0 + 40_000, 101.5, 1)]);
    const day = hub.result("ES")!.sessions.at(-1)!;
    expect(day.bars.at(-1)).toEqual({
      time: T0,
      open,
      high: 102,
      low: created ? 101.5 : 99,
      close: 101.5,
      volume,
    });
    expect(hub.status("ES")).toMatchObject({ state: "live", feed: "databento", lastBarAt: T0 });
  });

  it("a batch with a new generation drops the live bars of the earlier subscription", async () => {
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    hub.pushTrades(KEY, 7, [trade(T0, 100), trade(T0 + MIN, 101)]);
    hub.pushTrades(KEY, 8, [trade(T0 + 2 * MIN, 102)]);
    const bars = hub.result("ES")!.sessions.flatMap((s) => s.bars);
    expect(bars.map((b) => b.time)).toEqual([T0 + 2 * MIN]);
    expect(calls("saveTrades").map((c) => c[1])).toEqual(["1:0:7", "1:0:8"]);
  });

  it("a trade whose size is not a finite count is left out, so the minute's volume stays a number", async () => {
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    hub.pushTrades(KEY, 7, [
      trade(T0, 100, 2),
      trade(T0 + 1_000, 104, Number.NaN),
      trade(T0 + 2_000, 96, -1),
      trade(T0 + 3_000, 103, Infinity),
      trade(T0 + 4_000, 101, 3),
    ]);
    expect(hub.result("ES")!.sessions.at(-1)!.bars).toEqual([
      { time: T0, open: 100, high: 101, low: 100, close: 101, volume: 5 },
    ]);
  });

  it("a batch is handed to the writer once, tagged by the first entry, though two entries read its key", async () => {
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    hub.subscribe("ESU6", () => undefined);
    await settle();
    hub.pushTrades(KEY, 7, [trade(T0, 100)]);
    expect(calls("saveTrades")).toEqual([[KEY, "1:0:7", 1, 7]]);
    expect(hub.result("ESU6")!.sessions.at(-1)!.bars).toHaveLength(1);
  });

  it.each([
    ["another store key", "NQ:202609", "databento"],
    ["the IB feed", KEY, "ib"],
  ] as const)("ignores batches of %s", async (_name, key, feed) => {
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    w.feed = feed;
    hub.pushTrades(key, 7, [trade(T0, 100)]);
    expect(hub.result("ES")).toBeNull();
    expect(calls("saveTrades")).toEqual([]);
  });

  it.each([
    ["without a complaint stays loading", null, { state: "loading" }],
    [
      "with a complaint becomes the error",
      "GLBX: symbol ESU6 not found",
      { state: "error", error: "GLBX: symbol ESU6 not found" },
    ],
  ])("15 s without trades %s", async (_name, problem, want) => {
    w.problem = () => problem;
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls("problem")).toEqual([]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls("problem")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hub.status("ES")).toMatchObject(want);
  });

  it("a refused subscription is the error and the next poll subscribes again", async () => {
    w.stream = () => ({ error: "No running Databento session." });
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    expect(hub.status("ES")).toMatchObject({
      state: "error",
      error: "No running Databento session.",
      feed: "databento",
    });
    w.stream = () => ({ created: true, generation: 9, storeKey: KEY });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls("subscribe")).toHaveLength(2);
    expect(hub.status("ES").state).toBe("loading");
    expect(calls("history")).toEqual([["ES", 9]]);
  });

  it("the stream going away makes the entry wait; its return subscribes again", async () => {
    const hub = makeHub();
    const seen: string[] = [];
    hub.subscribe("ES", () => seen.push(hub.status("ES").state));
    await settle();
    hub.pushTrades(KEY, 7, [trade(T0, 100)]);
    hub.streamDown();
    expect(seen.at(-1)).toBe("waiting");
    hub.pollAll();
    await settle();
    expect(calls("subscribe")).toHaveLength(2);
  });
});

describe("minute history", () => {
  beforeEach(() => {
    w.feed = "rithmic";
    w.shelf = "tick";
  });

  it("history written to the cache replaces the bars with the re-read ones and drops the live minutes it covers", async () => {
    const gate = deferred<HistoryAnswer>();
    w.history = (onNote) => {
      onNote("loading 3 days");
      return gate.promise;
    };
    w.stored = () => storedOf([bar(T0 - 10 * MIN)]);
    const hub = makeHub({ noReplay: true });
    hub.subscribe("ES", () => undefined);
    await settle();
    expect(hub.status("ES").historyNote).toBe("loading 3 days");
    hub.pushTrades(KEY, 7, [trade(T0, 100), trade(T0 + MIN, 101)]);
    w.stored = () => storedOf([bar(T0 - 10 * MIN), bar(T0, 99.5, 50)]);
    gate.resolve({ bars: [], reread: true, throughMs: T0 + MIN });
    await settle();
    const bars = hub.result("ES")!.sessions.flatMap((s) => s.bars);
    expect(bars).toEqual([
      bar(T0 - 10 * MIN),
      bar(T0, 99.5, 50),
      expect.objectContaining({ time: T0 + MIN, close: 101 }),
    ]);
    expect(hub.status("ES").historyNote).toBeUndefined();
    expect(calls("history")).toEqual([["ES", 7]]);
  });

  it.each([
    ["throws", () => Promise.reject(new Error("disk I/O error"))],
    ["finds the cache unreadable", () => storedOf([], { storeOn: false })],
  ])("a re-read after history that %s keeps the bars shown", async (_name, reread) => {
    const gate = deferred<HistoryAnswer>();
    w.history = () => gate.promise;
    w.stored = () => storedOf([bar(T0 - 10 * MIN)]);
    const hub = makeHub({ noReplay: true });
    hub.subscribe("ES", () => undefined);
    await settle();
    w.stored = reread as () => StoredBars | Promise<StoredBars>;
    gate.resolve({ bars: [], reread: true, throughMs: T0 });
    await settle();
    expect(calls("stored")).toHaveLength(2);
    expect(hub.result("ES")!.sessions.flatMap((s) => s.bars)).toEqual([bar(T0 - 10 * MIN)]);
  });

  it("a failed history is the note; the live bars stay, and it is asked once per generation", async () => {
    w.history = () => ({ bars: [], error: "the Rithmic session changed, not kept" });
    const hub = makeHub({ noReplay: true });
    hub.subscribe("ES", () => undefined);
    await settle();
    hub.pushTrades(KEY, 7, [trade(T0, 100)]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(hub.status("ES").historyNote).toBe("the Rithmic session changed, not kept");
    expect(hub.result("ES")!.sessions.at(-1)!.bars).toHaveLength(1);
    expect(calls("history")).toHaveLength(1);
    hub.reloadStored(() => true, "tick");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls("history")).toHaveLength(2);
  });
});

describe("shelves", () => {
  it("an entry whose live shelf changes is reset and re-read; its listeners see the loading state", async () => {
    w.feed = "databento";
    w.shelf = "ib";
    w.stored = (shelf) => ({ ...storedOf([bar(T0 - MIN)]), shelf: shelf ?? "ib" });
    const hub = makeHub();
    const seen: string[] = [];
    hub.subscribe("ES", () => seen.push(hub.status("ES").state));
    await settle();
    w.shelf = "tick";
    seen.length = 0;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(seen[0]).toBe("loading");
    expect(calls("stored").at(-1)).toEqual(["ES", "tick"]);
  });
});

describe("notifications", () => {
  it("tell live changes at most once per 250 ms and state changes at once", async () => {
    w.feed = "databento";
    const hub = makeHub();
    let told = 0;
    hub.subscribe("ES", () => (told += 1));
    await settle();
    told = 0;
    hub.pushTrades(KEY, 7, [trade(T0, 100)]);
    expect(told).toBe(1); // loading -> live
    for (let i = 1; i <= 4; i++) {
      await vi.advanceTimersByTimeAsync(50);
      hub.pushTrades(KEY, 7, [trade(T0 + i * 1_000, 100 + i)]);
    }
    expect(told).toBe(1);
    await vi.advanceTimersByTimeAsync(hubRedrawMs - 200);
    expect(told).toBe(2);
    hub.streamDown();
    expect(told).toBe(3);
  });
});

describe("the dataset", () => {
  const DAY = 86_400_000;
  // Five trading days of minutes before the developing one.
  const history = (): Bar[] => {
    const out: Bar[] = [];
    for (let d = 5; d >= 1; d--) for (let m = 0; m < 30; m++) out.push(bar(T0 - d * DAY + m * MIN, 100 + m));
    return out;
  };

  it("a live batch rebuilds only the developing day and names its first changed minute", async () => {
    w.feed = "databento";
    w.shelf = "tick";
    w.stored = () => storedOf(history());
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    hub.pushTrades(KEY, 7, [trade(T0, 100)]);
    const first = hub.result("ES")!;
    expect(first.name).toBe("ES · Databento");
    const firstBar = { ...first.sessions.at(-1)!.bars.at(-1)! };
    hub.pushTrades(KEY, 7, [trade(T0 + 10_000, 99), trade(T0 + 2 * MIN, 103), trade(T0 + 3 * MIN, 104)]);
    const next = hub.result("ES")!;
    expect(next.changedFromMs).toBe(T0);
    // A bar handed out is never changed afterwards: the tail builders compare by it.
    expect(first.sessions.at(-1)!.bars.at(-1)).toEqual(firstBar);
    expect(next.sessions.at(-1)!.bars.at(-1 - 2)).toMatchObject({ time: T0, close: 99, low: 99 });
    expect(next.sessions.slice(0, -1)).toEqual(first.sessions.slice(0, -1));
    next.sessions.slice(0, -1).forEach((s, i) => expect(s).toBe(first.sessions[i]));
    // The same days as a split of everything from scratch.
    const all = [...history(), ...next.sessions.at(-1)!.bars];
    expect(next.sessions.map((s) => [s.key, s.bars])).toEqual(splitSessions(all, {}, 960).map((s) => [s.key, s.bars]));
    expect(hub.result("ES")).toBe(next);
  });

  it("older contracts come first, then the front bars from the start of the reign", async () => {
    const reign = T0 - 2 * DAY;
    w.stored = () =>
      storedOf([bar(reign + MIN)], { older: [bar(reign - DAY), bar(reign - DAY + MIN)], reignFromMs: reign });
    w.poll = () => ({ bars: [bar(reign - 3 * DAY), bar(T0, 105)], status: "live" });
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    const times = hub.result("ES")!.sessions.flatMap((s) => s.bars.map((b) => b.time));
    expect(times).toEqual([reign - DAY, reign - DAY + MIN, reign + MIN, T0]);
    expect(hub.result("ES")!.name).toBe("ES · IB");
  });

  it("is null while the entry holds no bars", async () => {
    const hub = makeHub();
    hub.subscribe("ES", () => undefined);
    await settle();
    expect(hub.result("ES")).toBeNull();
    expect(hub.result("NQ")).toBeNull();
  });
});
