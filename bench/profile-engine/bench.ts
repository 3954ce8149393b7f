// One case of the profile-engine benchmark, run in a fresh process so that
// "cold" means cold: empty offset tables, empty memo tables, nothing compiled.
//
//   node --expose-gc bench.mjs <sessions> <vap 0|1> <sets 1|8>
//
// Prints one JSON line with the figures; run.mjs collects them into a table.

import { PerformanceObserver } from "node:perf_hooks";
import {
  cachedProfile,
  exchangeTimeZone,
  mulberry32,
  sessionBars,
  splitSessions,
  zoneOffsetMinutes,
  type Bar,
  type Profile,
  type ProfileConfigInput,
  type Session,
  type VapRow,
  type VapSource,
} from "../../frontend/analytics";

const MIN = 60_000;
const DAY = 86_400_000;
const BARS_PER_DAY = 1380; // 18:00 to 17:00 exchange time
const TICK = 0.25;

interface Dataset {
  bars: Bar[];
  vap: VapSource | undefined;
  vapRows: number;
}

/** Weekday sessions of 1,380 one-minute bars each, ending on 2026-06-19, with optional volume at price. */
function makeDataset(sessions: number, withVap: boolean): Dataset {
  const rand = mulberry32(20260619);
  const days: number[] = [];
  for (let day = Math.floor(Date.UTC(2026, 5, 19) / DAY); days.length < sessions; day--) {
    const wd = (((day + 4) % 7) + 7) % 7;
    if (wd !== 0 && wd !== 6) days.unshift(day);
  }
  const bars: Bar[] = [];
  const byMinute = withVap ? new Map<number, VapRow[]>() : undefined;
  let vapRows = 0;
  let ticks = Math.round(5300 / TICK);
  for (const day of days) {
    // The session opens at 18:00 exchange time on the evening before.
    const evening = (day - 1) * DAY + 18 * 3_600_000;
    const open = evening - zoneOffsetMinutes(exchangeTimeZone, evening, -240) * MIN;
    for (let i = 0; i < BARS_PER_DAY; i++) {
      const time = open + i * MIN;
      const rth = i >= 930 && i < 1320;
      const step = Math.round((rand() - 0.5) * (rth ? 6 : 3));
      const o = ticks;
      const c = ticks + step;
      const hi = Math.max(o, c) + Math.floor(rand() * (rth ? 4 : 2));
      const lo = Math.min(o, c) - Math.floor(rand() * (rth ? 4 : 2));
      const volume = Math.max(1, Math.round((rth ? 1800 : 400) * (0.5 + rand())));
      bars.push({ time, open: o * TICK, high: hi * TICK, low: lo * TICK, close: c * TICK, volume });
      if (byMinute) {
        const rows: VapRow[] = [];
        const n = hi - lo + 1;
        for (let p = lo; p <= hi; p++) {
          const v = Math.round(volume / n);
          const bv = Math.round(v * rand());
          rows.push({ t: time, p, v, bv, av: v - bv });
        }
        vapRows += rows.length;
        byMinute.set(time, rows);
      }
      ticks = c;
    }
  }
  const vap: VapSource | undefined = byMinute ? { key: `bench-${sessions}`, at: (t) => byMinute.get(t) } : undefined;
  return { bars, vap, vapRows };
}

interface ProfileSet {
  readonly label: string;
  readonly start?: number;
  readonly end?: number;
  readonly ticksPerLevel?: number;
}

/** The full trading day first; the others are the session definitions a chart can stack. */
const PROFILE_SETS: readonly ProfileSet[] = [
  { label: "ETH", start: 1080, end: 1020 },
  { label: "RTH", start: 570, end: 960 },
  { label: "Overnight", start: 1080, end: 570 },
  { label: "Day", ticksPerLevel: 4 },
  { label: "Asia", start: 1080, end: 180 },
  { label: "London", start: 180, end: 570 },
  { label: "RTH+post", start: 570, end: 1020 },
  { label: "IB", start: 570, end: 630 },
];

interface Built {
  sessions: readonly Session[];
  profiles: Profile[];
  selectMs: number;
  buildMs: number;
}

/** What a chart refresh does: split, then per session and set the window's bars and their profile. */
function buildAll(bars: readonly Bar[], sets: readonly ProfileSet[], vap: VapSource | undefined, timed = false): Built {
  const sessions = splitSessions(bars, {}, 960);
  const profiles: Profile[] = [];
  let selectMs = 0;
  let buildMs = 0;
  for (let i = 0; i < sessions.length; i++) {
    for (const set of sets) {
      const t0 = timed ? process.hrtime.bigint() : 0n;
      const list = sessionBars(sessions, i, set.start, set.end, exchangeTimeZone, true);
      const t1 = timed ? process.hrtime.bigint() : 0n;
      const config: ProfileConfigInput = {
        tickSize: TICK,
        ticksPerLevel: set.ticksPerLevel ?? 1,
        sessionStartMinuteUtc: set.start,
        sessionEndMinuteUtc: set.end,
        sessionZone: set.start === undefined ? undefined : exchangeTimeZone,
        vap,
      };
      profiles.push(cachedProfile(list, config, set.label));
      if (timed) {
        selectMs += Number(t1 - t0) / 1e6;
        buildMs += Number(process.hrtime.bigint() - t1) / 1e6;
      }
    }
  }
  return { sessions, profiles, selectMs, buildMs };
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function ms(from: bigint): number {
  return Number(process.hrtime.bigint() - from) / 1e6;
}

/** Milliseconds spent in garbage collection, per phase. */
const gcMs = { total: 0 };
function watchGc(): void {
  const obs = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) gcMs.total += entry.duration;
  });
  obs.observe({ entryTypes: ["gc"] });
}

const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

async function main(): Promise<void> {
  watchGc();
  const sessions = Number(process.argv[2] ?? 21);
  const withVap = process.argv[3] === "1";
  const setCount = Number(process.argv[4] ?? 1);
  const sets = PROFILE_SETS.slice(0, setCount);

  const data = makeDataset(sessions, withVap);
  gc();
  const heapData = process.memoryUsage().heapUsed;

  // Cold: first split, selection and build in a fresh process.
  await settle(); // GC entries arrive on the event loop
  const gcBefore = gcMs.total;
  const cpuStart = process.cpuUsage();
  let t = process.hrtime.bigint();
  const split = splitSessions(data.bars, {}, 960);
  const splitMs = ms(t);
  t = process.hrtime.bigint();
  const cold = buildAll(data.bars, sets, data.vap, true);
  const coldProfilesMs = ms(t);
  const cpuCold = process.cpuUsage(cpuStart);
  await settle();
  const coldGcMs = gcMs.total - gcBefore;
  const coldMs = splitMs + coldProfilesMs;
  if (cold.sessions !== split) throw new Error("splitSessions did not reuse its split");
  gc();
  const heapBuilt = process.memoryUsage().heapUsed;

  // Warm: the same inputs again must answer the same objects and rebuild nothing.
  const warmRuns = 20;
  t = process.hrtime.bigint();
  let rebuilt = 0;
  for (let r = 0; r < warmRuns; r++) {
    const warm = buildAll(data.bars, sets, data.vap);
    for (let i = 0; i < warm.profiles.length; i++) if (warm.profiles[i] !== cold.profiles[i]) rebuilt++;
  }
  const warmMs = ms(t) / warmRuns;

  // Rebuild: new list objects holding the same bars (what a data change costs once
  // the page is running): the memo misses, the offset tables and the compiler are warm.
  const copy = data.bars.slice();
  t = process.hrtime.bigint();
  buildAll(copy, sets, data.vap);
  const rebuildMs = ms(t);

  const barCount = data.bars.length;
  const levels = cold.profiles.reduce((n, p) => n + p.levels.length, 0);
  const result = {
    fullDays: sessions,
    sessions: split.length,
    vap: withVap,
    sets: setCount,
    bars: barCount,
    vapRows: data.vapRows,
    profiles: cold.profiles.length,
    levels,
    splitMs,
    selectMs: cold.selectMs,
    buildMs: cold.buildMs,
    coldMs,
    coldCpuMs: (cpuCold.user + cpuCold.system) / 1000,
    coldGcMs,
    barsPerSec: barCount / (coldMs / 1000),
    rebuildMs,
    warmMs,
    rebuilt,
    heapDataMb: heapData / 2 ** 20,
    heapProfilesMb: (heapBuilt - heapData) / 2 ** 20,
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  };
  process.stdout.write(`${JSON.stringify(result)}\n`);
}

void main();
