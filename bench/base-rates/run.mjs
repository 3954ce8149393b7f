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

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = join(here, "..", "..", "frontend");
const viteEntry = join(frontend, "node_modules", "vite", "dist", "node", "index.js");
if (!existsSync(viteEntry)) {
  console.error("frontend/node_modules is missing: run `npm ci` in frontend/ first.");
  process.exit(1);
}
const { build } = await import(pathToFileURL(viteEntry).href);

const out = mkdtempSync(join(tmpdir(), "vm-base-rates-bench-"));
try {
  await build({
    configFile: false,
    root: here,
    logLevel: "warn",
    build: {
      ssr: join(here, "bench.ts"),
      outDir: out,
      emptyOutDir: true,
      minify: false,
      rollupOptions: { output: { entryFileNames: "bench.mjs", format: "es" } },
    },
  });

  const args = process.argv.slice(2);
  const cases = args.length >= 1 ? [args[0]] : ["21", "126", "400"];
  const repeat = Math.max(1, Number(process.env.BENCH_REPEAT ?? 3) || 3);
  const loadBefore = loadavg()[0];
  const rows = [];
  for (const c of cases) {
    let best = null;
    for (let r = 0; r < repeat; r++) {
      const run = spawnSync(process.execPath, ["--expose-gc", join(out, "bench.mjs"), c], { encoding: "utf8" });
      if (run.status !== 0) {
        console.error(`case ${c} failed:\n${run.stderr}`);
        process.exitCode = 1;
        break;
      }
      const row = JSON.parse(run.stdout.trim().split("\n").pop());
      if (best === null || row.coldMs < best.coldMs) best = row;
    }
    if (best !== null) rows.push(best);
  }

  const cols = [
    ["days", (r) => r.days],
    ["bars", (r) => r.bars],
    ["profiles ms", (r) => r.profilesMs.toFixed(1)],
    ["cold ms", (r) => r.coldMs.toFixed(1)],
    ["cold ms/day", (r) => r.coldPerDayMs.toFixed(2)],
    ["days computed", (r) => r.coldDays],
    ["rows", (r) => r.rows],
    ["samples", (r) => r.samples],
    ["live ms", (r) => r.liveMs.toFixed(2)],
    ["live days", (r) => r.liveDays],
    ["warm live ms", (r) => r.warmLiveMs.toFixed(2)],
    ["live profile ms", (r) => r.liveProfileMs.toFixed(2)],
    ["replay weak ms", (r) => r.replayWeakMs.toFixed(1)],
    ["fresh weak", (r) => r.freshWeak],
    ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
  ];
  const table = [cols.map(([h]) => h), ...rows.map((r) => cols.map(([, f]) => String(f(r))))];
  const widths = cols.map((_, i) => Math.max(...table.map((row) => row[i].length)));
  const line = (row) => row.map((cell, i) => cell.padStart(widths[i])).join("  ");
  console.log(
    `base rates, node ${process.version}, best of ${repeat} fresh processes per case, ` +
      `load average ${loadBefore.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`,
  );
  console.log(line(table[0]));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const row of table.slice(1)) console.log(line(row));
} finally {
  rmSync(out, { recursive: true, force: true });
}
