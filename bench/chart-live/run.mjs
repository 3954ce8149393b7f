#!/usr/bin/env node
// Chart live benchmark: batches of live trades through the chart feeds module into
// the chart pipeline and a repaint of the fitted 5-day view, over 20 stored tick
// days with volume rows and the developing day; 1 and 3 profile sets, batches of
// 50 to 2,000 trades, fillText and the glyph atlas.
//
//   node bench/chart-live/run.mjs                          every case
//   node bench/chart-live/run.mjs 3 500 fillText           one case: sets, trades per batch, text painter
//   node bench/chart-live/run.mjs 8 200 fillText 126 refs  with every reference family, over 126 days
//   node bench/chart-live/run.mjs refs                     the reference cases only
//   taskset -c 0,1 node bench/chart-live/run.mjs           on two cores, as CI has them
//
// Goals (reported, never asserted): a batch's fold, rebuild and repaint p99 within
// 8 ms with one set and 16 ms with three (with the references: one and eight sets
// at 126 days); each batch builds the developing day's profiles only (at most one
// per set and the main profile).

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.VM_FRONTEND = join(here, "..", "..", "frontend");

const args = process.argv.slice(2);
// Every family on, 200 trades a batch, over 21, 126 and 400 days with one and eight sets.
const refCases = ["21", "126", "400"].flatMap((days) =>
  ["1", "8"].map((sets) => [sets, "200", "fillText", days, "refs"]),
);
const cases =
  args[0] === "refs"
    ? refCases
    : args.length >= 2
      ? [[args[0], args[1], args[2] ?? "fillText", ...args.slice(3)]]
      : [
          ...["1", "3"].flatMap((sets) => ["50", "200", "500", "2000"].map((n) => [sets, n, "fillText"])),
          ["1", "200", "atlas"],
          ["3", "200", "atlas"],
          ...refCases,
        ];
const goal = (r) => (Number(r.sets) === 1 ? 8 : 16);

const f = (v, d = 2) => v.toFixed(d);
const columns = [
  ["sets", (r) => r.sets],
  ["trades/batch", (r) => r.batch],
  ["text", (r) => r.text],
  ["refs", (r) => (r.refs ? "all" : "off")],
  ["sessions", (r) => r.sessions],
  ["start ms", (r) => f(r.startMs, 0)],
  ["cold ms", (r) => f(r.coldMs, 0)],
  ["cold builds", (r) => r.coldBuilds],
  ["fold p50", (r) => f(r.foldP50)],
  ["fold p99", (r) => f(r.foldP99)],
  ["rebuild p50", (r) => f(r.rebuildP50)],
  ["rebuild p99", (r) => f(r.rebuildP99)],
  ["refs cold ms", (r) => (r.refs ? f(r.coldRefsMs, 0) : "")],
  ["refs p50", (r) => (r.refs ? f(r.refsP50) : "")],
  ["refs p99", (r) => (r.refs ? f(r.refsP99) : "")],
  ["repaint p50", (r) => f(r.repaintP50)],
  ["repaint p99", (r) => f(r.repaintP99)],
  ["batch p50 ms", (r) => f(r.totalP50)],
  ["batch p99 ms", (r) => f(r.totalP99)],
  ["p99 goal", (r) => (r.totalP99 <= goal(r) ? "yes" : "NO")],
  ["builds/batch", (r) => f(r.buildsPerBatch, 1)],
  ["trades folded", (r) => r.trades],
  ["rays", (r) => (r.refs ? r.rays : "")],
  ["labels", (r) => (r.refs ? r.labels : "")],
  ["gaps", (r) => (r.refs ? r.gaps : "")],
  ["level lines", (r) => (r.refs ? r.levelLines : "")],
];

// The cold frame is the figure the harness keeps the best run by; the batches are timed after it.
await runBenchmark({
  title: "chart live",
  dir: here,
  cases,
  columns,
  nodeArgs: process.env.PROF ? ["--cpu-prof", "--cpu-prof-dir=/tmp/prof"] : [],
});
