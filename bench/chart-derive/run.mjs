#!/usr/bin/env node
// Chart derive benchmark: the chart pipeline over 21, 126 and 400 sessions with 3
// and 8 profile sets, cold, after a live append, after a style or theme change,
// after the rail's heaviest style edits (tier cut, set paint, squeeze) and after a
// change of one set's value-area metric.
//
//   node bench/chart-derive/run.mjs                 every case
//   node bench/chart-derive/run.mjs 126 8           one case: sessions, sets
//   taskset -c 0,1 node bench/chart-derive/run.mjs  on two cores
//
// Targets (reported, never asserted): a live append builds only the newest
// session's profiles (at most one per day set and the main profile), a style or
// theme change, a tier cut, a paint or a squeeze builds none; the median append
// within one frame at 60 Hz (16 ms) and the median style or theme change (and
// each of the rail's edits) within 4 ms. The p99 columns follow the
// machine's load more than the program.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases =
  args.length > 0
    ? [[args[0], args[1] ?? "3"]]
    : ["21", "126", "400"].flatMap((n) => [
        [n, "3"],
        [n, "8"],
      ]);
const yes = (ok) => (ok ? "yes" : "NO");
const ms = (x) => x.toFixed(2);

const columns = [
  ["sessions", (r) => r.sessions],
  ["sets", (r) => r.sets],
  ["cold ms", (r) => ms(r.coldMs)],
  ["cold builds", (r) => r.coldBuilds],
  ["append p50 ms", (r) => ms(r.appendP50Ms)],
  ["append p99 ms", (r) => ms(r.appendP99Ms)],
  ["builds/append", (r) => r.appendBuilds.toFixed(1)],
  ["append GC", (r) => r.appendGc],
  ["p50 <= 16 ms", (r) => yes(r.appendP50Ms <= 16)],
  ["style p50 ms", (r) => ms(r.styleP50Ms)],
  ["style p99 ms", (r) => ms(r.styleP99Ms)],
  ["style builds", (r) => r.styleBuilds],
  ["theme p50 ms", (r) => ms(r.themeP50Ms)],
  ["theme p99 ms", (r) => ms(r.themeP99Ms)],
  ["theme builds", (r) => r.themeBuilds],
  ["p50 <= 4 ms", (r) => yes(r.styleP50Ms <= 4 && r.themeP50Ms <= 4)],
  ["only the newest, 0 builds", (r) => yes(r.appendBuilds <= r.sets + 1 && r.styleBuilds + r.themeBuilds === 0)],
  ["tier p50 ms", (r) => ms(r.tierP50Ms)],
  ["tier p99 ms", (r) => ms(r.tierP99Ms)],
  ["paint p50 ms", (r) => ms(r.paintP50Ms)],
  ["paint p99 ms", (r) => ms(r.paintP99Ms)],
  ["squeeze p50 ms", (r) => ms(r.squeezeP50Ms)],
  ["squeeze p99 ms", (r) => ms(r.squeezeP99Ms)],
  ["rail edit builds", (r) => r.tierBuilds + r.paintBuilds + r.squeezeBuilds],
  ["rail p50 <= 4 ms", (r) => yes(Math.max(r.tierP50Ms, r.paintP50Ms, r.squeezeP50Ms) <= 4)],
  ["metric ms", (r) => ms(r.metricMs)],
  ["metric builds", (r) => r.metricBuilds],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "chart derive", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
