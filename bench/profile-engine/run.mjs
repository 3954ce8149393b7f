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

const out = mkdtempSync(join(tmpdir(), "vm-profile-bench-"));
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
  const cases =
    args.length >= 3
      ? [[args[0], args[1], args[2]]]
      : [21, 126, 400].flatMap((s) => [0, 1].flatMap((v) => [1, 8].map((k) => [String(s), String(v), String(k)])));

  const repeat = Math.max(1, Number(process.env.BENCH_REPEAT ?? 3) || 3);
  const loadBefore = loadavg()[0];
  const rows = [];
  for (const c of cases) {
    let best = null;
    for (let r = 0; r < repeat; r++) {
      const run = spawnSync(process.execPath, ["--expose-gc", "--max-old-space-size=8192", join(out, "bench.mjs"), ...c], {
        encoding: "utf8",
      });
      if (run.status !== 0) {
        console.error(`case ${c.join(" ")} failed:\n${run.stderr}`);
        process.exitCode = 1;
        break;
      }
      const row = JSON.parse(run.stdout.trim().split("\n").pop());
      if (best === null || row.coldMs < best.coldMs) best = row;
    }
    if (best !== null) rows.push(best);
  }

  const cols = [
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
    ["cold cpu ms", (r) => r.coldCpuMs.toFixed(0)],
    ["cold gc ms", (r) => r.coldGcMs.toFixed(0)],
    ["bars/s (cold)", (r) => `${(r.barsPerSec / 1e6).toFixed(2)}M`],
    ["rebuild ms", (r) => r.rebuildMs.toFixed(1)],
    ["warm ms", (r) => r.warmMs.toFixed(3)],
    ["rebuilt", (r) => r.rebuilt],
    ["data MB", (r) => r.heapDataMb.toFixed(0)],
    ["profiles MB", (r) => r.heapProfilesMb.toFixed(1)],
    ["peak RSS MB", (r) => r.peakRssMb.toFixed(0)],
  ];
  const table = [cols.map(([h]) => h), ...rows.map((r) => cols.map(([, f]) => String(f(r))))];
  const widths = cols.map((_, i) => Math.max(...table.map((row) => row[i].length)));
  const line = (row) => row.map((cell, i) => cell.padStart(widths[i])).join("  ");
  console.log(
    `profile engine, node ${process.version}, best of ${repeat} fresh processes per case, ` +
      `load average ${loadBefore.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`,
  );
  console.log(line(table[0]));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const row of table.slice(1)) console.log(line(row));
} finally {
  rmSync(out, { recursive: true, force: true });
}
