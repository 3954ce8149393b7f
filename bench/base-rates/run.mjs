#!/usr/bin/env node
// Base-rates benchmark: bundles bench.ts with the front end's own Vite, runs
// every case in a fresh Node process and prints one table.
//
//   node bench/base-rates/run.mjs          21, 126 and 400 days
//   node bench/base-rates/run.mjs 400      one case
//   BENCH_REPEAT=5 node bench/base-rates/run.mjs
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
  ["profiles ms", (r) => r.profilesMs.toFixed(1)],
  ["cold ms", (r) => r.coldMs.toFixed(1)],
  ["cold ms/day", (r) => r.coldPerDayMs.toFixed(2)],
  ["plain loop ms", (r) => r.plainMs.toFixed(1)],
  ["cold / plain", (r) => (r.coldMs / r.plainMs).toFixed(1)],
  ["days computed", (r) => r.coldDays],
  ["rows", (r) => r.rows],
  ["samples", (r) => r.samples],
  ["live ms", (r) => r.liveMs.toFixed(2)],
  ["live wait ms", (r) => r.liveWaitMs.toFixed(2)],
  ["live gc", (r) => r.liveGc],
  ["live days", (r) => r.liveDays],
  ["warm live ms", (r) => r.warmLiveMs.toFixed(2)],
  ["live profile ms", (r) => r.liveProfileMs.toFixed(2)],
  ["replay weak ms", (r) => r.replayWeakMs.toFixed(1)],
  ["fresh weak", (r) => r.freshWeak],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "base rates", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
