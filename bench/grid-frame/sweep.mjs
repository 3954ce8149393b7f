#!/usr/bin/env node
// The series canvas of a grid chart cell painted at every wheel step from the home
// view (200 slots) out to all 124,200 slots, in Debian's Chromium: each step's median
// cost (drawing and rasterising, read back by one pixel) painted in full without
// layers, as a wheel step with the cell's layers in mid-gesture, and as 12 px pans
// with them. Runs on two cores (taskset -c 0,1) unless VM_BENCH_PINNED=1 says it
// already does.
//
//   node bench/grid-frame/sweep.mjs         ROUNDS=9 by default
//
// Figures are reported, never asserted.

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows, printTopSelfTimes } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const rounds = Math.max(3, Number(process.env.ROUNDS ?? 9) || 9);
const load = loadavg()[0];
const { page, origin, version, close } = await openBenchPage({
  dir: path.join(here, "sweep"),
  viewport: { width: 1300, height: 760 },
});
try {
  await page.goto(`${origin}/${process.env.BENCH_IND !== undefined ? `?ind=${process.env.BENCH_IND}` : ""}`);
  await page.waitForFunction(() => window.__sweep !== undefined);
  await page.evaluate(() => document.fonts.ready);
  // BENCH_AT=slots: only the step nearest that many slots, with the page's top functions by self time.
  const only = Number(process.env.BENCH_AT ?? 0) || 0;
  if (only > 0) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
    const r = await page.evaluate(
      ([n, at, d]) => window.__sweep.run(d, n, at),
      [rounds, only, Number(process.env.BENCH_DPR ?? 1) || 1],
    );
    const { profile } = await cdp.send("Profiler.stop");
    printTopSelfTimes(profile, 20);
    console.log(r);
    process.exit(0);
  }
  const f = (x) => (Number.isFinite(x) ? x.toFixed(2) : "-");
  for (const dpr of [1, 2]) {
    const steps = await page.evaluate(([d, n]) => window.__sweep.run(d, n), [dpr, rounds]);
    const rows = [["slots", "full paint ms", "wheel step ms", "pan ms", "still ms"]];
    for (const r of steps) rows.push([String(r.count), f(r.direct), f(r.wheel), f(r.pan), f(r.still)]);
    printRows(
      `grid series canvas by zoom, DPR ${dpr}, medians of ${rounds}, Chromium ${version}, cores ${pinnedCores()}, load average ${load.toFixed(1)}`,
      rows,
    );
  }
} finally {
  await close();
}
