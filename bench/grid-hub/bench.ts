// One case of the grid hub benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <days> <entries> <tradesPerBatch>
//
// A feed hub of a trade feed holds <entries> symbols, each with <days> full trading
// days of stored minutes (1,380 a day) and the developing day (filled to 14:00).
// Every 250 ms each entry gets one trade batch; the cost measured is what a batch
// costs the window: the hub's fold (`pushTrades`) and the cell's `result` right
// after it. Prints one JSON line.

import { mulberry32 } from "../../frontend/analytics";
import { splitSessions } from "../../frontend/analytics/sessions";
import type { Bar, Trade } from "../../frontend/analytics/types";
import { createFeedHub, type HubDataset, type StoredBars } from "../../frontend/grid/feeds/feedHub";
import { percentile, tradeBatches, watchCollector } from "../lib/measure";

const days = Number(process.argv[2] ?? 90);
const entries = Number(process.argv[3] ?? 16);
const perBatch = Number(process.argv[4] ?? 50);
const TICK = 0.25;
const MIN = 60_000;
const DAY_MINUTES = 1380; // 18:00 to 17:00 exchange time
const LAST_DAY_MINUTES = 1200; // the developing day has reached 14:00
const BATCHES = 1200; // five minutes of trading at one batch every 250 ms
const GEN = 7;

const rand = mulberry32(20260616);

/** Weekday trading days ending Tuesday 2026-06-16, each from 18:00 (EDT, 22:00 UTC) the evening before. */
function dayStarts(): number[] {
  const out: number[] = [];
  let d = Date.UTC(2026, 5, 15, 22);
  while (out.length < days + 1) {
    const weekday = new Date(d + 86_400_000).getUTCDay(); // the day the evening belongs to
    if (weekday !== 0 && weekday !== 6) out.unshift(d);
    d -= 86_400_000;
  }
  return out;
}

const starts = dayStarts();

function makeHistory(base: number): { bars: Bar[]; next: number; price: number } {
  const bars: Bar[] = [];
  let price = base;
  starts.forEach((start, i) => {
    const n = i === starts.length - 1 ? LAST_DAY_MINUTES : DAY_MINUTES;
    for (let m = 0; m < n; m++) {
      const open = price;
      price += Math.round((rand() - 0.5) * 8) * TICK;
      bars.push({
        time: start + m * MIN,
        open,
        high: Math.max(open, price) + Math.floor(rand() * 3) * TICK,
        low: Math.min(open, price) - Math.floor(rand() * 3) * TICK,
        close: price,
        volume: 100 + Math.floor(rand() * 900),
      });
    }
  });
  return { bars, next: starts[starts.length - 1] + LAST_DAY_MINUTES * MIN, price };
}

function makeBatches(from: number, price: number): Trade[][] {
  return tradeBatches({ rand, from, price, tick: TICK, batches: BATCHES, perBatch, side: (r) => (r < 0.5 ? 1 : -1) });
}

const collector = watchCollector();
const gc = collector.gc;

const symbols = Array.from({ length: entries }, (_, i) => `S${i}`);
const keyOf = (symbol: string) => `${symbol}:202609`;
const setup0 = performance.now();
const histories = symbols.map((_, i) => makeHistory(1000 + 100 * i));
const batches = histories.map((h) => makeBatches(h.next, h.price));
const noop = () => undefined;

/** A hub of a trade feed with every entry subscribed, its stored minutes read and its stream wanted. */
async function newHub() {
  const hub = createFeedHub(
    {
      linkReady: () => true,
      feed: () => "databento",
      resolveKey: keyOf,
      stored: async (symbol): Promise<StoredBars> => ({
        older: [],
        front: histories[symbols.indexOf(symbol)].bars,
        reignFromMs: null,
        storeOn: true,
        shelf: "tick",
      }),
      liveShelf: () => "tick",
      subscribeStream: async (symbol) => ({ created: true, generation: GEN, storeKey: keyOf(symbol) }),
      pollMs: 5_000,
    },
    { now: () => performance.now(), setTimeout: noop, clearTimeout: noop, setInterval: noop, clearInterval: noop },
  );
  const offs = symbols.map((s) => hub.subscribe(s, noop));
  for (let i = 0; i < 20; i++) await Promise.resolve();
  const first = symbols.map((s) => hub.result(s)!);
  return { hub, first, close: () => offs.forEach((off) => off()) };
}

type Hub = Awaited<ReturnType<typeof newHub>>["hub"];

/** One batch of one entry: fold and result; answers its time. */
function runBatch(hub: Hub, e: number, b: number): number {
  const symbol = symbols[e];
  const t0 = performance.now();
  hub.pushTrades(keyOf(symbol), GEN, batches[e][b]);
  const dataset = hub.result(symbol);
  const t1 = performance.now();
  if (dataset === null) throw new Error("no dataset");
  return t1 - t0;
}

/**
 * Every batch of every entry. Three identical hubs take each batch in turn; the
 * first one's time is the wall time, the least of the three the code's own cost
 * without the neighbours' and the collector's pauses.
 */
function runRound(hubs: Hub[]) {
  const own: number[] = [];
  const least: number[] = [];
  const spans: [number, number][] = [];
  for (let b = 0; b < BATCHES; b++) {
    for (let e = 0; e < entries; e++) {
      const t0 = performance.now();
      const ms = runBatch(hubs[0], e, b);
      spans.push([t0, performance.now()]);
      own.push(ms);
      let min = ms;
      for (let h = 1; h < hubs.length; h++) min = Math.min(min, runBatch(hubs[h], e, b));
      least.push(min);
    }
  }
  return { own, least, spans };
}

/** Batches of the developing day leave every earlier session object as it was and name their first minute. */
function check(first: HubDataset[], hub: Hub): void {
  symbols.forEach((s, e) => {
    const now = hub.result(s)!;
    const was = first[e];
    if (now.sessions.length !== was.sessions.length) throw new Error("the number of days changed");
    for (let i = 0; i < was.sessions.length - 1; i++) {
      if (now.sessions[i] !== was.sessions[i])
        throw new Error(`day ${i} of ${s} was rebuilt by a batch of the last day`);
    }
    const lastBatch = batches[e][BATCHES - 1];
    const firstMinute = Math.floor(lastBatch[0].tMs / MIN) * MIN;
    if (now.changedFromMs !== firstMinute) throw new Error(`changedFromMs ${now.changedFromMs} is not ${firstMinute}`);
  });
}

const setupMs = performance.now() - setup0;
// The stream of a grid runs for hours: a first round takes every batch while the
// compiler settles (its first batch is the cold figure), then the measured round.
const warm = await newHub();
const firstBatchMs = runRound([warm.hub]).own[0];
warm.close();
gc();
const measured = [await newHub(), await newHub(), await newHub()];
const round = runRound(measured.map((m) => m.hub));
measured.forEach((m) => check(m.first, m.hub));
// The collector's entries arrive through the event loop.
await new Promise((resolve) => setTimeout(resolve, 0));
const gcBatches = collector.pausedIn(round.spans);
const sorted = [...round.own].sort((a, b) => a - b);
const least = [...round.least].sort((a, b) => a - b);

// A full rebuild of one entry's dataset for comparison.
const full: number[] = [];
const one = measured[0].hub.result(symbols[0])!.sessions.flatMap((s) => s.bars);
for (let i = 0; i < 10; i++) {
  const copy = one.map((b) => ({ ...b }));
  const t0 = performance.now();
  splitSessions(copy, {}, 960);
  full.push(performance.now() - t0);
}
full.sort((a, b) => a - b);

const p99 = percentile(sorted, 0.99);
console.log(
  JSON.stringify({
    days,
    entries,
    minutes: histories[0].bars.length,
    perBatch,
    batches: sorted.length,
    coldMs: percentile(least, 0.99), // the harness keeps the run with the least of this
    setupMs,
    firstBatchMs,
    p50Ms: percentile(sorted, 0.5),
    p99Ms: p99,
    maxMs: sorted[sorted.length - 1],
    leastP50Ms: percentile(least, 0.5),
    leastP99Ms: percentile(least, 0.99),
    gcBatches,
    splitMs: percentile(full, 0.5),
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  }),
);
