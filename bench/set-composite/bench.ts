// One case of the set composite benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <days> <sets>
//
// A cumulative composite (`createSetCompositeBuilder`, as the chart window keeps
// one per cumulative profile) over <days> weekdays of sample minutes and the
// first <sets> profile sets of a first start: the cold build (no profile built
// yet), a fresh sum over profiles already built (`buildSetComposite`), then live
// updates, each a bar appended to the newest session (a new session and list, as
// the live spine hands them), and the same sessions handed again (the builder's
// own cost, nothing to build). The last live answer is compared with a fresh build.
// Prints one JSON line.

import { generateDays, profileBuildCounter, splitSessions, type Bar, type Session } from "../../frontend/analytics";
import {
  buildSetComposite,
  createSetCompositeBuilder,
  type CompositeProfile,
  type SetCompositeInput,
} from "../../frontend/analytics/setComposite";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { readChartPrefs } from "../../frontend/chart-window/prefs/viewPrefs";
import { percentile, watchCollector } from "../lib/measure";

const dayCount = Number(process.argv[2] ?? 390);
const setCount = Number(process.argv[3] ?? 3);
const UPDATES = 400;
/** Updates left out of the percentiles while the compiler settles on the update path. */
const WARMUP = 20;
const NOW = Date.UTC(2026, 5, 17, 18);
const DAY_MS = 86_400_000;

const isWeekday = (day: number) => new Date(day * DAY_MS).getUTCDay() % 6 !== 0;
const days: number[] = [];
for (let day = Math.floor(NOW / DAY_MS); days.length < dayCount; day--) if (isWeekday(day)) days.unshift(day);

// The sample generator walks a few weeks at a time: a long history is made in runs of 20 weekdays.
const bars: Bar[] = [];
for (let i = 0; i < days.length; i += 20) {
  const run = days.slice(i, i + 20);
  const startDate = new Date(run[0] * DAY_MS).toISOString().slice(0, 10);
  bars.push(...generateDays({ days: run.length, startDate, seed: 42 + i, basePrice: 5300 }));
}
let sessions: readonly Session[] = splitSessions(bars);

const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const prefs = readChartPrefs(allOffPrefs, { isMain: true, startsEmpty: false, hadOwnRecord: false, marks }).prefs;
const sets = prefs.profileSets.slice(0, setCount);

const input = (list: readonly Session[]): SetCompositeInput => ({
  sessions: list,
  sets,
  fromSetIds: [],
  days: dayCount,
  vaPercent: 0.7,
  tickMult: 1,
  baseCfg: { tickSize: 0.25 },
  sessionZone: "America/New_York",
  tickSize: 0.25,
});

// A live bar as the feeds make one: a literal in the fields' order, the object
// shape of every history bar. (A copy by spread has a shape of its own, and the
// profile builder's read of a list of two shapes boxes every price it reads.)
const nextBar = (bar: Bar): Bar => ({
  time: bar.time + 60_000,
  open: bar.open,
  high: bar.high,
  low: bar.low,
  close: bar.close,
  volume: bar.volume,
});

const { gc, pausedIn } = watchCollector();
const build = createSetCompositeBuilder();

gc();
let t0 = performance.now();
const b0 = profileBuildCounter.built;
const cold = build(input(sessions));
const coldMs = performance.now() - t0;
const coldBuilds = profileBuildCounter.built - b0;

gc();
t0 = performance.now();
buildSetComposite(input(sessions));
const resumMs = performance.now() - t0;

const times: number[] = [];
const spans: [number, number][] = [];
const bu = profileBuildCounter.built;
let last: CompositeProfile | null = cold;
gc();
for (let i = 0; i < WARMUP + UPDATES; i++) {
  const list = [...sessions];
  const newest = list[list.length - 1];
  const bar = newest.bars[newest.bars.length - 1];
  list[list.length - 1] = { ...newest, bars: [...newest.bars, nextBar(bar)] };
  sessions = list;
  const a = performance.now();
  last = build(input(sessions));
  const z = performance.now();
  if (i >= WARMUP) {
    times.push(z - a);
    spans.push([a, z]);
  }
}
const updateBuilds = (profileBuildCounter.built - bu) / (WARMUP + UPDATES);
await new Promise((r) => setTimeout(r, 0));
const gcUpdates = pausedIn(spans);
const quiet = times.filter((_, i) => pausedIn([spans[i]]) === 0).sort((a, b) => a - b);
times.sort((a, b) => a - b);

// The builder's own share of an update: the same sessions again (nothing to build, every day checked).
const steadyTimes: number[] = [];
const steadySpans: [number, number][] = [];
gc();
for (let i = 0; i < WARMUP + UPDATES; i++) {
  const a = performance.now();
  build(input(sessions));
  const z = performance.now();
  if (i >= WARMUP) {
    steadyTimes.push(z - a);
    steadySpans.push([a, z]);
  }
}
await new Promise((r) => setTimeout(r, 0));
const steadyGc = pausedIn(steadySpans);
steadyTimes.sort((a, b) => a - b);

// The kept sums must answer what a fresh build answers (to rounding of the running sums).
const fresh = buildSetComposite(input(sessions));
const same =
  last !== null &&
  fresh !== null &&
  last.levels.length === fresh.levels.length &&
  last.poc === fresh.poc &&
  last.vah === fresh.vah &&
  last.val === fresh.val &&
  last.levels.every(
    (l, i) =>
      l.price === fresh.levels[i].price &&
      l.inValueArea === fresh.levels[i].inValueArea &&
      Math.abs(l.volume - fresh.levels[i].volume) <= 1e-6 * Math.max(1, fresh.levels[i].volume),
  );

const p99 = percentile(times, 0.99);
console.log(
  JSON.stringify({
    days: sessions.length,
    sets: sets.length,
    levels: last?.levels.length ?? 0,
    coldMs,
    coldBuilds,
    resumMs,
    p50Ms: percentile(times, 0.5),
    p90Ms: percentile(times, 0.9),
    p99Ms: p99,
    maxMs: times[times.length - 1],
    steadyP50Ms: percentile(steadyTimes, 0.5),
    steadyP99Ms: percentile(steadyTimes, 0.99),
    steadyGc,
    gcUpdates,
    quietP99Ms: quiet.length > 0 ? percentile(quiet, 0.99) : NaN,
    updateBuilds,
    p99OverCold: p99 / coldMs,
    p99OverResum: p99 / resumMs,
    same,
    peakRssMb: process.memoryUsage().rss / 1e6,
  }),
);
