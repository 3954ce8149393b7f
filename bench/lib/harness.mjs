// Shared by the front-end benchmarks: bundle a bench.ts with the front end's
// own Vite, run each case BENCH_REPEAT times (default 3) in a fresh Node
// process (the cases taking turns), keep the run with the lowest cold time (on a shared machine the
// others mostly measure the neighbours) and print one table. Figures are
// reported, never asserted.

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const frontend = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "frontend");

/**
 * Prints a heading line and one right-aligned table.
 * @param {string} heading
 * @param {[string, (row: any) => unknown][]} columns heading and cell of each column
 * @param {any[]} rows
 */
export function printTable(heading, columns, rows) {
  const table = [columns.map(([h]) => h), ...rows.map((r) => columns.map(([, f]) => String(f(r))))];
  const widths = columns.map((_, i) => Math.max(...table.map((row) => row[i].length)));
  const line = (row) => row.map((cell, i) => cell.padStart(widths[i])).join("  ");
  console.log(heading);
  console.log(line(table[0]));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const row of table.slice(1)) console.log(line(row));
}

/**
 * @param {object} o
 * @param {string} o.title      first words of the heading line
 * @param {string} o.dir        folder holding bench.ts
 * @param {string[][]} o.cases  argument lists, one per case
 * @param {string[]} [o.nodeArgs] extra Node options for each run
 * @param {[string, (row: any) => unknown][]} o.columns heading and cell of each column
 * @returns {Promise<any[]>} the kept row of each case, for figures across cases
 */
export async function runBenchmark({ title, dir, cases, nodeArgs = [], columns }) {
  const viteEntry = join(frontend, "node_modules", "vite", "dist", "node", "index.js");
  if (!existsSync(viteEntry)) {
    console.error("frontend/node_modules is missing: run `npm ci` in frontend/ first.");
    process.exit(1);
  }
  const { build } = await import(pathToFileURL(viteEntry).href);
  const out = mkdtempSync(join(tmpdir(), "vm-bench-"));
  try {
    await build({
      configFile: false,
      root: dir,
      logLevel: "warn",
      build: {
        ssr: join(dir, "bench.ts"),
        outDir: out,
        emptyOutDir: true,
        minify: false,
        rollupOptions: { output: { entryFileNames: "bench.mjs", format: "es" } },
      },
    });

    const repeat = Math.max(1, Number(process.env.BENCH_REPEAT ?? 3) || 3);
    const loadBefore = loadavg()[0];
    // The repeats take turns across the cases, so that a machine whose load rises
    // or falls during the run weighs on every case alike (figures across cases,
    // such as a ratio of two cases, stay fair).
    const best = cases.map(() => null);
    const failed = cases.map(() => false);
    for (let r = 0; r < repeat; r++) {
      cases.forEach((c, i) => {
        if (failed[i]) return;
        const run = spawnSync(process.execPath, ["--expose-gc", ...nodeArgs, join(out, "bench.mjs"), ...c], {
          encoding: "utf8",
        });
        if (run.status !== 0) {
          console.error(`case ${c.join(" ")} failed:\n${run.stderr}`);
          process.exitCode = 1;
          failed[i] = true;
          return;
        }
        const row = JSON.parse(run.stdout.trim().split("\n").pop());
        if (best[i] === null || row.coldMs < best[i].coldMs) best[i] = row;
      });
    }
    const rows = best.filter((row) => row !== null);

    printTable(
      `${title}, node ${process.version}, best of ${repeat} fresh processes per case, ` +
        `load average ${loadBefore.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`,
      columns,
      rows,
    );
    return rows;
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}
