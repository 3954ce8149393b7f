#!/usr/bin/env node
// Palette benchmark: the command palette's filter over every entry, per keystroke.
//
//   node bench/palette/run.mjs                   the chart's entries, and 30 times as many
//   node bench/palette/run.mjs 100               another multiple
//   taskset -c 0,1 node bench/palette/run.mjs    on two cores
//
// Target (reported, never asserted): p99 of one keystroke at most 1 ms on 2 cores
// for the chart's own list.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases = args.length > 0 ? args.map((a) => [a]) : [["1"], ["30"]];
const yes = (ok) => (ok ? "yes" : "NO");

const columns = [
  ["entries", (r) => r.entries],
  ["keystrokes", (r) => r.keystrokes],
  ["cold p50 ms", (r) => r.coldMs.toFixed(4)],
  ["cold p99 ms", (r) => r.coldP99Ms.toFixed(4)],
  ["key p50 ms", (r) => r.p50Ms.toFixed(4)],
  ["key p99 ms", (r) => r.p99Ms.toFixed(4)],
  ["<= 1 ms", (r) => yes(r.p99Ms <= 1)],
  ["key max ms", (r) => r.maxMs.toFixed(3)],
];

await runBenchmark({ title: "palette", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
