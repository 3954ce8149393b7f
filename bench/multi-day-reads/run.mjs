#!/usr/bin/env node
// Multi-day reads benchmark: bundles bench.ts with the front end's own Vite, runs
// every case in a fresh Node process and prints one table.
//
//   node bench/multi-day-reads/run.mjs              21, 126 and 400 days
//   node bench/multi-day-reads/run.mjs 400          one case
//   taskset -c 0,1 node bench/multi-day-reads/run.mjs 400   on two cores
//
// Each case runs BENCH_REPEAT times (default 3), each in a new process, and the
// run with the lowest cold time is shown. Figures are reported, never asserted.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases = (args.length >= 1 ? [args[0]] : ["21", "126", "400"]).map((days) => [days]);

const columns = [
  ["days", (r) => r.days],
  ["bars", (r) => r.bars],
  ["profiles ms", (r) => r.profilesMs.toFixed(0)],
  ["cold ms", (r) => r.coldMs.toFixed(2)],
  ["cold ladder ms", (r) => r.coldLadderMs.toFixed(2)],
  ["first live ms", (r) => r.firstLiveMs.toFixed(2)],
  ["live p50 ms", (r) => r.liveP50Ms.toFixed(3)],
  ["live p99 ms", (r) => r.liveP99Ms.toFixed(3)],
  ["gc updates", (r) => r.gcUpdates],
  ["p99 without gc ms", (r) => r.quietP99Ms.toFixed(3)],
  ["p99 least of 3 ms", (r) => r.leastP99Ms.toFixed(3)],
  ["p99 ladder", (r) => r.p99LadderMs.toFixed(3)],
  ["p99 clusters", (r) => r.p99ClustersMs.toFixed(3)],
  ["p99 brackets", (r) => r.p99BracketsMs.toFixed(3)],
  ["p99 compass", (r) => r.p99CompassMs.toFixed(3)],
  ["update/cold", (r) => r.updateOverCold.toFixed(3)],
  ["magnets", (r) => r.magnets],
  ["clusters", (r) => r.clusters],
  ["brackets", (r) => r.brackets],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "multi-day reads", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
