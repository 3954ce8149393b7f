// Shared by the bench.ts files: percentiles, the collector's pauses, the thread's
// time on a core and waiting for one, and a trade tape on a random walk. Runs inside the
// bundled case process, never in the runner.

import { readFileSync } from "node:fs";
import { PerformanceObserver } from "node:perf_hooks";
import type { Trade } from "../../frontend/analytics/types";

/** The value at quantile q of an ascending list. */
export function percentile(sorted: readonly number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

/**
 * Watches the collector from now on. `gc` runs a full collection when Node was
 * started with --expose-gc (the harness does), else nothing; `pausedIn` counts the
 * spans [start, end] (performance.now() times) during which a collection started.
 * The collector's entries arrive through the event loop: await a turn before
 * counting.
 */
export function watchCollector() {
  const starts: number[] = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) starts.push(e.startTime);
  }).observe({ entryTypes: ["gc"] });
  const gc = (globalThis as { gc?: () => void }).gc ?? (() => undefined);
  const pausedIn = (spans: readonly (readonly [number, number])[]) =>
    spans.filter(([a, z]) => starts.some((g) => g >= a && g <= z)).length;
  return { gc, pausedIn };
}

/** One field of this thread's Linux schedstat (0: time on a core, 1: time waiting for one), in ms; else NaN. */
function schedstatMs(field: 0 | 1): number {
  try {
    return Number(readFileSync("/proc/thread-self/schedstat", "utf8").split(" ")[field]) / 1e6;
  } catch {
    return NaN;
  }
}

/**
 * CPU time of this thread in ms (Linux): unlike the wall clock it leaves out the
 * time the thread waited for a core, so that ratios survive a loaded machine.
 */
export function threadCpuMs(): number {
  return schedstatMs(0);
}

/**
 * How long this thread has waited, runnable, for a core, in ms (Linux schedstat),
 * else NaN. The count is brought up to date each time the thread gets a core back,
 * so the difference over a call is exact: time the call's wall clock spent with
 * the thread off the cores (another thread of the process, or of the machine, on
 * them), not in its own work.
 */
export function threadWaitMs(): number {
  return schedstatMs(1);
}

/**
 * Batches of trades every 250 ms from `from`: a random walk on the tick (one trade
 * in ten moves a tick), sizes 1 to 10 weighted to the small ones, the aggressor
 * side from `side` of the same draw.
 */
export function tradeBatches(o: {
  rand: () => number;
  from: number;
  price: number;
  tick: number;
  batches: number;
  perBatch: number;
  side: (r: number) => number;
}): Trade[][] {
  const out: Trade[][] = [];
  let p = o.price;
  for (let b = 0; b < o.batches; b++) {
    const batch: Trade[] = [];
    for (let i = 0; i < o.perBatch; i++) {
      if (o.rand() < 0.1) p += (o.rand() < 0.5 ? -1 : 1) * o.tick;
      const r = o.rand();
      batch.push({
        tMs: o.from + b * 250 + (i * 250) / o.perBatch,
        price: p,
        size: 1 + Math.floor(r * r * 10),
        s: o.side(r),
      });
    }
    out.push(batch);
  }
  return out;
}
