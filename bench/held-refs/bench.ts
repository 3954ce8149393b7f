// One case of the held-references benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <days> <refs>
//
// <days> trading days of ES minutes (1,380 a day) and <refs> held references made
// across them, none of them repaired. The live stream then grows the developing
// minute and opens a new one every 30 updates; after each update the chart checks
// its held references against the bars (`HeldPruner.prune`, which reads only bars
// newer than each reference's last check). For comparison, the full scan
// (`pruneRepairedHeld`) of the same list over every bar. Prints one JSON line.

import { mulberry32 } from "../../frontend/analytics";
import {
  HeldPruner,
  pruneRepairedHeld,
  type HeldBar,
  type HeldReference,
} from "../../frontend/chart-window/prefs/levelSets";

const days = Number(process.argv[2] ?? 400);
const refCount = Number(process.argv[3] ?? 50);
const TICK = 0.25;
const MIN = 60_000;
const DAY_MINUTES = 1380;
const UPDATES = 3000;
const FULL_SCANS = 20;
const sides = ["high", "low", "vpoc", "lvn", "spDown", "spUp", "gapDown", "gapUp"];

const rand = mulberry32(20261216);

function makeBars(): HeldBar[] {
  const bars: HeldBar[] = [];
  let price = 4500;
  const start = Date.UTC(2025, 6, 1, 22);
  for (let d = 0; d < days; d++) {
    for (let i = 0; i < DAY_MINUTES; i++) {
      const open = price;
      // A walk pulled back to 4500 so the history stays in a band the references sit outside of.
      price += Math.round((rand() - 0.5) * 8 + (4500 - price) * 0.01) * TICK;
      bars.push({
        ts: start + d * 86_400_000 + i * MIN,
        high: Math.max(open, price) + Math.floor(rand() * 3) * TICK,
        low: Math.min(open, price) - Math.floor(rand() * 3) * TICK,
      });
    }
  }
  return bars;
}

function makeHeld(bars: HeldBar[]): HeldReference[] {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    hi = Math.max(hi, b.high);
    lo = Math.min(lo, b.low);
  }
  const held: HeldReference[] = [];
  for (let i = 0; i < refCount; i++) {
    const side = sides[i % sides.length];
    const origin = bars[Math.floor((i / refCount) * (bars.length - 1))].ts;
    // Out of reach of every bar, and of the live minute: above for the sides repaired from below, and so on.
    const up = side === "high" || side === "spDown" || side === "gapDown" || side === "vpoc";
    const anchor = up ? hi + 50 + i : lo - 50 - i;
    held.push({ key: `${side}|s|${i}`, side, anchor, letter: TICK, originTs: origin, label: `held ${i}` });
  }
  return held;
}

function percentile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const bars = makeBars();
const held = makeHeld(bars);
const pruner = new HeldPruner();

const t0 = performance.now();
const first = pruner.prune(held, bars);
const firstMs = performance.now() - t0;
if (first !== held) throw new Error("a held reference was repaired by the history");

let last = bars[bars.length - 1];
let price = 4500;
const times: number[] = [];
for (let u = 0; u < UPDATES; u++) {
  price += Math.round((rand() - 0.5) * 4) * TICK;
  if (u % 30 === 0) {
    last = { ts: last.ts + MIN, high: price, low: price };
    bars.push(last);
  } else {
    last = { ts: last.ts, high: Math.max(last.high, price), low: Math.min(last.low, price) };
    bars[bars.length - 1] = last;
  }
  const s = performance.now();
  const kept = pruner.prune(held, bars);
  times.push(performance.now() - s);
  if (kept !== held) throw new Error("a live bar repaired a held reference");
}
times.sort((a, b) => a - b);

const full: number[] = [];
for (let i = 0; i < FULL_SCANS; i++) {
  const s = performance.now();
  pruneRepairedHeld(held, bars);
  full.push(performance.now() - s);
}
full.sort((a, b) => a - b);

console.log(
  JSON.stringify({
    days,
    refs: refCount,
    bars: bars.length,
    coldMs: firstMs,
    firstMs,
    p50Ms: percentile(times, 0.5),
    p99Ms: percentile(times, 0.99),
    maxMs: times[times.length - 1],
    fullScanMs: percentile(full, 0.5),
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  }),
);
