#!/usr/bin/env node
// Panel-render benchmark: the read panel on its read tab in Debian's Chromium,
// driven by Playwright, built with React's profiling build (react-dom/client is
// aliased to react-dom/profiling so that <Profiler> reports in a production
// bundle). The page steps the panel through live updates of the sample's newest
// day and times each React update. Runs on two cores (taskset -c 0,1) unless
// VM_BENCH_PINNED=1 says it already does.
//
//   node bench/panel-render/run.mjs          ROUNDS=3 by default (passes over the 119 updates)
//   WARMUP=10                                 passes between the first measured ones and the warm ones
//
// The first passes after the page opens run while V8 still compiles the panel's
// code (on two cores its background compilers take turns with the page), so they
// are reported apart from the passes after the warm-up, the cost over a trading day.
// "waited ms" is how long the page's main thread sat ready to run without a core
// during the measured passes (/proc schedstat): time the panel did not spend working.
//
// Figures are reported, never asserted.

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, pinToTwoCores, pinnedCores, printRows } from "../lib/browser.mjs";
import { profilingAlias } from "./profiling.mjs";

pinToTwoCores(import.meta.url);

const here = path.dirname(fileURLToPath(import.meta.url));
const rounds = Math.max(1, Number(process.env.ROUNDS ?? 3) || 3);
const warmup = Math.max(0, Number(process.env.WARMUP ?? 10) || 0);

// The main threads of the renderer processes this run started: [pid, ns on a core, ns waiting for one].
function rendererThreads() {
  let listing = "";
  try {
    listing = execFileSync("ps", ["-eo", "pid=,ppid=,args="], { encoding: "utf8" });
  } catch {
    return [];
  }
  const procs = listing
    .split("\n")
    .map((l) => l.trim().split(/\s+/))
    .filter((a) => a.length > 2)
    .map(([pid, ppid, ...args]) => ({ pid: Number(pid), ppid: Number(ppid), args: args.join(" ") }));
  const mine = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs)
      if (mine.has(p.ppid) && !mine.has(p.pid)) {
        mine.add(p.pid);
        grew = true;
      }
  }
  const out = [];
  for (const p of procs) {
    if (!mine.has(p.pid) || !p.args.includes("--type=renderer")) continue;
    try {
      const [run, wait] = readFileSync(`/proc/${p.pid}/task/${p.pid}/schedstat`, "utf8").split(" ").map(Number);
      out.push([p.pid, run, wait]);
    } catch {
      // Gone, or no schedstat on this kernel.
    }
  }
  return out;
}

/** Runs `fn` and returns its result with the page's main thread's wait for a core, in ms (NaN when unknown). */
async function withWait(fn) {
  const before = new Map(rendererThreads().map(([pid, run, wait]) => [pid, [run, wait]]));
  const result = await fn();
  // The page's renderer is the one that ran the most meanwhile.
  let best = null;
  for (const [pid, run, wait] of rendererThreads()) {
    const b = before.get(pid);
    if (b && (!best || run - b[0] > best.run)) best = { run: run - b[0], wait: wait - b[1] };
  }
  return { ...result, waitedMs: best ? best.wait / 1e6 : NaN };
}

const { page, origin, version, close } = await openBenchPage({
  dir: here,
  viewport: { width: 400, height: 960 },
  background: "#0a0e17",
  alias: profilingAlias(),
});
try {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__bench && document.querySelector('[role="tablist"]'));
  await page.evaluate(() => document.fonts.ready);
  const { buildMs, steps } = await page.evaluate(() => ({
    buildMs: window.__bench.buildMs,
    steps: window.__bench.steps,
  }));

  // One pass to load the code, the first measured passes, the warm-up, the warm passes.
  await page.evaluate(() => window.__bench.run("live", 1));
  const first = await withWait(() => page.evaluate((n) => window.__bench.run("live", n), rounds));
  if (warmup > 0) await page.evaluate((n) => window.__bench.run("live", n), warmup);
  const live = await withWait(() => page.evaluate((n) => window.__bench.run("live", n), rounds));
  const quiet = await withWait(() => page.evaluate((n) => window.__bench.run("quiet", n), rounds));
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
      "waited ms",
      "goal",
    ],
  ];
  for (const [name, r] of [
    ["live, first", first],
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
      r.waitedMs.toFixed(0),
      p99 <= goal ? "met" : "missed",
    ]);
  }
  printRows(
    `panel render, read tab, ${steps} record sets (built in ${buildMs.toFixed(0)} ms), Chromium ${version}, ` +
      `cores ${pinnedCores()}, load average ${loadavg()[0].toFixed(1)}, warm-up ${warmup} passes, goal p99 ${goal} ms`,
    rows,
  );
} finally {
  await close();
}
