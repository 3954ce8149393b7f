#!/usr/bin/env node
// Panel-render benchmark: the read panel on its read tab in Debian's Chromium,
// driven by Playwright, built with React's profiling build (react-dom/client is
// aliased to react-dom/profiling so that <Profiler> reports in a production
// bundle). The page steps the panel through live updates of the sample's newest
// day and times each React update. Runs on two cores (taskset -c 0,1) unless
// VM_BENCH_PINNED=1 says it already does.
//
//   node bench/panel-render/run.mjs          ROUNDS=3 by default (passes over the 119 updates)
//
// Figures are reported, never asserted.

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const frontend = path.join(root, "frontend");

if (process.env.VM_BENCH_PINNED !== "1" && spawnSync("taskset", ["-V"]).status === 0) {
  const run = spawnSync(
    "taskset",
    ["-c", "0,1", process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)],
    { stdio: "inherit", env: { ...process.env, VM_BENCH_PINNED: "1" } },
  );
  process.exit(run.status ?? 1);
}

const requireFront = createRequire(path.join(frontend, "package.json"));
const importFront = (name) => import(pathToFileURL(requireFront.resolve(name)).href);
const { startStaticServer } = await import(pathToFileURL(path.join(root, "e2e/support/server.mjs")).href);

const out = mkdtempSync(path.join(tmpdir(), "vm-panel-render-"));
const rounds = Math.max(1, Number(process.env.ROUNDS ?? 3) || 3);
let browser = null;
let server = null;
try {
  const vite = await importFront("vite");
  const { default: react } = await importFront("@vitejs/plugin-react");
  const dir = (n) => path.dirname(requireFront.resolve(`${n}/package.json`));
  await vite.build({
    configFile: false,
    root: here,
    base: "/",
    logLevel: "warn",
    plugins: [react()],
    resolve: {
      // The most specific first: the client entry becomes the profiling build.
      alias: [
        { find: /^react-dom\/client$/, replacement: path.join(dir("react-dom"), "profiling.js") },
        { find: /^react-dom(\/.*)?$/, replacement: `${dir("react-dom")}$1` },
        { find: /^react(\/.*)?$/, replacement: `${dir("react")}$1` },
      ],
      dedupe: ["react", "react-dom"],
    },
    build: { outDir: out, emptyOutDir: true, target: "es2022", minify: false },
  });
  server = await startStaticServer([["/", out]]);

  const pw = await importFront("playwright-core");
  const chromium = pw.chromium ?? pw.default.chromium;
  const executablePath = process.env.VM_CHROMIUM ?? "/usr/bin/chromium";
  if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath}`);
  browser = await chromium.launch({
    executablePath,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport: { width: 400, height: 960 }, deviceScaleFactor: 1 });
  page.on("pageerror", (e) => console.error(`page error: ${e.message}`));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.__bench && document.querySelector('[role="tablist"]'));
  await page.evaluate(() => document.fonts.ready);
  const { buildMs, steps } = await page.evaluate(() => ({
    buildMs: window.__bench.buildMs,
    steps: window.__bench.steps,
  }));

  // One pass to warm the engine, then the measured passes.
  await page.evaluate(() => window.__bench.run("live", 1));
  const live = await page.evaluate((n) => window.__bench.run("live", n), rounds);
  const quiet = await page.evaluate((n) => window.__bench.run("quiet", n), rounds);
  if (!(await page.evaluate(() => window.__bench.profiling))) {
    throw new Error("the Profiler reported nothing: the page is not on React's profiling build");
  }

  const pct = (xs, p) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
  };
  const goal = 4;
  const rows = [
    [
      "update",
      "updates",
      "render p50 ms",
      "render p99 ms",
      "commit p50 ms",
      "commit p95 ms",
      "commit p99 ms",
      "max ms",
      "over 4 ms",
      "goal",
    ],
  ];
  for (const [name, r] of [
    ["live", live],
    ["quiet", quiet],
  ]) {
    const p99 = pct(r.commit, 99);
    rows.push([
      name,
      String(r.commit.length),
      pct(r.render, 50).toFixed(2),
      pct(r.render, 99).toFixed(2),
      pct(r.commit, 50).toFixed(2),
      pct(r.commit, 95).toFixed(2),
      p99.toFixed(2),
      Math.max(...r.commit).toFixed(2),
      String(r.commit.filter((ms) => ms > goal).length),
      p99 <= goal ? "met" : "missed",
    ]);
  }
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => r[i].length)));
  const line = (r) => r.map((c, i) => c.padStart(widths[i])).join("  ");
  console.log(
    `panel render, read tab, ${steps} record sets (built in ${buildMs.toFixed(0)} ms), Chromium ${browser.version()}, ` +
      `cores ${process.env.VM_BENCH_PINNED === "1" ? "0,1" : "all"}, load average ${loadavg()[0].toFixed(1)}, goal p99 ${goal} ms`,
  );
  console.log(line(rows[0]));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const r of rows.slice(1)) console.log(line(r));
} finally {
  await browser?.close();
  await server?.close();
  rmSync(out, { recursive: true, force: true });
}
