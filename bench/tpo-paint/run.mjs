#!/usr/bin/env node
// TPO paint benchmark: bundles bench.ts with the front end's own Vite, runs every
// case in a fresh Node process and prints one table.
//
//   node bench/tpo-paint/run.mjs                  all cases
//   node bench/tpo-paint/run.mjs recent 2 fillText    one case: view, device pixel ratio, text painter
//   taskset -c 0,1 node bench/tpo-paint/run.mjs   on two cores, as CI has them
//
// Figures are reported, never asserted.

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.VM_FRONTEND = join(here, "..", "..", "frontend");

const args = process.argv.slice(2);
const cases =
  args.length >= 3
    ? [[args[0], args[1], args[2]]]
    : [
        ...["fillText", "atlas"].flatMap((k) => ["1", "2"].map((d) => ["recent", d, k])),
        ["all400", "1", "fillText"],
        ["all400", "2", "fillText"],
        ["all400", "1", "atlas"],
        ["zoom400", "1", "fillText"],
      ];

const f = (v, d = 1) => (typeof v === "number" ? v.toFixed(d) : "");
const columns = [
  ["view", (r) => r.which],
  ["dpr", (r) => r.dpr],
  ["text", (r) => r.kind],
  ["first ms", (r) => f(r.coldMs)],
  ["p50 ms", (r) => f(r.p50, 2)],
  ["p99 ms", (r) => f(r.p99, 2)],
  ["max ms", (r) => f(r.max, 2)],
  ["cpu p50 ms", (r) => f(r.cpuP50, 2)],
  ["draw calls", (r) => r.calls ?? `${r.callsLong} vs ${r.callsShort} (${(r.callsLong / r.callsShort).toFixed(3)}x)`],
  ["groups", (r) => r.groups ?? ""],
  ["columns", (r) => r.columns ?? ""],
  ["layouts (price, camera)", (r) => (r.priceLayouts === undefined ? "" : `${r.priceLayouts}, ${r.cameraLayouts}`)],
  ["profiles built (price, camera)", (r) => (r.priceBuilds === undefined ? "" : `${r.priceBuilds}, ${r.cameraBuilds}`)],
];

await runBenchmark({ title: "TPO paint, 1600x900", dir: here, cases, columns });
