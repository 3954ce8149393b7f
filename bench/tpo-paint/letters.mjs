#!/usr/bin/env node
// The three ways of writing the TPO letters inside the columns' layers, measured
// in Debian's Chromium (bench/tpo-paint/letters/page.tsx): every layer of the
// recent view painted afresh, by turns, at device pixel ratio 1 and 2. Runs on
// two cores (taskset -c 0,1) unless VM_BENCH_PINNED=1 says it already does.
//
//   node bench/tpo-paint/letters.mjs        ROUNDS=30 by default
//
// Figures are reported, never asserted.

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const rounds = Math.max(3, Number(process.env.ROUNDS ?? 30) || 30);
const load = loadavg()[0];
const { page, origin, version, close } = await openBenchPage({
  dir: path.join(here, "letters"),
  viewport: { width: 1600, height: 900 },
});
try {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__letters !== undefined);
  await page.evaluate(() => document.fonts.ready);
  const q = (s, p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  const rows = [["text", "dpr", "layers", "p50 ms", "p99 ms", "max ms", "pixels unlike fillText's"]];
  for (const dpr of [1, 2]) {
    const result = await page.evaluate(([d, n]) => window.__letters.run(d, n), [dpr, rounds]);
    for (const r of result) {
      const s = [...r.times].sort((a, b) => a - b);
      rows.push([
        r.kind,
        r.dpr,
        r.layers,
        q(s, 0.5).toFixed(2),
        q(s, 0.99).toFixed(2),
        s.at(-1).toFixed(2),
        r.differFromFillText,
      ]);
    }
  }
  printRows(
    `TPO letters in Chromium ${version}, every layer of the recent view painted afresh, ${rounds} rounds by turns, ` +
      `cores ${pinnedCores()}, load average ${load.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`,
    rows,
  );
} finally {
  await close();
}
