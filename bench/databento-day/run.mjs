#!/usr/bin/env node
// Databento day benchmark: a generated trades CSV parsed by parseDatabentoTrades
// and folded by the one trade fold (tradesToVapRows, and bars only).
//
//   node bench/databento-day/run.mjs            1.5 M and 150 k rows
//   node bench/databento-day/run.mjs 3000000    one case
//   BENCH_REPEAT=5 node bench/databento-day/run.mjs
//
// Targets (reported, never asserted): at least 1 M rows/s for parse and both
// folds together, and a peak heap of at most 3 times the CSV text.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const targetRowsPerSec = 1e6;
const targetHeapRatio = 3;

const args = process.argv.slice(2);
const cases = (args.length >= 1 ? [args[0]] : ["1500000"]).map((rows) => [rows]);

const columns = [
  ["rows", (r) => r.rows],
  ["CSV MB", (r) => r.csvMb.toFixed(0)],
  ["parse ms", (r) => r.parseMs.toFixed(0)],
  ["vap ms", (r) => r.vapMs.toFixed(0)],
  ["bars ms", (r) => r.barsMs.toFixed(0)],
  ["total ms", (r) => r.coldMs.toFixed(0)],
  ["of it gc ms", (r) => r.gcMs.toFixed(0)],
  ["cpu ms", (r) => r.cpuMs.toFixed(0)],
  ["rows/s", (r) => `${(r.rowsPerSec / 1e6).toFixed(2)}M`],
  [">= 1M/s", (r) => (r.rowsPerSec >= targetRowsPerSec ? "yes" : "NO")],
  ["vap rows", (r) => r.vapRows],
  ["minutes", (r) => r.minutes],
  ["heap before MB", (r) => r.baseHeapMb.toFixed(0)],
  ["peak heap MB", (r) => r.peakHeapMb.toFixed(0)],
  ["live after MB", (r) => r.liveMb.toFixed(0)],
  ["peak / CSV", (r) => `${r.heapRatio.toFixed(2)}x`],
  ["<= 3x", (r) => (r.heapRatio <= targetHeapRatio ? "yes" : "NO")],
];

await runBenchmark({
  title: "databento day (parse + fold of one trades CSV)",
  dir: dirname(fileURLToPath(import.meta.url)),
  cases,
  columns,
});
