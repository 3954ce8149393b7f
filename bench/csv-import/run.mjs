#!/usr/bin/env node
// CSV import benchmark: a year of ES 1-minute bars in three common layouts,
// imported by importCsvBars (the CSV source's parse and the session split).
//
//   node bench/csv-import/run.mjs              every layout, 252 days
//   node bench/csv-import/run.mjs epoch 60     one layout, another length
//   BENCH_REPEAT=5 node bench/csv-import/run.mjs
//
// Reported, never asserted; the reference is the Databento trades parse of
// bench/databento-day (0.67 M rows/s on the same machine).

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const referenceRowsPerSec = 0.67e6;

const args = process.argv.slice(2);
const cases = args.length >= 1 ? [[args[0], args[1] ?? "252"]] : ["iso", "datetime", "epoch"].map((l) => [l, "252"]);

const columns = [
  ["layout", (r) => r.layout],
  ["rows", (r) => r.rows],
  ["CSV MB", (r) => r.csvMb.toFixed(1)],
  ["import ms", (r) => r.coldMs.toFixed(0)],
  ["of it gc ms", (r) => r.gcMs.toFixed(0)],
  ["cpu ms", (r) => r.cpuMs.toFixed(0)],
  ["rows/s", (r) => `${(r.rowsPerSec / 1e6).toFixed(2)}M`],
  ["/ databento parse", (r) => `${(r.rowsPerSec / referenceRowsPerSec).toFixed(2)}x`],
  ["sessions", (r) => r.sessions],
  ["heap before MB", (r) => r.baseHeapMb.toFixed(0)],
  ["peak heap MB", (r) => r.peakHeapMb.toFixed(0)],
  ["live after MB", (r) => r.liveMb.toFixed(0)],
  ["peak / CSV", (r) => `${r.heapRatio.toFixed(2)}x`],
];

await runBenchmark({
  title: "csv import (importCsvBars of a year of 1-minute bars)",
  dir: dirname(fileURLToPath(import.meta.url)),
  cases,
  columns,
});
