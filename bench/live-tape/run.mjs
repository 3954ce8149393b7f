#!/usr/bin/env node
// Live tape benchmark: trade batches folded into the tape and the live spine, a
// full spine build of the same bars, and pushed IB bars, over a live stream of
// several trading days.
//
//   node bench/live-tape/run.mjs                   5 days, 500 trades a batch
//   node bench/live-tape/run.mjs 20 500            another history, another batch size
//   taskset -c 0,1 node bench/live-tape/run.mjs    on two cores
//
// Targets (reported, never asserted): p99 of a batch with its spine update at most
// 1 ms and at most 1/20 of a full build; folding at least 2 M trades/s; p99 of one
// pushed bar at most 0.5 ms.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases = [[args[0] ?? "5", args[1] ?? "500"]];
const yes = (ok) => (ok ? "yes" : "NO");

const columns = [
  ["days", (r) => r.days],
  ["bars", (r) => r.bars],
  ["trades/batch", (r) => r.perBatch],
  ["first batch ms", (r) => r.firstBatchMs.toFixed(3)],
  ["batch p50 ms", (r) => r.batchP50Ms.toFixed(3)],
  ["batch p99 ms", (r) => r.batchP99Ms.toFixed(3)],
  ["<= 1 ms", (r) => yes(r.batchP99Ms <= 1)],
  ["batch max ms", (r) => r.batchMaxMs.toFixed(3)],
  ["gc batches", (r) => r.gcBatches],
  ["p99 least of 3 ms", (r) => r.leastP99Ms.toFixed(3)],
  ["full build ms", (r) => r.fullBuildMs.toFixed(3)],
  ["p99/build", (r) => r.batchOverBuild.toFixed(3)],
  ["least p99/build", (r) => r.leastOverBuild.toFixed(3)],
  ["<= 1/20", (r) => yes(r.leastOverBuild <= 0.05)],
  ["fold trades/s", (r) => `${(r.foldTradesPerSec / 1e6).toFixed(1)}M`],
  [">= 2M/s", (r) => yes(r.foldTradesPerSec >= 2e6)],
  ["first push ms", (r) => r.firstPushMs.toFixed(3)],
  ["push p50 ms", (r) => r.pushP50Ms.toFixed(3)],
  ["push p99 ms", (r) => r.pushP99Ms.toFixed(3)],
  ["<= 0.5 ms", (r) => yes(r.pushP99Ms <= 0.5)],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "live tape", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
