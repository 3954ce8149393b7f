#!/usr/bin/env node
// TPO canvas gestures in Chromium: the fixture page of the browser tests
// (e2e/fixtures/chart-gestures-case.tsx, the sample's 21 newest sessions with the
// first-start sets, 1600 x 900) zoomed by 120 wheel events (in and out by turns) and panned by a drag of
// 120 steps, one step per animation frame; then 200 pointer moves without a press.
// Per frame: the time from the frame's start to the end of its callbacks (the
// paint and the pointer layer's update) and the paint alone. Then, on a fresh page
// at the first-start view (the recent fit: the 5 newest days), 200 live batches,
// one per frame: a minute added to the developing day (`__gest.liveStep`, the
// program's `withNextMinute`), timed from the batch to the end of the task in which
// React rendered the new dataset and the canvas painted it, with the chart
// pipeline's derivation and the paint alone. Figures are reported, never asserted.
//
//   node bench/tpo-paint/browser.mjs          (VM_E2E_PORT, default 41790; VM_CHROMIUM)
//   BENCH_PROFILE=1 node bench/tpo-paint/browser.mjs   also the page's top functions over the live batches

import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { printTopSelfTimes } from "../lib/browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const port = Number(process.env.VM_E2E_PORT ?? 41790);
const { chromium } = createRequire(join(root, "frontend", "package.json"))("playwright-core");

const server = spawn(process.execPath, [join(root, "e2e", "support", "serve.mjs")], {
  env: { ...process.env, VM_E2E_PORT: String(port) },
  stdio: ["ignore", "pipe", "inherit"],
});
const base = `http://127.0.0.1:${port}`;
async function waitReady() {
  for (let i = 0; i < 600; i++) {
    try {
      if ((await fetch(`${base}/__e2e/ready`)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 300));
  }
  throw new Error("the page server did not start");
}

const q = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { n: s.length, p50: q(s, 0.5), p99: q(s, 0.99), max: s[s.length - 1] };
};
const f = (v) => v.toFixed(2);

/** The fixture page with its chart painted at the first-start view, fonts loaded. */
async function openChart(page) {
  await page.goto(`${base}/__fixtures/?case=chart-gestures&days=21&h=900`);
  await page.waitForFunction(() => !!window.__gest?.last.main?.camera);
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
}

/**
 * A fresh page's chart at its first-start view, then `n` live batches, one per frame.
 * Each batch arrives in a task after a frame, as a feed's event does; React renders
 * the new dataset in a task of its own, and the canvas paints in its commit. The
 * frame's work is from the batch to a message posted after it that arrives once
 * the paint was made (the tasks in between: React's render and commit, the
 * pipeline's derivation and the paint).
 */
async function liveBatches(page, cdp, n = 200) {
  await openChart(page);
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
    await cdp.send("Profiler.start");
  }
  const out = await page.evaluate(async (n) => {
    const g = window.__gest;
    const afterFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const message = () =>
      new Promise((r) => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => {
          ch.port1.close();
          r();
        };
        ch.port2.postMessage(0);
      });
    const out = [];
    for (let i = 0; i < n; i++) {
      await afterFrame();
      const paints = g.paintMs.length;
      const derives = g.deriveMs.length;
      const t0 = performance.now();
      g.liveStep();
      for (let k = 0; k < 100 && g.paintMs.length === paints; k++) await message();
      const frame = performance.now() - t0;
      out.push({
        frame,
        paint: g.paintMs.length > paints ? g.paintMs.at(-1) : null,
        derive: g.deriveMs.length > derives ? g.deriveMs.at(-1) : null,
      });
    }
    return out;
  }, n);
  if (cdp) {
    console.log(`the page's top functions by self time over ${n} live batches (100 µs samples):`);
    printTopSelfTimes((await cdp.send("Profiler.stop")).profile);
    console.log("");
  }
  return out;
}

let browser;
try {
  await waitReady();
  browser = await chromium.launch({
    executablePath: process.env.VM_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport: { width: 1600, height: 1100 } });
  await openChart(page);

  // One gesture step per frame, measured in a frame callback queued after the canvas's own.
  const frames = await page.evaluate(async () => {
    const canvas = document.querySelector("[data-testid=tpo-canvas]");
    const r = canvas.getBoundingClientRect();
    const at = { clientX: r.left + 700, clientY: r.top + 300, bubbles: true, cancelable: true };
    const g = window.__gest;
    const step = (fire) =>
      new Promise((resolve) => {
        const before = g.paintMs.length;
        fire();
        requestAnimationFrame((ts) =>
          resolve({ frame: performance.now() - ts, paint: g.paintMs.length > before ? g.paintMs.at(-1) : null }),
        );
      });
    const wheel = [];
    for (let i = 0; i < 120; i++) {
      // In and out in runs of 15 steps: the zoom a trader makes, within a few times the fit.
      const deltaY = Math.floor(i / 15) % 2 === 0 ? -60 : 60;
      wheel.push(await step(() => canvas.dispatchEvent(new WheelEvent("wheel", { ...at, deltaY }))));
    }
    const pointer = (type, dx, dy) =>
      canvas.dispatchEvent(
        new PointerEvent(type, {
          ...at,
          clientX: at.clientX + dx,
          clientY: at.clientY + dy,
          pointerId: 1,
          button: 0,
          buttons: type === "pointerup" ? 0 : 1,
          isPrimary: true,
        }),
      );
    pointer("pointerdown", 0, 0);
    const drag = [];
    for (let i = 1; i <= 120; i++) drag.push(await step(() => pointer("pointermove", i * 3, Math.sin(i / 9) * 40)));
    pointer("pointerup", 360, 0);
    return { wheel, drag };
  });

  const box = await page.getByTestId("tpo-canvas").boundingBox();
  const paintsBefore = await page.evaluate(() => window.__gest.paints.main);
  for (let i = 0; i < 200; i++) await page.mouse.move(box.x + 50 + i * 6, box.y + 100 + (i % 30) * 15);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const paintsAfter = await page.evaluate(() => window.__gest.paints.main);
  const crosshair = await page.locator("[data-testid=tpo-crosshair]").count();

  // BENCH_PROFILE=1: the page's CPU profile over the live batches, its top functions by self time.
  const cdp = process.env.BENCH_PROFILE === "1" ? await page.context().newCDPSession(page) : null;
  frames.live = await liveBatches(page, cdp);

  const rows = [];
  for (const [name, list] of Object.entries(frames)) {
    const fr = stats(list.map((x) => x.frame));
    const pt = stats(list.filter((x) => x.paint !== null).map((x) => x.paint));
    const dv = list.some((x) => typeof x.derive === "number")
      ? stats(list.filter((x) => x.derive !== null).map((x) => x.derive))
      : null;
    rows.push([
      name,
      fr.n,
      f(fr.p50),
      f(fr.p99),
      f(fr.max),
      pt.n,
      f(pt.p50),
      f(pt.p99),
      dv ? f(dv.p50) : "-",
      dv ? f(dv.p99) : "-",
    ]);
  }
  const head = [
    "gesture",
    "frames",
    "frame p50 ms",
    "frame p99 ms",
    "frame max ms",
    "paints",
    "paint p50 ms",
    "paint p99 ms",
    "derive p50 ms",
    "derive p99 ms",
  ];
  console.log(`TPO canvas in Chromium, 1600x900 chart, 21 sessions`);
  const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
  const line = (cells) => cells.map((c, i) => String(c).padStart(widths[i])).join("  ");
  console.log(line(head));
  console.log(widths.map((w) => "-".repeat(w)).join("  "));
  for (const r of rows) console.log(line(r));
  console.log(`200 pointer moves: ${paintsAfter - paintsBefore} canvas paints, crosshair shown: ${crosshair > 0}`);
} finally {
  await browser?.close();
  server.kill();
}
