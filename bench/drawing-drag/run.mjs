#!/usr/bin/env node
// Drawing-drag benchmark: a drag of one of 200 pinned drawings in the chart's drawing
// layer, in Debian's Chromium driven by Playwright. Each of 300 pointer moves (one a
// frame) sends a patch, the layer applies the pins and commits; at the next frame the
// store serialises the chart list and writes it to local storage. Runs on two cores (taskset -c 0,1)
// unless VM_BENCH_PINNED=1 says it already does.
//
//   node bench/drawing-drag/run.mjs            MOVES=300, ROUNDS=3 drags (the first is a warm-up)
//
// Target (reported, never asserted): p99 of one move at most 4 ms on 2 cores.

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const moves = Math.max(1, Number(process.env.MOVES ?? 300) || 300);
const rounds = Math.max(2, Number(process.env.ROUNDS ?? 3) || 3);
const { page, origin, version, close } = await openBenchPage({ dir: here, viewport: { width: 1480, height: 880 } });
try {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__bench?.ready && document.querySelector("[data-drawing-id]"));
  const commit = [];
  const laidOut = [];
  const frame = [];
  for (let r = 0; r < rounds; r++) {
    const target = `cd:${(r * 37) % 200}`;
    const run = await page.evaluate(([n, id]) => window.__bench.drag(n, id), [moves, target]);
    if (r === 0) continue; // warm-up: the engine compiles the paths once
    commit.push(...run.commitMs);
    laidOut.push(...run.laidOutMs);
    frame.push(...run.frameMs);
  }
  const parts = await page.evaluate((n) => window.__bench.parts(n), moves);
  const pct = (xs, p) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
  };
  const row = (name, xs, goal) => [
    name,
    String(xs.length),
    pct(xs, 50).toFixed(3),
    pct(xs, 99).toFixed(3),
    Math.max(...xs).toFixed(3),
    goal === undefined ? "" : pct(xs, 99) <= goal ? "met" : "missed",
  ];
  printRows(
    `drawing drag, ${await page.evaluate(() => window.__bench.count)} drawings, list ${parts.bytes} bytes, ` +
      `Chromium ${version}, cores ${pinnedCores()}, load average ${loadavg()[0].toFixed(1)}`,
    [
      ["step", "moves", "p50 ms", "p99 ms", "max ms", "<= 4 ms"],
      row("move to commit", commit, 4),
      row("move to layout", laidOut, 4),
      row("move and its write", frame, 4),
      row("patch", parts.patch),
      row("applyPins", parts.pins),
      row("serialise", parts.text),
      row("write", parts.write),
    ],
  );
} finally {
  await close();
}
