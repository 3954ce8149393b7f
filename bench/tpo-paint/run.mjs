#!/usr/bin/env node
// TPO paint benchmark: bundles bench.ts with the front end's own Vite, runs every
// case in a fresh Node process and prints one table.
//
//   node bench/tpo-paint/run.mjs                  all cases
//   node bench/tpo-paint/run.mjs recent 2 fillText    one case: view, device pixel ratio, text painter
//   node bench/tpo-paint/run.mjs layers               the cached layers: drag, wheel and live frames
//   node bench/tpo-paint/run.mjs recent 1 runs live   one layered case (mode pan, wheel or live)
//   taskset -c 0,1 node bench/tpo-paint/run.mjs   on two cores, as CI has them
//
// Figures are reported, never asserted.

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.VM_FRONTEND = join(here, "..", "..", "frontend");

const args = process.argv.slice(2);
const layered = [
  ...["1", "2"].flatMap((d) => ["pan", "wheel", "live"].map((m) => ["recent", d, "fillText", m])),
  ...["atlas", "runs"].map((k) => ["recent", "1", k, "wheel"]),
  ["all400", "1", "fillText", "pan"],
  ["all400", "1", "fillText", "wheel"],
];
const cases =
  args[0] === "layers"
    ? layered
    : args.length >= 3
      ? [args.slice(0, 4)]
      : [
          ...["fillText", "atlas"].flatMap((k) => ["1", "2"].map((d) => ["recent", d, k])),
          ["all400", "1", "fillText"],
          ["all400", "2", "fillText"],
          ["all400", "1", "atlas"],
          ["zoom400", "1", "fillText"],
          ["footprint", "1", "fillText"],
          ["footprint", "2", "fillText"],
          ["footprint5d", "1", "fillText"],
        ];

const f = (v, d = 1) => (typeof v === "number" && Number.isFinite(v) ? v.toFixed(d) : "");
const layerColumns = [
  ["view", (r) => r.which],
  ["dpr", (r) => r.dpr],
  ["text", (r) => r.kind],
  ["frames", (r) => r.mode],
  ["first ms", (r) => f(r.coldMs)],
  ["p50 ms", (r) => f(r.p50, 2)],
  ["p99 ms", (r) => f(r.p99, 2)],
  ["max ms", (r) => f(r.max, 2)],
  ["warm p50 / p99 ms", (r) => (r.warmP50 === undefined ? "" : `${f(r.warmP50, 2)} / ${f(r.warmP99, 2)}`)],
  ["layers painted (max a frame, all)", (r) => `${r.paintedMax}, ${r.paintedSum}`],
  ["rest p50 / p99 ms", (r) => (r.restP50 === undefined ? "" : `${f(r.restP50, 2)} / ${f(r.restP99, 2)}`)],
  ["rest frames", (r) => (r.restFrames ? r.restFrames : "")],
  ["layers held (Mpx)", (r) => `${r.columns} (${f(r.heldMpx, 2)})`],
];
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
  ["scale", (r) => r.scale ?? ""],
  ["buckets/CVD recomputed", (r) => r.recomputed ?? ""],
  ["columns", (r) => r.columns ?? ""],
  ["layouts (price, camera)", (r) => (r.priceLayouts === undefined ? "" : `${r.priceLayouts}, ${r.cameraLayouts}`)],
  ["profiles built (price, camera)", (r) => (r.priceBuilds === undefined ? "" : `${r.priceBuilds}, ${r.cameraBuilds}`)],
];

const isLayered = (c) => c.length >= 4 && c[3] !== "direct";
await runBenchmark({
  title: cases.every(isLayered) ? "TPO paint with cached column layers, 1600x900" : "TPO paint, 1600x900",
  dir: here,
  cases,
  columns: cases.every(isLayered) ? layerColumns : columns,
});
