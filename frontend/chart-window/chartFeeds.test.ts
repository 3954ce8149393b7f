// @vitest-environment node
import type Database from "better-sqlite3";
import { afterEach, describe, expect, it } from "vitest";
import type { Bar, Trade } from "../analytics/types";
import type { ChartDataset } from "../chart/chartDefaults";
import type { TickFeed, TradeBatch } from "../feeds/live-intake";
import { storeKeyOf, tradingDayStartMs } from "../market/contracts";
import { HistoryCache, tickStoreTf, type SqlPort } from "../store/historyCache";
import { migrated, sqlitePort } from "../store/testing/sqliteTestDb";
import { createChartFeeds, type ChartFeedsDeps, type ChartFeedsProps } from "./chartFeeds";

// Tuesday 10 March 2026, 11:00 in New York: ES trades as ESH6.
const NOW = Date.UTC(2026, 2, 10, 15, 0);
const MIN = 60_000;
const ES_KEY = storeKeyOf("ES", "202603");

type Answer = (args: Record<string, unknown>) => unknown;

interface Harness {
  feeds: ReturnType<typeof createChartFeeds>;
  calls: { cmd: string; args: Record<string, unknown> }[];
  toasts: string[];
  datasets: ChartDataset[];
  foreign: { batch: TradeBatch; feed: TickFeed }[];
  logins: string[];
  swept: [number, number, number][];
  emit(batch: TradeBatch, feed?: TickFeed): void;
  clock: { now: number };
  db: Database.Database;
  cache: HistoryCache;
}

const opened: Database.Database[] = [];
afterEach(() => {
  for (const db of opened.splice(0)) db.close();
});

interface HarnessOptions {
  key?: string | (() => string);
  port?: (p: SqlPort) => SqlPort;
  databento?: ChartFeedsDeps["callDatabento"];
}

function harness(answers: Record<string, Answer>, o: HarnessOptions = {}): Harness {
  const db = migrated();
  opened.push(db);
  const real = sqlitePort(db);
  const cache = new HistoryCache(o.port ? o.port(real) : real);
  const clock = { now: NOW };
  const calls: Harness["calls"] = [];
  const intervals = new Map<number, () => void>();
  let nextTimer = 1;
  let onTrades: ((b: TradeBatch, f: TickFeed) => void) | null = null;
  const deps: ChartFeedsDeps = {
    now: () => clock.now,
    // Waits pass at once on the fake clock.
    setTimeout: (fn, ms) => {
      clock.now += ms;
      queueMicrotask(fn);
      return nextTimer++;
    },
    clearTimeout: () => undefined,
    setInterval: (fn) => {
      intervals.set(nextTimer, fn);
      return nextTimer++;
    },
    clearInterval: (h) => void intervals.delete(h as number),
    invoke: (async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const a = answers[cmd];
      if (a === undefined) throw new Error(`Command ${cmd} not found`);
      return a(args);
    }) as ChartFeedsDeps["invoke"],
    isDesktop: () => true,
    openHistoryCache: async () => cache,
    journalMode: () => "delete",
    readDatabentoKey: async () => (typeof o.key === "function" ? o.key() : (o.key ?? "")),
    callDatabento:
      o.databento ??
      (async () => {
        throw new Error("offline");
      }),
    intake: {
      onTrades: (h) => {
        onTrades = h;
        return () => {
          onTrades = null;
        };
      },
    },
    log: { warn: () => undefined },
    supportAddress: "help@example.test",
    databentoSiteUrl: "https://databento.example.test",
  };
  const toasts: string[] = [];
  const datasets: ChartDataset[] = [];
  const foreign: Harness["foreign"] = [];
  const logins: string[] = [];
  const swept: Harness["swept"] = [];
  const state = { feed: "databento" as ChartFeedsProps["feed"] };
  const prevSweepCloseRef = { current: null as number | null };
  const feeds = createChartFeeds(deps, () => ({
    owner: "main/main",
    feed: state.feed,
    setFeed: (f) => {
      state.feed = f;
    },
    ibContract: "ES",
    setIbContract: () => undefined,
    setDataset: (d) => void datasets.push(d),
    setVap: () => undefined,
    selectLast: () => undefined,
    toast: (m) => void toasts.push(m),
    ibLive: () => false,
    ibArmed: () => false,
    connectIB: () => undefined,
    disconnectIB: () => undefined,
    sweepIngestedSpan: (lo, hi, close) => void swept.push([lo, hi, close]),
    prevSweepCloseRef,
    onForeignBatch: (batch, feed) => void foreign.push({ batch, feed }),
    onRithmicLogin: (reason) => void logins.push(reason),
  }));
  feeds.start();
  return {
    feeds,
    calls,
    toasts,
    datasets,
    foreign,
    logins,
    swept,
    emit: (batch, feed = "databento") => onTrades?.(batch, feed),
    clock,
    db,
    cache,
  };
}

/** Yesterday's stored minutes of ESH6, so that the Databento start has days to show. */
async function storeYesterday(cache: HistoryCache): Promise<void> {
  const start = tradingDayStartMs("2026-03-09");
  const bars: Bar[] = [0, 1, 2].map((i) => ({
    time: start + (17 * 60 + 30 + i) * MIN,
    open: 6800,
    high: 6801,
    low: 6799,
    close: 6800.25,
    volume: 10,
  }));
  await cache.upsertBars(ES_KEY, tickStoreTf, bars);
  await cache.upsertDaySummaries([
    {
      contract: ES_KEY,
      tf: tickStoreTf,
      day: "2026-03-09",
      barCount: bars.length,
      volume: 30,
      firstT: bars[0].time,
      lastT: bars[2].time,
      complete: true,
    },
  ]);
}

const trade = (tMs: number, price: number, s = 0): Trade => ({ tMs, price, size: 1, s });
const lastClose = (d: ChartDataset | undefined) => {
  const s = d?.sessions[d.sessions.length - 1];
  return s?.bars[s.bars.length - 1]?.close;
};

async function startDatabento(h: Harness): Promise<{ generation: number; storeKey: string }> {
  await h.feeds.switchTicker("ES");
  const start = h.calls.find((c) => c.cmd === "db_live_start");
  if (start === undefined) throw new Error(`no live start: ${h.feeds.getView().statusLine}`);
  return { generation: start.args.generation as number, storeKey: start.args.storeKey as string };
}

const dbAnswers = (): Record<string, Answer> => ({
  db_live_status: () => ({ running: true, connected: true, subs: [] }),
  db_live_start: () => ({ running: true }),
  db_live_release: () => 1,
  rth_live_release: () => 0,
});

describe("the chart's intake of trade batches", () => {
  it("takes its own generation, counts older ones, hands other keys on and closes on release", async () => {
    const h = harness(dbAnswers(), { key: "db-key" });
    await storeYesterday(h.cache);
    const { generation, storeKey } = await startDatabento(h);
    expect(storeKey).toBe(ES_KEY);
    expect(h.calls.find((c) => c.cmd === "db_live_start")?.args.owner).toBe("main/main");
    const at = NOW - 5 * MIN;

    h.emit({ storeKey, generation, trades: [trade(at, 6812.5)] });
    expect(lastClose(h.datasets.at(-1))).toBe(6812.5);
    expect(h.feeds.getView().hasSide).toBe(false);

    // A batch of the stream before this one is refused and counted.
    const shown = h.datasets.length;
    h.emit({ storeKey, generation: generation - 1, trades: [trade(at + 1, 6790), trade(at + 2, 6791)] });
    expect(h.datasets.length).toBe(shown);
    const gate = h.feeds.liveState().gate;
    expect([gate.droppedBatches, gate.droppedTrades]).toEqual([1, 2]);

    // Another store key belongs to the window's other entries.
    const other = { storeKey: storeKeyOf("NQ", "202603"), generation, trades: [trade(at, 24000)] };
    h.emit(other, "databento");
    expect(h.foreign).toEqual([{ batch: other, feed: "databento" }]);
    expect(h.datasets.length).toBe(shown);

    // A trade with its aggressor side turns the side split on.
    h.emit({ storeKey, generation, trades: [trade(at + 60_000, 6813, 1)] });
    expect(h.feeds.getView().hasSide).toBe(true);

    // After the release the gate is closed: the same generation changes nothing.
    await h.feeds.releaseLiveFeed();
    expect(h.calls.filter((c) => c.cmd === "db_live_release").map((c) => c.args.owner)).toEqual(["main/main"]);
    const after = h.datasets.length;
    h.emit({ storeKey, generation, trades: [trade(at + 120_000, 6900)] });
    expect(h.datasets.length).toBe(after);
  });

  it("writes the live minutes every flush, and keeps them waiting while the store refuses", async () => {
    let refuse = false;
    const h = harness(dbAnswers(), {
      key: "db-key",
      port: (p) => ({
        ...p,
        execute: (q, v) => (refuse && /INSERT/i.test(q) ? Promise.reject(new Error("disk full")) : p.execute(q, v)),
      }),
    });
    await storeYesterday(h.cache);
    const { generation, storeKey } = await startDatabento(h);
    const minute = Math.floor((NOW - 10 * MIN) / MIN) * MIN;

    refuse = true;
    // The second minute still develops: its bar is written, its rows wait for it to end.
    h.emit({
      storeKey,
      generation,
      trades: [trade(minute + 1000, 6810), trade(minute + 2000, 6811), trade(minute + MIN + 1000, 6812)],
    });
    await h.feeds.flushLiveTape();
    expect(h.feeds.getView().unsavedMinutes).toBe(2);
    expect(await h.cache.getBars(ES_KEY, tickStoreTf, minute, minute)).toEqual([]);

    refuse = false;
    await h.feeds.flushLiveTape();
    expect(h.feeds.getView().unsavedMinutes).toBe(0);
    const [bar] = await h.cache.getBars(ES_KEY, tickStoreTf, minute, minute);
    expect([bar?.open, bar?.close, bar?.volume]).toEqual([6810, 6811, 2]);
    expect((await h.cache.getVap(ES_KEY, minute, minute)).map((r) => r.v)).toEqual([1, 1]);
    expect((await h.cache.getBars(ES_KEY, tickStoreTf, minute + MIN, minute + MIN)).length).toBe(1);
    expect(await h.cache.getVap(ES_KEY, minute + MIN, minute + MIN)).toEqual([]);
  });

  it("without a key shows the stored days and says how to go live", async () => {
    const h = harness(dbAnswers());
    await storeYesterday(h.cache);
    await h.feeds.switchTicker("ES");
    expect(h.calls.some((c) => c.cmd === "db_live_start")).toBe(false);
    expect(h.feeds.getView().statusLine).toBe(
      "Connected to stored days. Add your Databento key in Connections to go live.",
    );
    expect(lastClose(h.datasets.at(-1))).toBe(6800.25);
  });
});

/** A Rithmic session: subscribed at once, today's earlier trades from the history plant. */
function rithmicAnswers(o: { system: string; history?: Trade[]; start?: Answer }): Record<string, Answer> {
  let storeKey = "";
  return {
    rth_live_status: () => ({
      running: true,
      connected: true,
      loggedIn: true,
      systemName: o.system,
      subs: storeKey === "" ? [] : [{ symbol: "ESH6", storeKey, subscribed: true }],
    }),
    rth_live_start:
      o.start ??
      ((args) => {
        storeKey = args.storeKey as string;
        return { running: true, systemName: o.system, loginSaved: true };
      }),
    rth_load_ticks: (args) =>
      (o.history ?? []).filter((t) => t.tMs >= (args.startMs as number) && t.tMs < (args.endMs as number)),
    rth_live_release: () => 1,
    db_live_release: () => 0,
  };
}

describe("the Rithmic stream", () => {
  it("holds live trades back until today's earlier ones are in, then takes each trade once", async () => {
    const early = NOW - 60 * MIN;
    let h: Harness | null = null;
    let liveBatch: TradeBatch | null = null;
    const answers = rithmicAnswers({ system: "Rithmic 01", history: [trade(early, 6805), trade(NOW - 2, 6806)] });
    const load = answers.rth_load_ticks;
    // While the history plant answers, live trades arrive: from the subscription on
    // (NOW), plus one that the history already holds (NOW - 2).
    answers.rth_load_ticks = (args) => {
      if (liveBatch === null && h !== null) {
        const start = h.calls.find((c) => c.cmd === "rth_live_start");
        liveBatch = {
          storeKey: start?.args.storeKey as string,
          generation: start?.args.generation as number,
          trades: [trade(NOW - 2, 6806), trade(NOW + 500, 6807)],
        };
        h.emit(liveBatch, "rithmic");
      }
      return load(args);
    };
    h = harness(answers);
    h.clock.now = NOW;
    await h.feeds.switchFeed("rithmic");
    expect(h.feeds.getView().liveFeed).toBe("rithmic");
    // 6805, 6806 from the history plant and 6807 from the buffer: 6806 only once.
    expect(h.feeds.liveState().tape?.trades).toBe(3);
    expect(lastClose(h.datasets.at(-1))).toBe(6807);
  });

  it("from a practice system writes nothing to the cache", async () => {
    const h = harness(rithmicAnswers({ system: "Rithmic Paper Trading", history: [trade(NOW - 30 * MIN, 6801)] }));
    await h.feeds.switchFeed("rithmic");
    await h.feeds.flushLiveTape(true);
    expect(await h.cache.countBars(ES_KEY, tickStoreTf)).toBe(0);
    expect(await h.cache.countVap(ES_KEY)).toBe(0);
    expect(h.feeds.getView().fillStatus?.text).toBe("Rithmic Test is a test tape; nothing is stored from it.");
  });

  it("opens the login block when no login is saved, and passes a typed login on", async () => {
    const starts: Record<string, unknown>[] = [];
    const h = harness(
      rithmicAnswers({
        system: "Rithmic 01",
        start: (args) => {
          starts.push(args);
          if (args.password === undefined)
            throw new Error("No saved Rithmic login on this computer. Enter your password.");
          return { running: true, systemName: "Rithmic 01", loginSaved: false };
        },
      }),
    );
    await h.feeds.switchFeed("rithmic");
    expect(h.logins).toEqual(["No saved Rithmic login on this computer. Enter your password."]);
    const login = {
      user: "trader",
      password: "pw-1",
      systemName: "Rithmic 01",
      url: "wss://r.example.test:443",
      remember: true,
    };
    await h.feeds.switchFeed("rithmic", login);
    expect(starts[1]).toMatchObject({ user: "trader", password: "pw-1", systemName: "Rithmic 01", remember: true });
    expect(h.feeds.getView().loginSaveFailed).toBe(true);
  });
});

describe("the tick fill", () => {
  it("stopped for a missing key lets go of its lock, so the next fill runs", async () => {
    let key = "db-key";
    const asked: string[] = [];
    const h = harness(dbAnswers(), {
      key: () => key,
      databento: async (_method, path, params) => {
        asked.push(path);
        if (path === "metadata.get_dataset_range")
          return JSON.stringify({
            schema: { trades: { end: "2026-03-10T14:00:00Z" }, "ohlcv-1m": { end: "2026-03-10T14:00:00Z" } },
          });
        if (path === "metadata.get_cost") return "0.25";
        return String(params.schema).startsWith("ohlcv")
          ? "ts_event,open,high,low,close,volume\n"
          : "ts_event,price,size,side\n";
      },
    });
    h.feeds.setDatabentoTicker("ES");
    h.feeds.setDatabentoDays("2");
    await h.feeds.checkTickFillCost();
    expect(h.feeds.getView().tickFillPlan?.days).toBe(2);

    key = "";
    await h.feeds.runTickFill();
    expect(h.feeds.getView().fillStatus?.text).toBe(
      "Enter your Databento key in Connections first (https://databento.example.test, API keys).",
    );
    expect(h.feeds.getView().tickWorkRunning).toBe(false);

    key = "db-key";
    await h.feeds.runTickFill();
    expect(asked).toContain("timeseries.get_range");
    expect(h.feeds.getView().fillStatus?.text).toMatch(/^Tick fill complete: /);
    expect(h.feeds.getView().tickWorkRunning).toBe(false);
  });
});
