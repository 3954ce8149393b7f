#!/usr/bin/env node
// The chart's text in Chromium: the recent fit of the sample (page.tsx) repainted
// on a canvas of the page with one fillText per letter or number against the
// glyph atlas (atlas.ts; drawn from its off-screen canvas, or from a bitmap of
// it), at device pixel ratios 1 and 2. Each case runs ROUNDS
// times by turns (the first round is a warm-up the engine compiles in) with
// RUNS repaints a round, each ending with a one-pixel read. Runs on two cores
// (taskset -c 0,1) unless VM_BENCH_PINNED=1 says it already does. Figures are
// reported, never asserted.
//
//   node bench/tpo-paint/text.mjs          RUNS=200, ROUNDS=4

import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const runs = Math.max(10, Number(process.env.RUNS ?? 200) || 200);
const rounds = Math.max(2, Number(process.env.ROUNDS ?? 4) || 4);
const cases = ["1", "2"].flatMap((dpr) => ["fillText", "atlas", "atlasBitmap"].map((kind) => [kind, Number(dpr)]));
const loadBefore = loadavg()[0];
const { page, origin, version, close } = await openBenchPage({
  dir: here,
  title: "TPO text",
  viewport: { width: 1600, height: 900 },
});
try {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__bench?.ready);
  const kept = new Map(cases.map(([kind, dpr]) => [`${kind} ${dpr}`, []]));
  for (let r = 0; r < rounds; r++) {
    // By turns, the order reversed every other round, so that neither painter always runs first.
    const order = r % 2 === 0 ? cases : [...cases].reverse();
    for (const [kind, dpr] of order) {
      const res = await page.evaluate(([k, d, n]) => window.__bench.run(k, d, n), [kind, dpr, runs]);
      if (r > 0) kept.get(`${kind} ${dpr}`).push(res);
    }
  }
  const f = (v) => v.toFixed(2);
  const span = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[0] === s[s.length - 1] ? f(s[0]) : `${f(s[0])}-${f(s[s.length - 1])}`;
  };
  const rows = [["text", "dpr", "first ms", "p50 ms", "p99 ms", "max ms", "draw calls", "columns"]];
  for (const [kind, dpr] of cases) {
    const list = kept.get(`${kind} ${dpr}`);
    rows.push([
      kind,
      String(dpr),
      span(list.map((x) => x.firstMs)),
      span(list.map((x) => x.p50)),
      span(list.map((x) => x.p99)),
      span(list.map((x) => x.max)),
      String(list[0].calls),
      String(list[0].columns),
    ]);
  }
  printRows(
    `TPO text in Chromium ${version}, recent fit of the sample, 1600x900, ${runs} repaints x ${rounds - 1} rounds ` +
      `(ranges over the rounds), cores ${pinnedCores()}, load average ${loadBefore.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`,
    rows,
  );
} finally {
  await close();
}
