#!/usr/bin/env node
// Held-references benchmark: the live check of a chart's held references against
// its bars, after each update of the developing minute.
//
//   node bench/held-refs/run.mjs                   400 days, 50 held references
//   node bench/held-refs/run.mjs 100 200           another history, another count
//   taskset -c 0,1 node bench/held-refs/run.mjs    on two cores
//
// Target (reported, never asserted): p99 of one live check at most 1 ms on 2 cores.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases = [[args[0] ?? "400", args[1] ?? "50"]];
const yes = (ok) => (ok ? "yes" : "NO");

const columns = [
  ["days", (r) => r.days],
  ["held refs", (r) => r.refs],
  ["bars", (r) => r.bars],
  ["first check ms", (r) => r.firstMs.toFixed(3)],
  ["live p50 ms", (r) => r.p50Ms.toFixed(4)],
  ["live p99 ms", (r) => r.p99Ms.toFixed(4)],
  ["<= 1 ms", (r) => yes(r.p99Ms <= 1)],
  ["live max ms", (r) => r.maxMs.toFixed(3)],
  ["full scan ms", (r) => r.fullScanMs.toFixed(3)],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "held refs", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
