// One case of the base-rates benchmark, run in a fresh process so that "cold"
// means an empty cache and nothing compiled yet.
//
//   node --expose-gc bench.mjs <days>
//
// Prints one JSON line with the figures; run.mjs collects them into a table.

import {
  buildProfile,
  clusterRefs,
  computeBaseRates,
  defaultBaseRateReads,
  mulberry32,
  newBaseRateCache,
  rowHeightOf,
  trackWeakRefs,
  type Bar,
  type BaseRateReads,
  type Profile,
  type RefDay,
} from "../../frontend/analytics";
import { threadWaitMs, watchCollector } from "../lib/measure";

const MIN = 60_000;
const DAY = 86_400_000;
const BARS_PER_DAY = 390; // 09:30 to 16:00 exchange time, 13 half-hour periods
const TICK = 0.25;
const CONFIG = { tickSize: TICK };

/** Weekday RTH sessions of one-minute bars ending on 2026-06-19: a random walk on a 0.25 tick. */
function makeBars(days: number): Bar[][] {
  const rand = mulberry32(20260619);
  const dayNumbers: number[] = [];
  for (let day = Math.floor(Date.UTC(2026, 5, 19) / DAY); dayNumbers.length < days; day--) {
    const wd = (((day + 4) % 7) + 7) % 7;
    if (wd !== 0 && wd !== 6) dayNumbers.unshift(day);
  }
  let ticks = Math.round(5300 / TICK);
  return dayNumbers.map((day) => {
    const open = day * DAY + (13 * 60 + 30) * MIN; // 09:30 New York in summer time
    ticks += Math.round((rand() - 0.5) * 24); // overnight drift: some gaps
    const bars: Bar[] = [];
    for (let i = 0; i < BARS_PER_DAY; i++) {
      const o = ticks;
      const c = ticks + Math.round((rand() - 0.5) * 6);
      const hi = Math.max(o, c) + Math.floor(rand() * 4);
      const lo = Math.min(o, c) - Math.floor(rand() * 4);
      const volume = Math.max(1, Math.round(1800 * (0.5 + rand()) * (rand() < 0.05 ? 0.05 : 1)));
      bars.push({ time: open + i * MIN, open: o * TICK, high: hi * TICK, low: lo * TICK, close: c * TICK, volume });
      ticks = c;
    }
    return bars;
  });
}

function ms(from: bigint): number {
  return Number(process.hrtime.bigint() - from) / 1e6;
}

/**
 * The reference of the same run: a plain loop over the same bars, each day's
 * ticks counted into a typed array of rows, as a minimal profile would; its time
 * says how fast this machine is at the moment of the run.
 */
function plainLoop(days: readonly Bar[][]): { ms: number; check: number } {
  const t = process.hrtime.bigint();
  const rows = new Float64Array(4096);
  let check = 0;
  for (const bars of days) {
    rows.fill(0);
    const base = Math.floor(bars[0].low / TICK) - 2048;
    for (const b of bars) {
      const lo = Math.max(0, Math.floor(b.low / TICK) - base);
      const hi = Math.min(rows.length - 1, Math.floor(b.high / TICK) - base);
      const share = b.volume / (hi - lo + 1);
      for (let r = lo; r <= hi; r++) rows[r] += share;
    }
    let max = 0;
    for (let r = 0; r < rows.length; r++) if (rows[r] > rows[max]) max = r;
    check += max;
  }
  return { ms: ms(t), check };
}

/** The weak tracker replayed over every prefix, as a tracker without the fold would have to. */
function replayWeak(profiles: readonly Profile[]): number {
  const days: RefDay[] = [];
  let clusters = 0;
  profiles.forEach((p, i) => {
    const prior = i > 0 ? profiles[i - 1] : null;
    days.push({
      date: `d${i}`,
      sets: [
        {
          setId: "rth",
          generates: true,
          letter: rowHeightOf(p.config),
          open: p.open,
          high: p.rangeHigh,
          low: p.rangeLow,
          endTime: p.periods[p.periods.length - 1].endTime,
          periods: p.periods,
          priorOpen: prior?.open,
          priorHigh: prior?.rangeHigh,
          priorLow: prior?.rangeLow,
          priorClose: prior?.close,
        },
      ],
    });
    clusters += clusterRefs(trackWeakRefs(days, { mode: "same" })).filter((c) => c.date === `d${i}`).length;
  });
  return clusters;
}

async function main(): Promise<void> {
  const { gc, pausedIn } = watchCollector();
  const days = Number(process.argv[2] ?? 21);
  const bars = makeBars(days);
  // The last day is still trading: all but its last minute so far.
  const developing = bars.map((b, i) => (i === days - 1 ? b.slice(0, BARS_PER_DAY - 1) : b));
  let t = process.hrtime.bigint();
  const profiles = developing.map((b) => buildProfile(b, CONFIG));
  const profilesMs = ms(t);

  let dayWork = 0;
  const reads: BaseRateReads = {
    ...defaultBaseRateReads,
    classifyDayType: (profile, options) => {
      dayWork++;
      return defaultBaseRateReads.classifyDayType(profile, options);
    },
  };
  const opts = { bars: developing, lastIsDeveloping: true, reads };

  // Cold: an empty cache, first call in the process.
  gc();
  const cache = newBaseRateCache();
  t = process.hrtime.bigint();
  const cold = computeBaseRates(profiles, opts, cache);
  const coldMs = ms(t);
  const coldDays = dayWork;

  // One live update: the last minute arrives, a new bar list and profile for the last day.
  const liveBars = developing.slice();
  liveBars[days - 1] = bars[days - 1];
  const liveProfiles = profiles.slice();
  t = process.hrtime.bigint();
  liveProfiles[days - 1] = buildProfile(liveBars[days - 1], CONFIG);
  const liveProfileMs = ms(t);
  dayWork = 0;
  const waitBefore = threadWaitMs();
  const liveFrom = performance.now();
  t = process.hrtime.bigint();
  const live = computeBaseRates(liveProfiles, { ...opts, bars: liveBars }, cache);
  const liveMs = ms(t);
  const liveSpan = [liveFrom, performance.now()] as const;
  const liveWaitMs = threadWaitMs() - waitBefore;
  const liveDays = dayWork;

  // Steady live updates (the compiler warm): best of several.
  let warmMs = Infinity;
  for (let r = 0; r < 20; r++) {
    const nextBars = liveBars.slice();
    nextBars[days - 1] = liveBars[days - 1].slice();
    const nextProfiles = liveProfiles.slice();
    nextProfiles[days - 1] = buildProfile(nextBars[days - 1], CONFIG);
    t = process.hrtime.bigint();
    computeBaseRates(nextProfiles, { ...opts, bars: nextBars }, cache);
    warmMs = Math.min(warmMs, ms(t));
  }

  // The same answer without the cache, as a check.
  const check = computeBaseRates(liveProfiles, { bars: liveBars, lastIsDeveloping: true });
  if (JSON.stringify(check) !== JSON.stringify(live)) throw new Error("cached and cold results differ");

  // What replaying the weak tracker over every prefix would cost on its own.
  t = process.hrtime.bigint();
  const replayClusters = replayWeak(liveProfiles);
  const replayMs = ms(t);
  let foldClusters = 0;
  for (const f of live.facts) if (f?.weakFresh) foldClusters += f.weakFresh.lone + f.weakFresh.stacked;
  if (replayClusters !== foldClusters) throw new Error("fold and replay disagree");

  const plain = plainLoop(liveBars);
  await new Promise((r) => setTimeout(r, 0));
  const liveGc = pausedIn([liveSpan]);

  const result = {
    days,
    plainMs: plain.ms,
    plainCheck: plain.check,
    bars: days * BARS_PER_DAY,
    profilesMs,
    coldMs,
    coldDays,
    coldPerDayMs: coldMs / days,
    rows: cold.rows.length,
    samples: cold.rows.reduce((n, r) => n + r.n, 0),
    liveProfileMs,
    liveMs,
    liveWaitMs,
    liveGc,
    liveDays,
    warmLiveMs: warmMs,
    replayWeakMs: replayMs,
    freshWeak: foldClusters,
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  };
  process.stdout.write(`${JSON.stringify(result)}\n`);
}

await main();
