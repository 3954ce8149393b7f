#!/usr/bin/env node
// The chart replay benchmark in Debian's Chromium: the frames of frames.ts (the
// sample's newest session replayed in the recent view, the cursor moved on 1 and
// 30 bars a frame, each frame the chart pipeline and a repaint ended by a
// one-pixel read) on a 1600 x 900 canvas of a page, text drawn by fillText and by
// the glyph atlas. Runs on two cores (taskset -c 0,1) unless VM_BENCH_PINNED=1
// says it already does. Figures are reported, never asserted.
//
//   node bench/chart-replay/browser.mjs

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const f = (v, d = 2) => v.toFixed(d);
const load0 = loadavg()[0];
const { page, origin, version, close } = await openBenchPage({ dir: here, viewport: { width: 1600, height: 900 } });
try {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => !!window.__bench);
  const rows = [
    [
      "bars/frame",
      "text",
      "first ms",
      "frame p50 ms",
      "frame p99 ms",
      "max ms",
      "derive p50/p99 ms",
      "paint p50/p99 ms",
      "profiles built/frame",
    ],
  ];
  // Turns: each case once, then each again, keeping the lower p50 of the two.
  const cases = ["1", "30"].flatMap((step) => ["fillText", "atlas"].map((kind) => [Number(step), kind]));
  const kept = new Map();
  for (let round = 0; round < 2; round++)
    for (const [step, kind] of cases) {
      const r = await page.evaluate(([s, k]) => window.__bench.run(s, k), [step, kind]);
      const key = `${step}|${kind}`;
      if (!kept.has(key) || r.p50 < kept.get(key).p50) kept.set(key, r);
    }
  for (const [step, kind] of cases) {
    const r = kept.get(`${step}|${kind}`);
    rows.push([
      step,
      kind,
      f(r.coldMs, 1),
      f(r.p50),
      f(r.p99),
      f(r.max),
      `${f(r.deriveP50)} / ${f(r.deriveP99)}`,
      `${f(r.paintP50)} / ${f(r.paintP99)}`,
      f(r.buildsPerFrame),
    ]);
  }
  printRows(
    `Chart replay in Chromium ${version}, 1600x900, recent view, cores ${pinnedCores()}, load average ${f(load0, 1)} -> ${f(loadavg()[0], 1)}`,
    rows,
  );
} finally {
  await close();
}
