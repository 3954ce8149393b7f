// One case of the Databento day benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <rows>
//
// Generates a trades CSV of <rows> trades as Databento's historical API sends it
// (csv encoding, pretty prices, nanosecond times) over one trading day of ES,
// then times parseDatabentoTrades and the one trade fold, as the fill uses it
// (tradesToVapRows) and bars only, as the grid's hubs use it. Prints one JSON line.

import { PerformanceObserver } from "node:perf_hooks";
import { getHeapStatistics } from "node:v8";
import { parseDatabentoTrades, tradesToVapRows } from "../../frontend/feeds/databento";
import { foldTrades } from "../../frontend/market/tradeFold";
import { mulberry32 } from "../../frontend/analytics";
import type { Bar } from "../../frontend/analytics";

const rows = Number(process.argv[2] ?? 1_500_000);
const TICK = 0.25;
const gc = (globalThis as { gc?: () => void }).gc ?? (() => undefined);

const HEADER =
  "ts_recv,ts_event,rtype,publisher_id,instrument_id,action,side,depth,price,size,flags,ts_in_delta,sequence,symbol\n";

/**
 * The CSV is written into a Buffer (outside the engine's heap) and turned into
 * one string at the end, so that the heap holds the text and nothing of its
 * making when the measurement starts.
 */
function makeCsv(n: number): string {
  const rand = mulberry32(20260313);
  const buf = Buffer.allocUnsafe(HEADER.length + n * 120);
  let at = buf.write(HEADER, 0, "latin1");
  // 2026-03-13 trading day: 18:00 New York on 03-12 (22:00 UTC) for 23 hours.
  const startNs = BigInt(Date.UTC(2026, 2, 12, 22)) * 1_000_000n;
  const spanNs = 23n * 3_600_000_000_000n;
  const stepNs = spanNs / BigInt(n);
  let ticks = Math.round(5700 / TICK);
  let t = startNs;
  for (let i = 0; i < n; i++) {
    t += stepNs;
    ticks += Math.round((rand() - 0.5) * 2.2);
    const side = rand() < 0.48 ? "B" : rand() < 0.96 ? "A" : "N";
    const size = 1 + Math.floor(rand() * rand() * 20);
    const ts = t.toString();
    const recv = (t + 12_345n).toString();
    at += buf.write(
      `${recv},${ts},0,1,4916,T,${side},0,${(ticks * TICK).toFixed(2)},${size},0,${18_000 + (i % 900)},${i + 1},ESH6\n`,
      at,
      "latin1",
    );
  }
  // The body reaches the page as a JSON string answer, so it lives on the heap;
  // a large Buffer's string would be held outside it and not be counted.
  return JSON.parse(JSON.stringify(buf.toString("latin1", 0, at))) as string;
}

function heap() {
  const s = getHeapStatistics();
  return { used: s.used_heap_size, total: s.total_heap_size };
}

const gcEntries: { start: number; ms: number }[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) gcEntries.push({ start: e.startTime, ms: e.duration });
}).observe({ entryTypes: ["gc"] });

let text = makeCsv(rows);
gc();
const textBytes = text.length;
const base = heap();
let peak = base.total;
const mark = () => {
  const h = heap();
  if (h.total > peak) peak = h.total;
  return h;
};

const cpu0 = process.cpuUsage();
const t0 = performance.now();
const trades = parseDatabentoTrades(text);
const t1 = performance.now();
mark();
const vap = tradesToVapRows(trades, TICK);
const t2 = performance.now();
mark();
const minutes = new Map<number, Bar>();
const touched = foldTrades(trades, { bars: minutes, rows: null, tickSize: TICK }).touched;
const t3 = performance.now();
const cpu = process.cpuUsage(cpu0);
const after = mark();

if (trades.length !== rows) throw new Error(`parsed ${trades.length} of ${rows} rows`);
let volume = 0;
for (const r of vap) volume += r.v;
let barVolume = 0;
for (const b of minutes.values()) barVolume += b.volume;
if (volume !== barVolume) throw new Error(`volume at price ${volume} differs from the bars' ${barVolume}`);

gc();
const live = heap().used;
// Collector entries arrive after the work; count those that began during it.
await new Promise((resolve) => setTimeout(resolve, 0));
const gcMs = gcEntries.filter((e) => e.start >= t0 && e.start <= t3).reduce((sum, e) => sum + e.ms, 0);
text = "";
const coldMs = t3 - t0;
console.log(
  JSON.stringify({
    rows,
    csvMb: textBytes / 1e6,
    parseMs: t1 - t0,
    vapMs: t2 - t1,
    barsMs: t3 - t2,
    coldMs,
    gcMs,
    cpuMs: (cpu.user + cpu.system) / 1000,
    rowsPerSec: rows / (coldMs / 1000),
    vapRows: vap.length,
    minutes: touched,
    baseHeapMb: base.used / 1e6,
    usedAfterMb: after.used / 1e6,
    peakHeapMb: peak / 1e6,
    liveMb: live / 1e6,
    heapRatio: peak / textBytes,
  }),
);
