#!/usr/bin/env node
// Grid-series benchmark: bundles bench.ts with the front end's own Vite, runs
// every case in a fresh Node process and prints one table.
//
//   node bench/grid-series/run.mjs                 the cell, every timeframe, type and indicator
//   node bench/grid-series/run.mjs cell            one case (also: tf 5m, type renko, ind rsi)
//   taskset -c 0,1 node bench/grid-series/run.mjs  on two cores
//
// Each case runs BENCH_REPEAT times (default 3), each in a new process, and the
// run with the lowest cold time is shown. Figures are reported, never asserted.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const timeframes = ["1m", "2m", "5m", "15m", "30m", "1h", "2h", "4h", "1D", "1W", "1M"];
const types = [
  "bars",
  "candles",
  "hollow",
  "volCandles",
  "line",
  "lineMarkers",
  "stepLine",
  "area",
  "hlcArea",
  "baseline",
  "columns",
  "highLow",
  "footprint",
  "tpo",
  "volProfile",
  "heikin",
  "renko",
  "lineBreak",
  "kagi",
  "pointFigure",
  "range",
];
const indicators = [
  "vwap",
  "ema",
  "sma",
  "bollinger",
  "keltner",
  "supertrend",
  "levels",
  "cvd",
  "rsi",
  "stoch",
  "macd",
  "atr",
];

const args = process.argv.slice(2);
const cases =
  args.length > 0
    ? [args]
    : [
        ["cell"],
        ...timeframes.map((id) => ["tf", id]),
        ...types.map((id) => ["type", id]),
        ...indicators.map((id) => ["ind", id]),
      ];

const columns = [
  ["case", (r) => r.what],
  ["bars", (r) => r.bars],
  ["cold ms", (r) => r.coldMs.toFixed(1)],
  ["full ms", (r) => r.warmMs.toFixed(1)],
  ["full cpu ms", (r) => r.warmCpuMs.toFixed(1)],
  ["replace ms", (r) => r.replaceMs.toFixed(3)],
  ["append ms", (r) => r.appendMs.toFixed(3)],
  ["tail / full %", (r) => r.tailPct.toFixed(2)],
  ["tail = full", (r) => (r.same ? "yes" : "NO")],
  ["fresh MB ms", (r) => r.freshMs.toFixed(2)],
  // The cell's goals: a full build within 60 ms, a tail update within 2 % of it and 0.5 ms.
  [
    "cell goals",
    (r) =>
      r.what !== "cell 1m"
        ? ""
        : `full ${r.warmMs <= 60 ? "met" : "missed"}, tail ${
            Math.max(r.replaceMs, r.appendMs) <= Math.min(0.5, 0.02 * r.warmMs) ? "met" : "missed"
          }`,
  ],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({ title: "grid series", dir: dirname(fileURLToPath(import.meta.url)), cases, columns });
