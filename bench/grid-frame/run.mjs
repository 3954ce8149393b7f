#!/usr/bin/env node
// Grid-frame benchmark: one chart cell of 124,200 one-minute bars (candles, VWAP,
// EMA 9 and 21, volume and RSI panes) in Debian's Chromium, driven by Playwright:
// wheel zooms from the home view out to all slots, drag pans at three zoom levels,
// and crosshair moves at home and with all slots shown. Each input is timed to the
// end of drawing the canvas it repaints, from the event's creation (what the goals
// read) and from its dispatch to the page (the cell's own share). Runs on two
// cores (taskset -c 0,1) unless VM_BENCH_PINNED=1 says it already runs pinned, e.g.
// `VM_BENCH_PINNED=1 taskset -c 8,9 node bench/grid-frame/run.mjs`.
//
//   node bench/grid-frame/run.mjs            ROUNDS=5 by default (wheel rounds)
//   BENCH_IND=vwap,ema node bench/grid-frame/run.mjs   only these indicators (what each costs)
//   BENCH_PROFILE=1 node bench/grid-frame/run.mjs      also the page's top functions by self time
//   BENCH_DRAWINGS=1 node bench/grid-frame/run.mjs     with 150 drawings of every kind and 2 pictures
//   BENCH_TRACE=1 node bench/grid-frame/run.mjs        also where each kind of input waits (Chromium's trace)
//
// Figures are reported, never asserted.

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows, printTopSelfTimes } from "../lib/browser.mjs";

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

  // BENCH_TRACE=1: Chromium's trace of the measured inputs, for the stages of each input's latency.
  const browser = process.env.BENCH_TRACE === "1" ? page.context().browser() : null;
  if (browser) await browser.startTracing(page, { categories: ["input"] });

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

  if (browser) printLatencyStages(JSON.parse((await browser.stopTracing()).toString("utf8")));
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    printTopSelfTimes(profile);
  }
  const { frames, work } = await page.evaluate(() => ({ frames: window.__bench.frames, work: window.__bench.work }));
  const pct = (xs, p) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
  };
  // The goals read the time from the event's creation to the canvas drawn, the wait
  // for the frame that dispatches it included; that wait is set by how the driver
  // delivers each kind of input (a wheel through the DevTools protocol waits for a
  // frame to be drawn first, then for the next frame), shown apart as "wait p50".
  // A rest (the layers painted again once a gesture rests) has no goal of its own.
  const goals = { wheel: 16, drag: 16, crosshair: 3 };
  const rows = [
    [
      "input",
      "frames",
      "p50 ms",
      "p99 ms",
      "max ms",
      "wait p50 ms",
      "handler p50 ms",
      "handler p99 ms",
      "goal p99 ms",
      "goal",
    ],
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
      // From the event's creation to its dispatch to the page.
      pct(
        xs.map((x, i) => x - work[k][i]),
        50,
      ).toFixed(2),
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

/**
 * The medians of the stages Chromium times for each input (its "EventLatency" trace
 * events): from the event's creation to the browser's main thread sending it on, to the
 * page's compositor thread, from there to the page's main thread (where wheel and pointer
 * moves wait for the next frame) and the main thread's handling. The DevTools protocol
 * sends each wheel as two events with one creation time, the second (its phase end, no
 * delta) to no listener: counted apart.
 */
function printLatencyStages(trace) {
  const events = (Array.isArray(trace) ? trace : trace.traceEvents)
    .filter((e) => (e.ph === "b" || e.ph === "e") && String(e.cat).split(",").includes("input.scrolling"))
    .sort((a, b) => a.ts - b.ts);
  const open = new Map();
  const done = [];
  for (const e of events) {
    const key = `${e.pid}:${e.id2?.local ?? e.id}`;
    if (e.name === "EventLatency" && e.ph === "b") {
      open.set(key, { type: e.args.event_latency.event_type, created: e.ts, begun: new Map(), stages: new Map() });
      continue;
    }
    const r = open.get(key);
    if (!r) continue;
    if (e.name === "EventLatency") {
      done.push(r);
      open.delete(key);
    } else if (e.ph === "b") r.begun.set(e.name, e.ts);
    else if (r.begun.has(e.name)) r.stages.set(e.name, (e.ts - r.begun.get(e.name)) / 1000);
  }
  const groups = new Map();
  let lastWheel = null;
  for (const r of done) {
    let type = r.type;
    if (type === "MOUSE_WHEEL") {
      if (lastWheel === r.created) type = "MOUSE_WHEEL phase end";
      lastWheel = r.created;
    }
    if (!groups.has(type)) groups.set(type, []);
    groups.get(type).push(r);
  }
  const stages = [
    "GenerationToBrowserMain",
    "BrowserMainToRendererCompositor",
    "RendererCompositorToMain",
    "RendererMainProcessing",
  ];
  const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length === 0 ? NaN : s[Math.floor(s.length / 2)];
  };
  const rows = [["event", "count", ...stages.map((n) => `${n} p50 ms`)]];
  for (const [type, rs] of groups) {
    if (rs.length < 5) continue;
    rows.push([
      type,
      String(rs.length),
      ...stages.map((n) => median(rs.filter((r) => r.stages.has(n)).map((r) => r.stages.get(n))).toFixed(2)),
    ]);
  }
  printRows("where each input waits (Chromium's trace, all inputs of the measured part)", rows);
}
