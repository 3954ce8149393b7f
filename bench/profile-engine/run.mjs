#!/usr/bin/env node
// Profile-engine benchmark: bundles bench.ts with the front end's own Vite, runs
// every case in a fresh Node process and prints one table.
//
//   node bench/profile-engine/run.mjs            all cases
//   node bench/profile-engine/run.mjs 400 0 1    one case: full days, vap (0|1), sets
//   BENCH_REPEAT=5 node bench/profile-engine/run.mjs
//
// Each case runs BENCH_REPEAT times (default 3), each time in a new process, and
// the run with the lowest cold time is shown: on a shared machine the others
// mostly measure the neighbours. Figures are reported, never asserted.

import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runBenchmark } from "../lib/harness.mjs";

const args = process.argv.slice(2);
const cases =
  args.length >= 3
    ? [[args[0], args[1], args[2]]]
    : [21, 126, 400].flatMap((s) => [0, 1].flatMap((v) => [1, 8].map((k) => [String(s), String(v), String(k)])));

/**
 * The thread ratio with every page fault of the main thread taken at the cost of a
 * first touch of fresh memory and left out: an estimate of the ratio on a machine
 * where that costs next to nothing.
 */
function lessFirstTouch(r) {
  const touchMs = r.touchUs / 1000;
  return (r.coldThreadMs - r.coldThreadFaults * touchMs) / (r.plainThreadMs - r.plainThreadFaults * touchMs);
}

const columns = [
  ["days", (r) => r.fullDays],
  ["sessions", (r) => r.sessions],
  ["vap", (r) => (r.vap ? "yes" : "no")],
  ["sets", (r) => r.sets],
  ["bars", (r) => r.bars],
  ["profiles", (r) => r.profiles],
  ["split ms", (r) => r.splitMs.toFixed(1)],
  ["select ms", (r) => r.selectMs.toFixed(1)],
  ["build ms", (r) => r.buildMs.toFixed(1)],
  ["cold ms", (r) => r.coldMs.toFixed(1)],
  ["plain ms", (r) => r.plainMs.toFixed(1)],
  ["cold/plain", (r) => `${(r.coldMs / r.plainMs).toFixed(2)}x`],
  ["cold thread ms", (r) => r.coldThreadMs.toFixed(0)],
  ["plain thread ms", (r) => r.plainThreadMs.toFixed(0)],
  ["thread ratio", (r) => `${(r.coldThreadMs / r.plainThreadMs).toFixed(2)}x`],
  ["cold gc ms", (r) => r.coldGcMs.toFixed(0)],
  ["gc/cold", (r) => `${((100 * r.coldGcMs) / r.coldMs).toFixed(0)}%`],
  ["gc after cold ms", (r) => r.coldGcAfterMs.toFixed(0)],
  ["(gc+after)/cold", (r) => `${((100 * (r.coldGcMs + r.coldGcAfterMs)) / r.coldMs).toFixed(0)}%`],
  ["read ms", (r) => r.readMs.toFixed(1)],
  ["cold+read ms", (r) => (r.coldMs + r.readMs).toFixed(1)],
  ["cold+read/plain", (r) => `${((r.coldMs + r.readMs) / r.plainMs).toFixed(2)}x`],
  ["cold+read thread ratio", (r) => `${((r.coldThreadMs + r.readThreadMs) / r.plainThreadMs).toFixed(2)}x`],
  ["read gc ms", (r) => r.readGcMs.toFixed(0)],
  ["gc/(cold+read)", (r) => `${((100 * (r.coldGcMs + r.readGcMs)) / (r.coldMs + r.readMs)).toFixed(0)}%`],
  ["cold cpu ms", (r) => r.coldCpuMs.toFixed(0)],
  ["cold sys ms", (r) => r.coldSysMs.toFixed(0)],
  ["cold faults", (r) => r.coldFaults],
  ["plain sys ms", (r) => r.plainSysMs.toFixed(0)],
  ["plain faults", (r) => r.plainFaults],
  ["cold thread faults", (r) => r.coldThreadFaults],
  ["plain thread faults", (r) => r.plainThreadFaults],
  ["first touch us/page", (r) => r.touchUs.toFixed(1)],
  ["thread ratio less first touch", (r) => `${lessFirstTouch(r).toFixed(2)}x`],
  ["bars/s (cold)", (r) => `${(r.barsPerSec / 1e6).toFixed(2)}M`],
  ["warm build ms", (r) => r.warmBuildMs.toFixed(1)],
  ["plain again ms", (r) => r.plainAgainMs.toFixed(1)],
  ["warm build/plain", (r) => `${(r.warmBuildMs / r.plainAgainMs).toFixed(2)}x`],
  ["rebuild ms", (r) => r.rebuildMs.toFixed(2)],
  ["last bar ms", (r) => r.lastBarMs.toFixed(2)],
  ["last bar/cold", (r) => `${((100 * r.lastBarMs) / r.coldMs).toFixed(1)}%`],
  ["running update ms", (r) => r.runningBarMs.toFixed(2)],
  ["running/cold", (r) => `${((100 * r.runningBarMs) / r.coldMs).toFixed(1)}%`],
  ["rebuilt (same / last / running)", (r) => `${r.rebuildProfiles} / ${r.lastBarProfiles} / ${r.runningProfiles}`],
  ["warm ms", (r) => r.warmMs.toFixed(3)],
  ["warm rebuilt", (r) => r.rebuilt],
  ["data MB", (r) => r.heapDataMb.toFixed(0)],
  ["kept MB", (r) => r.heapProfilesMb.toFixed(1)],
  ["peak MB", (r) => r.peakHeapMb.toFixed(0)],
  ["peak/data", (r) => `${(r.peakHeapMb / r.heapDataMb).toFixed(2)}x`],
  ["kept after read MB", (r) => r.heapReadMb.toFixed(1)],
  ["peak after read/data", (r) => `${(r.peakReadMb / r.heapDataMb).toFixed(2)}x`],
  ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
];

await runBenchmark({
  title: "profile engine",
  dir: dirname(fileURLToPath(import.meta.url)),
  cases,
  nodeArgs: ["--max-old-space-size=8192"],
  columns,
});
