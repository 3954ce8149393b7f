#!/usr/bin/env node
// Reconnect soak: builds the native soak (target reconnect_soak) in the given
// build folder, runs it and prints one table. Figures are reported, never asserted.
//
//   node bench/reconnect/run.mjs               100 drops per run, build folder "build"
//   node bench/reconnect/run.mjs 20 build      20 drops
//
// The build folder must have been configured with the tests (the default).

import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { printTable } from "../lib/harness.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const drops = process.argv[2] ?? "100";
const build = resolve(root, process.argv[3] ?? "build");

const made = spawnSync("cmake", ["--build", build, "--target", "reconnect_soak"], { stdio: "inherit" });
if (made.status !== 0) process.exit(made.status ?? 1);
const loadBefore = loadavg()[0];
const run = spawnSync(join(build, "bench", "reconnect_soak"), [drops], { encoding: "utf8" });
if (run.status !== 0) {
  console.error(run.stderr);
  process.exit(run.status ?? 1);
}
const rows = run.stdout
  .trim()
  .split("\n")
  .map((line) => JSON.parse(line));
printTable(
  `reconnect soak, ${drops} drops per run, back-off 1 ms doubling to 4 ms, ` +
    `load average ${loadBefore.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`,
  [
    ["feed", (r) => r.feed],
    ["drops", (r) => r.drops],
    ["sent", (r) => r.sent],
    ["emitted", (r) => r.emitted],
    ["lost", (r) => r.lost],
    ["doubled", (r) => r.doubled],
    ["unsubscribed", (r) => r.unsubscribed ?? "-"],
    [
      "gap ms mean / max",
      (r) => (r.gapMeanMs === undefined ? "-" : `${r.gapMeanMs.toFixed(1)} / ${r.gapMaxMs.toFixed(1)}`),
    ],
    ["seconds", (r) => r.seconds.toFixed(1)],
  ],
  rows,
);
