// One case of the read-moments benchmark, run in a fresh process so that "cold"
// means nothing compiled and no profile memoised.
//
//   node --expose-gc bench.mjs <days>
//
// Prints one JSON line with the figures; run.mjs collects them into a table.

import { buildProfile, type Bar } from "../../frontend/analytics";
import { detectReadMoments, priorMomentContext, type MomentContext } from "../../frontend/analytics/readMoments";
import { makeDataset } from "../lib/minuteBars";
import { percentile } from "../lib/measure";

const BARS_PER_DAY = 1380; // 18:00 to 17:00 exchange time
const OVERNIGHT = 930; // 18:00 to 09:30
const RUNS = 30;

function ms(from: bigint): number {
  return Number(process.hrtime.bigint() - from) / 1e6;
}

const days = Math.max(1, Number(process.argv[2] ?? 5) || 5);
const { bars } = makeDataset(days + 1, false);
const sessions: Bar[][] = [];
for (let i = 0; i < bars.length; i += BARS_PER_DAY) sessions.push(bars.slice(i, i + BARS_PER_DAY));

/** What the chart window passes for a day: the prior session's levels and poor extremes, the overnight part. */
function contextOf(i: number): MomentContext {
  const prior = buildProfile(sessions[i - 1], {});
  const overnight = sessions[i].slice(0, OVERNIGHT);
  let onHigh = -Infinity;
  let onLow = Infinity;
  for (const b of overnight) {
    onHigh = Math.max(onHigh, b.high);
    onLow = Math.min(onLow, b.low);
  }
  return {
    ...priorMomentContext(prior),
    onHigh,
    onLow,
    overnightBars: overnight,
  };
}

const contexts = sessions.map((_, i) => (i === 0 ? null : contextOf(i)));
const config = { tickSize: 0.25, periodMinutes: 30 };

// Cold: the first call in the process, on a list whose profile nobody has built.
let start = process.hrtime.bigint();
const first = detectReadMoments(sessions[1], config, contexts[1]!);
const coldMs = ms(start);

// Fresh lists: a copy of the day each time, so the day's profile is built inside the call.
const fresh: number[] = [];
// The same list again: the chart has usually built the day's profile before a debrief opens.
const memo: number[] = [];
let kept = 0;
let candidates = 0;
for (let r = 0; r < RUNS; r++) {
  for (let i = 1; i < sessions.length; i++) {
    const copy = sessions[i].slice();
    start = process.hrtime.bigint();
    const found = detectReadMoments(copy, config, contexts[i]!);
    fresh.push(ms(start));
    start = process.hrtime.bigint();
    detectReadMoments(copy, config, contexts[i]!);
    memo.push(ms(start));
    if (r === 0) {
      kept += found.length;
      candidates += detectReadMoments(copy, config, contexts[i]!, { momentsN: 1e9, minSpacingMin: 0 }).length;
    }
  }
}
fresh.sort((a, b) => a - b);
memo.sort((a, b) => a - b);

console.log(
  JSON.stringify({
    days,
    bars: BARS_PER_DAY,
    periods: buildProfile(sessions[1], config).periods.length,
    candidates: candidates / days,
    kept: kept / days,
    firstKept: first.length,
    coldMs,
    p50Ms: percentile(fresh, 0.5),
    p99Ms: percentile(fresh, 0.99),
    maxMs: fresh[fresh.length - 1],
    memoP50Ms: percentile(memo, 0.5),
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  }),
);
