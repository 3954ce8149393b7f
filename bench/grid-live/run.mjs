#!/usr/bin/env node
// Grid-live benchmark: the real grid window of 8 × 8 cells over 16 roots (mixed
// timeframes and chart types, 124,200 stored minutes a root) on the Databento
// lane of a fake core, in Debian's Chromium driven by Playwright, while a
// "vm-db-trades" batch arrives for every root every 250 ms. Measures how busy the
// page's main thread is: the growth of Chromium's TaskDuration metric (CDP
// Performance) over the wall time of the measured window. Runs on two cores
// (taskset -c 0,1) unless VM_BENCH_PINNED=1 says it already does.
//
//   node bench/grid-live/run.mjs                    BENCH_SECONDS=30 measured, after 5 s of warm-up
//   BENCH_PROFILE=1 node bench/grid-live/run.mjs    also the page's top functions by self time
//
// Figures are reported, never asserted.

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows, printTopSelfTimes } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const seconds = Math.max(5, Number(process.env.BENCH_SECONDS ?? 30) || 30);
const profiling = process.env.BENCH_PROFILE === "1";
const goal = 0.3;
const { page, origin, version, close } = await openBenchPage({
  dir: here,
  viewport: { width: 1920, height: 1080 },
  background: "#0a0e17",
});
try {
  const opened = Date.now();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__bench && window.__bench.subscribed() === 16, null, { timeout: 120_000 });
  await page.waitForFunction(
    () => [...document.querySelectorAll('canvas[data-layer="series"]')].filter((c) => c.width > 0).length === 64,
    null,
    { timeout: 120_000 },
  );
  const readyMs = Date.now() - opened;
  const { buildMs, minutes } = await page.evaluate(() => ({
    buildMs: window.__bench.buildMs,
    minutes: window.__bench.minutesPerRoot,
  }));

  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "timeTicks" });
  const taskSeconds = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;

  await page.evaluate(() => window.__bench.startTrades());
  await page.waitForTimeout(5_000);
  if (profiling) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 500 });
    await cdp.send("Profiler.start");
  }
  const busy0 = await taskSeconds();
  const wall0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const busy1 = await taskSeconds();
  const wall1 = performance.now();
  if (profiling) {
    const { profile } = await cdp.send("Profiler.stop");
    printTopSelfTimes(profile, 30);
  }
  const batches = await page.evaluate(() => window.__bench.stopTrades());
  const ratio = (busy1 - busy0) / ((wall1 - wall0) / 1000);

  printRows(
    `grid-live: 8 × 8 cells, 16 roots, ${minutes.toLocaleString("en-US")} stored minutes a root, a batch a root every 250 ms · ` +
      `${version} · cores ${pinnedCores()} · load ${loadavg()
        .map((l) => l.toFixed(1))
        .join(" ")}`,
    [
      ["measured s", "batches", "page build ms", "ready s", "main busy", "goal", "met"],
      [
        ((wall1 - wall0) / 1000).toFixed(1),
        batches,
        buildMs.toFixed(0),
        (readyMs / 1000).toFixed(1),
        ratio.toFixed(3),
        `< ${goal}`,
        ratio < goal ? "yes" : "no",
      ],
    ],
  );
} finally {
  await close();
}
