#!/usr/bin/env node
// Set composite benchmark: bundles bench.ts with the front end's own Vite, runs
// every case in a fresh Node process and prints one table.
//
//   node bench/set-composite/run.mjs                 200 and 390 days x 3 sets
//   node bench/set-composite/run.mjs 390 3           one case: days, sets
//   taskset -c 0,1 node bench/set-composite/run.mjs  on two cores, as CI has them
//
// Each case runs BENCH_REPEAT times (default 3), each in a new process, and the
// run with the lowest cold time is shown. Figures are reported, never asserted.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases =
  args.length >= 1
    ? [[args[0], args[1] ?? "3"]]
    : [
        ["200", "3"],
        ["390", "3"],
      ];

const columns = [
  ["days", (r) => r.days],
  ["sets", (r) => r.sets],
  ["levels", (r) => r.levels],
  ["cold ms", (r) => r.coldMs.toFixed(1)],
  ["cold builds", (r) => r.coldBuilds],
  ["fresh sum ms", (r) => r.resumMs.toFixed(2)],
  ["live p50 ms", (r) => r.p50Ms.toFixed(3)],
  ["live p90 ms", (r) => r.p90Ms.toFixed(3)],
  ["live p99 ms", (r) => r.p99Ms.toFixed(3)],
  ["live max ms", (r) => r.maxMs.toFixed(2)],
  ["same input p50 ms", (r) => r.steadyP50Ms.toFixed(3)],
  ["same input p99 ms", (r) => r.steadyP99Ms.toFixed(3)],
  ["same input gc", (r) => r.steadyGc],
  ["gc updates", (r) => r.gcUpdates],
  ["p99 without gc ms", (r) => r.quietP99Ms.toFixed(3)],
  ["builds/update", (r) => r.updateBuilds.toFixed(2)],
  ["p99/cold", (r) => r.p99OverCold.toFixed(4)],
  ["p99/fresh sum", (r) => r.p99OverResum.toFixed(3)],
  ["same as fresh", (r) => (r.same ? "yes" : "NO")],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "set composite", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
