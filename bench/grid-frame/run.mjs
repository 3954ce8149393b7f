#!/usr/bin/env node
// Grid-frame benchmark: one chart cell of 124,200 one-minute bars (candles, VWAP,
// EMA 9 and 21, volume and RSI panes) in Debian's Chromium, driven by Playwright:
// wheel zooms from the home view out to all slots, drag pans at three zoom levels,
// and crosshair moves at home and with all slots shown. A frame is the time from
// the input event to the end of drawing the canvas it repaints. Runs on two cores
// (taskset -c 0,1) unless VM_BENCH_PINNED=1 says it already does.
//
//   node bench/grid-frame/run.mjs            ROUNDS=5 by default (wheel rounds)
//   BENCH_IND=vwap,ema node bench/grid-frame/run.mjs   only these indicators (what each costs)
//   BENCH_PROFILE=1 node bench/grid-frame/run.mjs      also the page's top functions by self time
//   BENCH_DRAWINGS=1 node bench/grid-frame/run.mjs     with 150 drawings of every kind and 2 pictures
//
// Figures are reported, never asserted.

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const rounds = Math.max(1, Number(process.env.ROUNDS ?? 5) || 5);
const { page, origin, version, close } = await openBenchPage({
  dir: here,
  viewport: { width: 1320, height: 760 },
});
try {
  const query = new URLSearchParams();
  if (process.env.BENCH_IND !== undefined) query.set("ind", process.env.BENCH_IND);
  if (process.env.BENCH_DRAWINGS === "1") query.set("drawings", "1");
  await page.goto(`${origin}/${query.size > 0 ? `?${query}` : ""}`);
  await page.waitForFunction(() => window.__bench && document.querySelector('canvas[data-layer="series"]'));
  await page.evaluate(() => document.fonts.ready);
  const { bars, buildMs } = await page.evaluate(() => ({ bars: window.__bench.bars, buildMs: window.__bench.buildMs }));
  const cell = await page.locator('[data-testid="grid-chart"]').boundingBox();
  const cx = cell.x + cell.width / 2;
  const cy = cell.y + 200;
  const mode = (m) => page.evaluate((x) => window.__bench.setMode(x), m);
  const resetButton = page.getByRole("button", { name: "Reset view (fit all bars, auto price scale)" });
  const reset = { click: async () => ((await resetButton.isEnabled()) ? resetButton.click() : undefined) };
  const zoomOutDisabled = () => page.getByRole("button", { name: "Zoom out" }).isDisabled();

  // Warm-up: the engine compiles the paths once.
  await page.mouse.move(cx, cy);
  for (let k = 0; k < 10; k++) await page.mouse.wheel(0, 100);
  if (!(await resetButton.isEnabled())) throw new Error("the wheel did not zoom the chart");
  await reset.click();

  // BENCH_PROFILE=1: the page's CPU profile over the measured inputs, its top functions by self time.
  const cdp = process.env.BENCH_PROFILE === "1" ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
  }

  // Wheel from home to all slots, `rounds` times.
  for (let r = 0; r < rounds; r++) {
    await page.mouse.move(cx, cy);
    await mode("wheel");
    for (let k = 0; k < 80 && !(await zoomOutDisabled()); k++) await page.mouse.wheel(0, 100);
    await mode("idle");
    await reset.click();
  }

  // Drag pans at home, at about 10,000 and at about 60,000 slots.
  const pan = async () => {
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await mode("drag");
    for (let k = 1; k <= 60; k++) await page.mouse.move(cx + (k % 30 < 15 ? k % 15 : 15 - (k % 15)) * 12, cy);
    await mode("idle");
    await page.mouse.up();
  };
  await reset.click();
  await pan();
  await page.mouse.move(cx, cy);
  for (let k = 0; k < 27; k++) await page.mouse.wheel(0, 100);
  await pan();
  for (let k = 0; k < 13; k++) await page.mouse.wheel(0, 100);
  await pan();

  // Crosshair moves at home and with every slot shown.
  const sweep = async () => {
    await mode("crosshair");
    for (let k = 0; k < 150; k++) await page.mouse.move(cell.x + 20 + ((k * 7) % 1100), cy + ((k * 13) % 300));
    await mode("idle");
  };
  await reset.click();
  const paintsBefore = await page.evaluate(() => window.__bench.drawingPaints());
  await sweep();
  const crosshairDrawingPaints = (await page.evaluate(() => window.__bench.drawingPaints())) - paintsBefore;
  for (let k = 0; k < 80 && !(await zoomOutDisabled()); k++) await page.mouse.wheel(0, 100);
  await sweep();

  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    const self = new Map();
    const dt = new Map();
    profile.samples.forEach((id, k) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[k] ?? 0)));
    for (const n of profile.nodes) {
      const f = n.callFrame;
      const key = `${f.functionName || "(anonymous)"} ${path.basename(f.url)}:${f.lineNumber + 1}`;
      self.set(key, (self.get(key) ?? 0) + (dt.get(n.id) ?? 0) / 1000);
    }
    const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 25);
    for (const [k, ms] of top) console.log(`${ms.toFixed(1).padStart(9)} ms  ${k}`);
  }
  const { frames, work } = await page.evaluate(() => ({ frames: window.__bench.frames, work: window.__bench.work }));
  const pct = (xs, p) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
  };
  // A rest (the layers painted again once a gesture rests) has no goal of its own.
  const goals = { wheel: 16, drag: 16, crosshair: 3 };
  const rows = [
    ["input", "frames", "p50 ms", "p99 ms", "max ms", "handler p50 ms", "handler p99 ms", "goal p99 ms", "goal"],
  ];
  for (const [k, xs] of Object.entries(frames)) {
    if (xs.length === 0) continue;
    const p99 = pct(xs, 99);
    rows.push([
      k,
      String(xs.length),
      pct(xs, 50).toFixed(2),
      p99.toFixed(2),
      Math.max(...xs).toFixed(2),
      pct(work[k], 50).toFixed(2),
      pct(work[k], 99).toFixed(2),
      goals[k] === undefined ? "-" : String(goals[k]),
      goals[k] === undefined ? "-" : p99 <= goals[k] ? "met" : "missed",
    ]);
  }
  printRows(
    `grid frame, ${bars} bars${process.env.BENCH_DRAWINGS === "1" ? ", 150 drawings and 2 pictures" : ""} ` +
      `(built in ${buildMs.toFixed(0)} ms; drawings canvas repainted ${crosshairDrawingPaints} times in 150 crosshair moves), ` +
      `Chromium ${version}, ` +
      `cores ${pinnedCores()}, load average ${loadavg()[0].toFixed(1)}`,
    rows,
  );
} finally {
  await close();
}
