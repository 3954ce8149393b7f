// One case of the chart derive benchmark, in a fresh process:
//
//   node --expose-gc bench.mjs <sessions> <sets>
//
// The chart pipeline (`createChartPipeline`) over <sessions> weekdays of sample
// minutes with <sets> profile sets (the three of the first start, then day sets
// of the other session presets and a week and a month span set), in the multi
// view, as a chart window runs it: cold (every profile built), after a live bar
// appended to the newest session, after a change of a set's colour and of the
// theme, after the rail's heaviest style edits (a volume column's tier cut, a
// set painted from its colour, the chart's squeeze), and after a change of one
// set's value-area metric. Each step reads the groups the canvas draws. Prints
// one JSON line.

import { PerformanceObserver } from "node:perf_hooks";
import { generateDays, profileBuildCounter, splitSessions, type Bar, type Session } from "../../frontend/analytics";
import type { ChartDataset } from "../../frontend/chart/chartDefaults";
import { addProfileSet, updateProfileSetStyle, type ProfileSet } from "../../frontend/chart/profileSets";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { vScaleOfSqueeze } from "../../frontend/chart-window/rail/railRules";
import { editableColumns, paintFromSetPatch, patchColumn, undoPaintPatch } from "../../frontend/chart/stylePanel";
import { createChartPipeline } from "../../frontend/chart/derive/pipeline";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../../frontend/chart-window/prefs/viewPrefs";

const sessionCount = Number(process.argv[2] ?? 21);
const setCount = Number(process.argv[3] ?? 3);
const APPENDS = 200;
const CHANGES = 50;
const NOW = Date.UTC(2026, 5, 17, 18); // Wednesday 14:00 in New York

const gcStarts: number[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) gcStarts.push(e.startTime);
}).observe({ entryTypes: ["gc"] });
const gc = (globalThis as { gc?: () => void }).gc ?? (() => undefined);

const DAY_MS = 86_400_000;
const isWeekday = (day: number) => new Date(day * DAY_MS).getUTCDay() % 6 !== 0;

/** `n` weekdays ending on NOW's day, oldest first, as day numbers. */
function weekdays(n: number): number[] {
  const out: number[] = [];
  for (let day = Math.floor(NOW / DAY_MS); out.length < n; day--) if (isWeekday(day)) out.unshift(day);
  return out;
}

// The sample generator walks a few weeks at a time, so a long history is made in
// runs of 20 weekdays, each from its own first day.
const days = weekdays(sessionCount);
const bars: Bar[] = [];
for (let i = 0; i < days.length; i += 20) {
  const run = days.slice(i, i + 20);
  const startDate = new Date(run[0] * DAY_MS).toISOString().slice(0, 10);
  bars.push(...generateDays({ days: run.length, startDate, seed: 42 + i, basePrice: 5300 }));
}
const sessions = splitSessions(bars);
const dataset: ChartDataset = {
  source: "sample",
  name: "bench",
  sessions,
  warnings: [],
  instrument: "@ES#",
};

const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const firstStart = readChartPrefs(allOffPrefs, { isMain: true, startsEmpty: false, hadOwnRecord: false, marks }).prefs;
const extra: [string, "day" | "week" | "month"][] = [
  ["european", "day"],
  ["asian", "day"],
  ["fullday", "day"],
  ["rth", "week"],
  ["rth", "month"],
];
let sets: readonly ProfileSet[] = firstStart.profileSets.slice(0, setCount);
for (let i = 0; sets.length < setCount && i < extra.length; i++) {
  sets = addProfileSet(sets, extra[i][0], "blue", extra[i][1], NOW + i);
}
const prefs0 = patchedPrefs(firstStart, { profileSets: sets });

const run = createChartPipeline();
const derive = (ds: ChartDataset, prefs: ChartViewPrefs) => {
  const d = run({ dataset: ds, prefs, now: () => NOW });
  return d.groups.length;
};

function quantile(xs: number[], q: number): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

/** Times `steps` calls of `step(i)`: p50 and p99 in ms, the profiles built per call, and calls that met a GC. */
function timed(steps: number, step: (i: number) => void) {
  gc();
  const ms: number[] = [];
  const spans: [number, number][] = [];
  const built = profileBuildCounter.built;
  for (let i = 0; i < steps; i++) {
    const t0 = performance.now();
    step(i);
    const t1 = performance.now();
    ms.push(t1 - t0);
    spans.push([t0, t1]);
  }
  return {
    p50: quantile(ms, 0.5),
    p99: quantile(ms, 0.99),
    builds: (profileBuildCounter.built - built) / steps,
    gcSteps: spans.filter(([a, z]) => gcStarts.some((g) => g >= a && g <= z)).length,
  };
}

// Cold: every profile of every set and the main profiles.
const c0 = performance.now();
const b0 = profileBuildCounter.built;
const groups = derive(dataset, prefs0);
const coldMs = performance.now() - c0;
const coldBuilds = profileBuildCounter.built - b0;

// Live: a bar appended to the newest session each step (a new session and list, as the live spine hands them).
let live = dataset;
const append = timed(APPENDS, () => {
  const list = [...live.sessions];
  const last = list[list.length - 1];
  const bar = last.bars[last.bars.length - 1];
  const next: Session = { ...last, bars: [...last.bars, { ...bar, time: bar.time + 60_000 }] };
  list[list.length - 1] = next;
  live = { ...live, sessions: list };
  derive(live, prefs0);
});

// Style: one set's volume colour back and forth; theme: dark and calm back and forth.
const colours = ["#010101", "#fefefe"];
const styled = colours.map((c) =>
  patchedPrefs(prefs0, { profileSets: updateProfileSetStyle(prefs0.profileSets, sets[0].id, { cVolHigh: c }) }),
);
derive(live, styled[1]);
const style = timed(CHANGES, (i) => derive(live, styled[i % 2]));
const themed = ["calm", "dark"].map((t) => patchedPrefs(prefs0, { themeName: t }));
derive(live, themed[1]);
const theme = timed(CHANGES, (i) => derive(live, themed[i % 2]));

// The rail's heaviest edits, each back and forth as a slider or a button gives them.
// A tier cut of the first set's first volume column: a new column list for the set.
const cols = editableColumns(sets[0].style);
const cut = [60, 80].map((top) =>
  patchedPrefs(prefs0, {
    profileSets: updateProfileSetStyle(prefs0.profileSets, sets[0].id, {
      volumes: patchColumn(cols, 0, { tiered: true, tierTopPct: top }),
    }),
  }),
);
derive(live, cut[1]);
const tierCut = timed(CHANGES, (i) => derive(live, cut[i % 2]));
// Every set painted from its own colour, then each painting undone: all the sets' looks at once.
const paintedSets = sets.reduce(
  (acc, s) => updateProfileSetStyle(acc, s.id, paintFromSetPatch(s.style, s.color)),
  prefs0.profileSets,
);
const unpaintedSets = paintedSets.reduce(
  (acc, s) => updateProfileSetStyle(acc, s.id, undoPaintPatch(s.style)),
  paintedSets,
);
const painted = [paintedSets, unpaintedSets].map((profileSets) => patchedPrefs(prefs0, { profileSets }));
derive(live, painted[1]);
const paint = timed(CHANGES, (i) => derive(live, painted[i % 2]));
// The squeeze slider: the display's vScale, 0 % and 70 %.
const squeezed = [0, 70].map((pct) =>
  patchedPrefs(prefs0, { display: { ...prefs0.display, vScale: vScaleOfSqueeze(pct) } }),
);
derive(live, squeezed[1]);
const squeeze = timed(CHANGES, (i) => derive(live, squeezed[i % 2]));

// A set's value-area metric: that set's profiles are built again (once per metric, then from the memo).
const metric = ["volume", "tpo"].map((m) =>
  patchedPrefs(prefs0, {
    profileSets: updateProfileSetStyle(prefs0.profileSets, sets[0].id, { valueAreaMetric: m as "tpo" }),
  }),
);
const mb = profileBuildCounter.built;
const m0 = performance.now();
derive(live, metric[0]);
const metricMs = performance.now() - m0;
const metricBuilds = profileBuildCounter.built - mb;

console.log(
  JSON.stringify({
    sessions: sessions.length,
    sets: sets.length,
    groups,
    coldMs,
    coldBuilds,
    appendP50Ms: append.p50,
    appendP99Ms: append.p99,
    appendBuilds: append.builds,
    appendGc: append.gcSteps,
    styleP50Ms: style.p50,
    styleP99Ms: style.p99,
    styleBuilds: style.builds,
    themeP50Ms: theme.p50,
    themeP99Ms: theme.p99,
    themeBuilds: theme.builds,
    tierP50Ms: tierCut.p50,
    tierP99Ms: tierCut.p99,
    tierBuilds: tierCut.builds,
    paintP50Ms: paint.p50,
    paintP99Ms: paint.p99,
    paintBuilds: paint.builds,
    squeezeP50Ms: squeeze.p50,
    squeezeP99Ms: squeeze.p99,
    squeezeBuilds: squeeze.builds,
    metricMs,
    metricBuilds,
    peakRssMb: process.memoryUsage().rss / 1e6,
  }),
);
