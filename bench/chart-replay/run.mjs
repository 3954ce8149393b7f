#!/usr/bin/env node
// Chart replay benchmark: a replay of the sample's newest session in the recent
// (5-day) view, the cursor moved on 1 and 30 bars a frame, each frame the chart
// pipeline and a repaint, with text drawn by fillText and by the glyph atlas.
//
//   node bench/chart-replay/run.mjs                   every case
//   node bench/chart-replay/run.mjs 30 1 fillText     one case: bars per frame, device pixel ratio, text
//   taskset -c 0,1 node bench/chart-replay/run.mjs    on two cores
//
// Goal (reported, never asserted): a frame's rebuild and repaint within 8 ms at
// the p99 on two cores, rebuilding the replayed day's profiles only.

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.VM_FRONTEND = join(here, "..", "..", "frontend");

const args = process.argv.slice(2);
const cases =
  args.length >= 3
    ? [[args[0], args[1], args[2]]]
    : ["1", "30"].flatMap((step) => ["fillText", "atlas"].map((k) => [step, "1", k]));

const f = (v, d = 2) => (typeof v === "number" ? v.toFixed(d) : "");
const columns = [
  ["bars/frame", (r) => r.step],
  ["dpr", (r) => r.dpr],
  ["text", (r) => r.kind],
  ["first ms", (r) => f(r.coldMs, 1)],
  ["frame p50 ms", (r) => f(r.p50)],
  ["frame p99 ms", (r) => f(r.p99)],
  ["max ms", (r) => f(r.max)],
  ["derive p50/p99 ms", (r) => `${f(r.deriveP50)} / ${f(r.deriveP99)}`],
  ["paint p50/p99 ms", (r) => `${f(r.paintP50)} / ${f(r.paintP99)}`],
  ["profiles built/frame", (r) => f(r.buildsPerFrame)],
  ["layouts/frame", (r) => f(r.layoutsPerFrame)],
  ["frames (passes)", (r) => `${r.frames} (${r.passes})`],
  ["groups", (r) => r.groups],
];

await runBenchmark({ title: "Chart replay, 1600x900, recent view", dir: here, cases, columns });
