#!/usr/bin/env node
// Grid hub benchmark: live trade batches through a trade feed's hub, each folded
// into its entry and followed by the cell's `result`, with 16 entries of stored
// minutes; then the same at a tenth of the history.
//
//   node bench/grid-hub/run.mjs                   90 and 9 days, 16 entries, 50 trades a batch
//   node bench/grid-hub/run.mjs 90 16 50          one case: days, entries, trades a batch
//   taskset -c 0,1 node bench/grid-hub/run.mjs    on two cores
//
// Targets (reported, never asserted): p99 of fold + result at most 0.3 ms on 2 cores;
// with 90 stored days (124,200 minutes and the developing day) at most 1.5 times
// the p99 with 9 (12,420 and the developing day).

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases =
  args.length > 0
    ? [[args[0], args[1] ?? "16", args[2] ?? "50"]]
    : [
        ["90", "16", "50"],
        ["9", "16", "50"],
      ];
const yes = (ok) => (ok ? "yes" : "NO");

const columns = [
  ["days", (r) => r.days],
  ["entries", (r) => r.entries],
  ["minutes/entry", (r) => r.minutes],
  ["trades/batch", (r) => r.perBatch],
  ["batches", (r) => r.batches],
  ["first ms", (r) => r.firstBatchMs.toFixed(3)],
  ["p50 ms", (r) => r.p50Ms.toFixed(4)],
  ["p99 ms", (r) => r.p99Ms.toFixed(4)],
  ["<= 0.3 ms", (r) => yes(r.p99Ms <= 0.3)],
  ["max ms", (r) => r.maxMs.toFixed(3)],
  ["least p50 ms", (r) => r.leastP50Ms.toFixed(4)],
  ["least p99 ms", (r) => r.leastP99Ms.toFixed(4)],
  ["gc batches", (r) => r.gcBatches],
  ["full split ms", (r) => r.splitMs.toFixed(2)],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

const rows = await runBenchmark({ title: "grid hub", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
const big = rows?.find((r) => r.days === 90);
const small = rows?.find((r) => r.days === 9);
if (big && small) {
  for (const [name, key] of [
    ["wall p99", "p99Ms"],
    ["least p99", "leastP99Ms"],
  ]) {
    const ratio = big[key] / small[key];
    console.log(
      `${name}, ${big.minutes} stored minutes / ${small.minutes}: ${ratio.toFixed(2)} (<= 1.5: ${yes(ratio <= 1.5)})`,
    );
  }
}
