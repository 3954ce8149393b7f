// One case of the live tape benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <days> <tradesPerBatch>
//
// A live stream <days> trading days long (23 hours of ES minutes each, the last day
// developing) takes batches of trades as the tick feeds deliver them every 250 ms:
// each batch is folded into the tape and the live spine (`applyTradeBatch`), as a
// chart window does. Then the IB path: one pushed bar at a time into the IB live
// module over the same history (`ingestIbBarsRef`). Prints one JSON line.

import { PerformanceObserver } from "node:perf_hooks";
import { mulberry32 } from "../../frontend/analytics";
import type { Bar, Trade } from "../../frontend/analytics";
import { createIbLive, type IbLiveDeps, type IbLiveProps } from "../../frontend/chart-window/ib-live";
import { buildLiveSpine, type LiveSpineInput } from "../../frontend/feeds/live-spine";
import { addTradesToTape, applyTradeBatch, createTradeTape } from "../../frontend/feeds/trade-tape";

const days = Number(process.argv[2] ?? 5);
const perBatch = Number(process.argv[3] ?? 500);
const TICK = 0.25;
const MIN = 60_000;
const DAY_MINUTES = 1380; // 18:00 to 17:00 exchange time
const LAST_DAY_MINUTES = 1200; // the developing day has reached 14:00
const BATCHES = 2400; // ten minutes of trading at one batch every 250 ms
const PUSHES = 2000;
const BUILDS = 30;

const rand = mulberry32(20260619);

/** The history: weekday trading days ending Friday 2026-06-19, each 18:00 (EDT, 22:00 UTC) the evening before. */
function makeHistory(): { bars: Bar[]; next: number; price: number } {
  const bars: Bar[] = [];
  let price = 5400;
  let dayStart = Date.UTC(2026, 5, 18, 22) - (days - 1) * 86_400_000;
  for (let d = 0; d < days; d++) {
    const n = d === days - 1 ? LAST_DAY_MINUTES : DAY_MINUTES;
    for (let i = 0; i < n; i++) {
      const open = price;
      price += Math.round((rand() - 0.5) * 8) * TICK;
      const hi = Math.max(open, price) + Math.floor(rand() * 3) * TICK;
      const lo = Math.min(open, price) - Math.floor(rand() * 3) * TICK;
      bars.push({
        time: dayStart + i * MIN,
        open,
        high: hi,
        low: lo,
        close: price,
        volume: 100 + Math.floor(rand() * 900),
      });
    }
    if (d < days - 1) dayStart += 86_400_000;
  }
  return { bars, next: dayStart + LAST_DAY_MINUTES * MIN, price };
}

function makeBatches(from: number, price: number): Trade[][] {
  const out: Trade[][] = [];
  let p = price;
  for (let b = 0; b < BATCHES; b++) {
    const batch: Trade[] = [];
    for (let i = 0; i < perBatch; i++) {
      if (rand() < 0.1) p += (rand() < 0.5 ? -1 : 1) * TICK;
      const r = rand();
      batch.push({
        tMs: from + b * 250 + (i * 250) / perBatch,
        price: p,
        size: 1 + Math.floor(r * r * 10),
        s: r < 0.48 ? 1 : r < 0.96 ? -1 : 0,
      });
    }
    out.push(batch);
  }
  return out;
}

function percentile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const gcStarts: number[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) gcStarts.push(e.startTime);
}).observe({ entryTypes: ["gc"] });
const gc = (globalThis as { gc?: () => void }).gc ?? (() => undefined);

const history = makeHistory();
const batches = makeBatches(history.next, history.price);
const liveOf = () => new Map(history.bars.map((b) => [b.time, b] as [number, Bar]));
const inputOf = (live: Map<number, Bar>): LiveSpineInput => ({
  live,
  depthBars: null,
  reignStartMs: 0,
  boundaryMinEt: 960,
});

// --- Trade batches into the tape and the spine -----------------------------
const newStream = () => {
  const live = liveOf();
  const spine = buildLiveSpine(inputOf(live));
  return { tape: createTradeTape(TICK), live, spine, first: spine.sessions };
};
type Stream = ReturnType<typeof newStream>;
const runBatch = (st: Stream, b: number): number => {
  const t0 = performance.now();
  const r = applyTradeBatch(st.tape, st.live, st.spine, 960, batches[b]);
  const t1 = performance.now();
  if (r !== null) st.spine = r.spine;
  return t1 - t0;
};

/** Three identical streams take each batch in turn: the least of the three times is the code's own cost. */
function runStreams() {
  const streams = [newStream(), newStream(), newStream()];
  const own: number[] = [];
  const least: number[] = [];
  const spans: [number, number][] = [];
  for (let b = 0; b < BATCHES; b++) {
    const t0 = performance.now();
    const ms = runBatch(streams[0], b);
    spans.push([t0, performance.now()]);
    own.push(ms);
    least.push(Math.min(ms, runBatch(streams[1], b), runBatch(streams[2], b)));
  }
  return { streams, own, least, spans };
}

// The stream of a chart runs for hours: a first round of streams takes every batch
// while the compiler settles (its first batch is the cold figure), then the
// measured round.
const warmRound = runStreams();
const firstBatchMs = warmRound.own[0];
gc();
const measured = runStreams();
const live = measured.streams[0].live;
const spine = measured.streams[0].spine;
const firstSessions = measured.streams[0].first;
const gcBatches = measured.spans.filter(([a, z]) => gcStarts.some((g) => g >= a && g <= z)).length;
const sortedBatch = [...measured.own].sort((a, b) => a - b);
const leastMs = [...measured.least].sort((a, b) => a - b);
// Batches of the developing day must leave every earlier session object alone.
for (let i = 0; i < firstSessions.length - 1; i++) {
  if (spine.sessions[i] !== firstSessions[i]) throw new Error(`session ${i} was rebuilt by a batch of the last day`);
}

// --- A full build of the same bars -----------------------------------------
const buildMs: number[] = [];
for (let i = 0; i < BUILDS; i++) {
  const t0 = performance.now();
  buildLiveSpine(inputOf(live));
  buildMs.push(performance.now() - t0);
}
buildMs.sort((a, b) => a - b);
const fullBuildMs = percentile(buildMs, 0.5);

// --- Folding alone -----------------------------------------------------------
const foldTape = createTradeTape(TICK);
gc();
const f0 = performance.now();
for (const batch of batches) addTradesToTape(foldTape, batch);
const foldMs = performance.now() - f0;
const trades = BATCHES * perBatch;

// --- One pushed bar at a time through the IB live module -------------------
const noop = () => undefined;
const deps = {
  now: () => Date.now(),
  setTimeout: noop,
  clearTimeout: noop,
  setInterval: noop,
  clearInterval: noop,
  isDesktop: () => false,
} as unknown as IbLiveDeps;
const props: IbLiveProps = {
  ibContract: "ESU6",
  setIbContract: noop,
  setDataset: noop,
  setSelIndex: noop,
  setView: noop,
  setLiveTick: noop,
  prevSweepCloseRef: { current: history.price },
  bracketFiredRef: { current: new Set() },
  bracketBaselineRef: { current: false },
  cacheStoreRef: { current: null },
  cacheContractRef: { current: null },
  cachePendingRef: { current: new Map() },
  cacheSummariesRef: { current: new Map() },
  continuousDepthRef: { current: null },
  setCacheHealthInfo: noop,
  loadContinuousDepth: noop,
  flushCache: noop,
  sweepIngestedSpan: noop,
  onRollNotice: noop,
};

/** Pushes bars into a new IB live module over the history; answers each push's time. */
function pushBars(): number[] {
  const ibLive = createIbLive(deps, () => props);
  for (const b of history.bars) ibLive.ibBarsRef.current.set(b.time, b);
  ibLive.ibRebuildRef.current();
  let last = history.bars[history.bars.length - 1];
  const out: number[] = [];
  for (let i = 0; i < PUSHES; i++) {
    // Updates of the developing minute, and a new minute every 30 pushes.
    const time = i % 30 === 29 ? last.time + MIN : last.time;
    const close = last.close + (rand() < 0.5 ? -TICK : TICK);
    const bar: Bar =
      time === last.time
        ? { ...last, close, high: Math.max(last.high, close), low: Math.min(last.low, close), volume: last.volume + 3 }
        : { time, open: close, high: close, low: close, close, volume: 3 };
    last = bar;
    const t0 = performance.now();
    const changed = ibLive.ingestIbBarsRef.current([bar]);
    out.push(performance.now() - t0);
    if (!changed) throw new Error("a pushed bar changed nothing");
  }
  return out;
}
const firstPushMs = pushBars()[0];
gc();
const pushMs = pushBars().sort((a, b) => a - b);

const batchP99 = percentile(sortedBatch, 0.99);
console.log(
  JSON.stringify({
    days,
    bars: history.bars.length,
    perBatch,
    batches: sortedBatch.length,
    coldMs: percentile(leastMs, 0.99), // the harness keeps the run with the least of this
    batchP50Ms: percentile(sortedBatch, 0.5),
    batchP99Ms: batchP99,
    batchMaxMs: sortedBatch[sortedBatch.length - 1],
    firstBatchMs,
    firstPushMs,
    leastP99Ms: percentile(leastMs, 0.99),
    leastOverBuild: percentile(leastMs, 0.99) / fullBuildMs,
    gcBatches,
    fullBuildMs,
    batchOverBuild: batchP99 / fullBuildMs,
    foldTradesPerSec: trades / (foldMs / 1000),
    pushP50Ms: percentile(pushMs, 0.5),
    pushP99Ms: percentile(pushMs, 0.99),
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  }),
);
