#!/usr/bin/env node
// Read-moments benchmark: bundles bench.ts with the front end's own Vite, runs
// each case in a fresh Node process and prints one table.
//
//   node bench/read-moments/run.mjs                  5 days
//   node bench/read-moments/run.mjs 10               10 days
//   taskset -c 0,1 node bench/read-moments/run.mjs   on two cores
//
// Each case runs BENCH_REPEAT times (default 3), each in a new process, and the
// run with the lowest cold time is shown. Figures are reported, never asserted.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases = [[args[0] ?? "5"]];

const columns = [
  ["days", (r) => r.days],
  ["bars/day", (r) => r.bars],
  ["periods", (r) => r.periods],
  ["candidates/day", (r) => r.candidates.toFixed(1)],
  ["kept/day", (r) => r.kept.toFixed(1)],
  ["cold ms", (r) => r.coldMs.toFixed(1)],
  ["p50 ms", (r) => r.p50Ms.toFixed(1)],
  ["p99 ms", (r) => r.p99Ms.toFixed(1)],
  ["max ms", (r) => r.maxMs.toFixed(1)],
  ["memo p50 ms", (r) => r.memoP50Ms.toFixed(1)],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "read moments", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
