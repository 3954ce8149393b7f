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

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { frontPackageDir, openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const rounds = Math.max(1, Number(process.env.ROUNDS ?? 3) || 3);
const { page, origin, version, close } = await openBenchPage({
  dir: here,
  viewport: { width: 400, height: 960 },
  alias: [
    // The most specific first: the client entry becomes the profiling build.
    { find: /^react-dom\/client$/, replacement: path.join(frontPackageDir("react-dom"), "profiling.js") },
    { find: /^react-dom(\/.*)?$/, replacement: `${frontPackageDir("react-dom")}$1` },
    { find: /^react(\/.*)?$/, replacement: `${frontPackageDir("react")}$1` },
  ],
});
try {
  await page.goto(`${origin}/`);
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
  printRows(
    `panel render, read tab, ${steps} record sets (built in ${buildMs.toFixed(0)} ms), Chromium ${version}, ` +
      `cores ${pinnedCores()}, load average ${loadavg()[0].toFixed(1)}, goal p99 ${goal} ms`,
    rows,
  );
} finally {
  await close();
}
