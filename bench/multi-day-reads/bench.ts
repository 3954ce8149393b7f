// One case of the multi-day reads benchmark, run in a fresh process so that
// "cold" means empty per-profile memos and nothing compiled yet.
//
//   node --expose-gc bench.mjs <days>
//
// Prints one JSON line with the figures; run.mjs collects them into a table.

import {
  bracketPosition,
  buildProfile,
  computeCompass,
  confluenceClusters,
  dayKeyOfDayNumber,
  findBalanceAreas,
  generateSession,
  ibExtensionStats,
  magnetConfluenceRefs,
  magnetLadder,
  mulberry32,
  rowHeightOf,
  weekdayOfDayNumber,
  type BalanceDay,
  type Bar,
  type CompassInput,
  type ConfluenceRef,
  type Profile,
} from "../../frontend/analytics";

import { PerformanceObserver } from "node:perf_hooks";

const DAY = 86_400_000;
const TICK = 0.25;
const CONFIG = { tickSize: TICK };
const UPDATES = 400;
/** Updates left out of the percentiles while the compiler settles on the update path (the first is reported). */
const WARMUP = 20;

/** RTH sessions of the built-in generator on consecutive weekdays ending 2026-06-19, each opening near the last close. */
function makeDays(days: number): Bar[][] {
  const dayNumbers: number[] = [];
  for (let d = Math.floor(Date.UTC(2026, 5, 19) / DAY); dayNumbers.length < days; d--) {
    const wd = weekdayOfDayNumber(d);
    if (wd !== 0 && wd !== 6) dayNumbers.unshift(d);
  }
  const drift = mulberry32(20260619);
  let base = 5300;
  return dayNumbers.map((d, i) => {
    const bars = generateSession({ seed: 1000 + i, date: dayKeyOfDayNumber(d), basePrice: base, tickSize: TICK });
    base = bars[bars.length - 1].close + Math.round((drift() - 0.5) * 40) * TICK; // overnight moves, some gaps
    return bars;
  });
}

function ms(from: bigint): number {
  return Number(process.hrtime.bigint() - from) / 1e6;
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function percentile(values: number[], q: number): number {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

interface Timings {
  ladder: number;
  clusters: number;
  brackets: number;
  compass: number;
}

/** The four reads the chart reruns on every live batch, as the chart chains them. */
function reads(profiles: readonly Profile[], t: Timings) {
  const last = profiles[profiles.length - 1];
  const prior = profiles[profiles.length - 2];
  const price = last.close;

  let start = process.hrtime.bigint();
  const ladder = magnetLadder(profiles, { lvn: { interiorMax: 200, edgeMax: 100 }, travelDir: "up" });
  t.ladder = ms(start);

  start = process.hrtime.bigint();
  const magnets = [...ladder.above, ...ladder.below];
  const refs: ConfluenceRef[] = magnetConfluenceRefs(magnets, 2);
  // The chart's other references: the last five sessions' highs and lows.
  for (const p of profiles.slice(-6, -1)) {
    refs.push({ key: `hi:${p.label}`, kind: "sessionhilo", price: p.rangeHigh, label: "session H" });
    refs.push({ key: `lo:${p.label}`, kind: "sessionhilo", price: p.rangeLow, label: "session L" });
  }
  const confluence = confluenceClusters(refs, price, TICK);
  t.clusters = ms(start);

  start = process.hrtime.bigint();
  const days: BalanceDay[] = profiles.slice(0, -1).map((p, i) => ({
    day: `d${i}`,
    val: p.val,
    vah: p.vah,
    low: p.rangeLow,
    high: p.rangeHigh,
    close: p.close,
  }));
  const balance = findBalanceAreas(days, { letterSize: rowHeightOf(last.config) });
  const position = bracketPosition(balance, true, price);
  t.brackets = ms(start);

  start = process.hrtime.bigint();
  const input: CompassInput = {
    price,
    developingVa: last.vah > last.val ? { vah: last.vah, val: last.val } : null,
    priorVa: prior.vah > prior.val ? { vah: prior.vah, val: prior.val } : null,
    overnight: false,
    bracket: position,
    ib: { high: last.ibHigh, low: last.ibLow, complete: last.periods.length > 2 },
    cone: cone(profiles),
    dayRange: { high: last.rangeHigh, low: last.rangeLow },
    clusters: confluence.clusters.map((c) => ({ price: c.center })),
    magnets,
    otfDir: null,
    elongationDir: null,
    minuteEt: 720,
  };
  const compass = computeCompass(input);
  t.compass = ms(start);
  return { ladder, confluence, balance, compass };
}

// The IB cone comes from the IB statistics, which do not change while the last day trades.
let coneMemo: ReturnType<typeof ibExtensionStats> | undefined;
function cone(profiles: readonly Profile[]) {
  coneMemo ??= ibExtensionStats(profiles);
  return coneMemo;
}

async function main(): Promise<void> {
  const n = Number(process.argv[2] ?? 400);
  const bars = makeDays(n);
  // The last day is still trading: its bars arrive one minute at a time from minute 240 on.
  const upTo = (minutes: number) => bars[n - 1].slice(0, minutes);
  let t0 = process.hrtime.bigint();
  const profiles = bars.map((b, i) => buildProfile(i === n - 1 ? upTo(240) : b, CONFIG));
  const profilesMs = ms(t0);
  cone(profiles);

  gc();
  const timing: Timings = { ladder: 0, clusters: 0, brackets: 0, compass: 0 };
  t0 = process.hrtime.bigint();
  const cold = reads(profiles, timing);
  const coldMs = ms(t0);
  const coldParts = { ...timing };

  // Collector pauses, to tell the updates they fell into apart (the garbage is mostly the
  // profile builder's, whose work is not part of the reads).
  const pauses: [number, number][] = [];
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) pauses.push([e.startTime, e.startTime + e.duration]);
  });
  observer.observe({ entryTypes: ["gc"] });

  // Live updates: a new profile for the last day per minute, every other profile unchanged.
  const totals: number[] = [];
  const parts: Timings[] = [];
  const spans: [number, number][] = [];
  const leastOf3: number[] = [];
  let live = profiles;
  let result = cold;
  for (let u = 0; u < UPDATES; u++) {
    live = live.slice();
    live[n - 1] = buildProfile(upTo(241 + (u % 149)), CONFIG);
    const from = performance.now();
    t0 = process.hrtime.bigint();
    result = reads(live, timing);
    totals.push(ms(t0));
    spans.push([from, performance.now()]);
    parts.push({ ...timing });
    // The same update twice more: on a shared machine the least of three is the
    // reads' own cost, the spread above it the neighbours' (and the collector's).
    let least = totals[totals.length - 1];
    for (let r = 0; r < 2; r++) {
      t0 = process.hrtime.bigint();
      reads(live, { ...timing });
      least = Math.min(least, ms(t0));
    }
    leastOf3.push(least);
  }
  // Entries are delivered asynchronously; the check below gives them a turn.
  await new Promise((resolve) => setTimeout(resolve, 0));
  observer.disconnect();
  const paused = spans.map(([a, b]) => pauses.some(([s, e]) => s < b && e > a)).slice(WARMUP);
  const steady = totals.slice(WARMUP);
  const steadyParts = parts.slice(WARMUP);
  const quiet = steady.filter((_, i) => !paused[i]);
  const firstLiveMs = totals[0];

  // The same answer without the per-profile memos (fresh profile objects), as a check.
  const fresh = live.map((p) => ({ ...p }));
  const check = reads(fresh, { ...timing });
  if (JSON.stringify(check.ladder) !== JSON.stringify(result.ladder)) throw new Error("cached ladder differs");
  if (JSON.stringify(check.compass) !== JSON.stringify(result.compass)) throw new Error("cached compass differs");

  const p99 = (pick: (t: Timings) => number) => percentile(steadyParts.map(pick), 0.99);
  const out = {
    days: n,
    bars: bars.reduce((s, b) => s + b.length, 0),
    profilesMs,
    coldMs,
    coldLadderMs: coldParts.ladder,
    firstLiveMs,
    liveP50Ms: percentile(steady, 0.5),
    liveP99Ms: percentile(steady, 0.99),
    gcUpdates: paused.filter(Boolean).length,
    quietP99Ms: percentile(quiet, 0.99),
    leastP99Ms: percentile(leastOf3.slice(WARMUP), 0.99),
    p99LadderMs: p99((t) => t.ladder),
    p99ClustersMs: p99((t) => t.clusters),
    p99BracketsMs: p99((t) => t.brackets),
    p99CompassMs: p99((t) => t.compass),
    updateOverCold: percentile(steady, 0.5) / coldMs,
    magnets:
      result.ladder.above.length + result.ladder.below.length + result.ladder.moreAbove + result.ladder.moreBelow,
    clusters: result.confluence.clusters.length,
    brackets: result.balance.brackets.length,
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  };
  process.stdout.write(`${JSON.stringify(out)}\n`);
}

await main();
