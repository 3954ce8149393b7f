// One case of the profile-engine benchmark, run in a fresh process so that
// "cold" means cold: empty offset tables, empty memo tables, nothing compiled.
//
//   node --expose-gc bench.mjs <sessions> <vap 0|1> <sets 1|8>
//
// Prints one JSON line with the figures; run.mjs collects them into a table.

import { readFileSync } from "node:fs";
import { makeDataset } from "../lib/minuteBars";
import { threadCpuMs } from "../lib/measure";
import { PerformanceObserver } from "node:perf_hooks";
import { getHeapStatistics } from "node:v8";
import {
  buildProfile,
  cachedProfile,
  exchangeTimeZone,
  inSessionWindow,
  sessionBars,
  splitSessions,
  type Bar,
  type Profile,
  type ProfileConfigInput,
  type Session,
  type VapSource,
} from "../../frontend/analytics";

const MIN = 60_000;
const TICK = 0.25;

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
  /** The bar list of every profile, as passed to `cachedProfile`. */
  lists: (readonly Bar[])[];
  configs: ProfileConfigInput[];
  selectMs: number;
  buildMs: number;
}

/** Peak of heap used plus typed-array memory, sampled between sessions of the cold run. */
const peak = { bytes: 0, sampleMs: 0 };
function samplePeak(): void {
  const t = process.hrtime.bigint();
  const h = getHeapStatistics();
  const bytes = h.used_heap_size + h.external_memory;
  if (bytes > peak.bytes) peak.bytes = bytes;
  peak.sampleMs += Number(process.hrtime.bigint() - t) / 1e6;
}

/** What a chart refresh does: split, then per session and set the window's bars and their profile. */
function buildAll(bars: readonly Bar[], sets: readonly ProfileSet[], vap: VapSource | undefined, timed = false): Built {
  const sessions = splitSessions(bars, {}, 960);
  const profiles: Profile[] = [];
  const lists: (readonly Bar[])[] = [];
  const configs: ProfileConfigInput[] = [];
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
      lists.push(list);
      configs.push(config);
      if (timed) {
        selectMs += Number(t1 - t0) / 1e6;
        buildMs += Number(process.hrtime.bigint() - t1) / 1e6;
      }
    }
    if (timed) samplePeak();
  }
  return { sessions, profiles, lists, configs, selectMs, buildMs };
}

// ---------------------------------------------------------------------------
// The plain loop: what the profiles cost at the least, measured in the same run.
//
// Per profile, over exactly the bars the profile is built from (the window already
// applied): one pass reads time, low, high and volume into typed arrays, a second
// adds each bar's volume share to its rows and marks one TPO per row and period,
// then a scan finds the POC. With volume at price the first pass also reads the
// minute's rows and the second adds their v, bv and av at their own rows. No
// outliers, no letters, no value area, no objects built.

interface PlainScratch {
  lo: Int32Array;
  hi: Int32Array;
  slot: Int32Array;
  vol: Float64Array;
  vapStart: Int32Array;
  vapLevel: Int32Array;
  vapV: Float64Array;
  vapBv: Float64Array;
  vapAv: Float64Array;
}

function plainScratch(bars: number, vapRows: number): PlainScratch {
  return {
    lo: new Int32Array(bars),
    hi: new Int32Array(bars),
    slot: new Int32Array(bars),
    vol: new Float64Array(bars),
    vapStart: new Int32Array(bars + 1),
    vapLevel: new Int32Array(vapRows),
    vapV: new Float64Array(vapRows),
    vapBv: new Float64Array(vapRows),
    vapAv: new Float64Array(vapRows),
  };
}

function plainLevel(tickIndex: number, k: number): number {
  return k === 1 ? tickIndex : Math.floor((2 * tickIndex + k) / (2 * k));
}

/** One profile's rows by the plain loop; answers the POC row (so that nothing is optimised away). */
function plainProfile(bars: readonly Bar[], k: number, vap: VapSource | undefined, s: PlainScratch): number {
  const n = bars.length;
  if (n === 0) return -1;
  const periodMs = 30 * MIN;
  const anchor = bars[0].time;
  let minRow = Infinity;
  let maxRow = -Infinity;
  let r = 0;
  for (let i = 0; i < n; i++) {
    const bar = bars[i];
    const lo = plainLevel(Math.round(bar.low / TICK), k);
    const hi = plainLevel(Math.round(bar.high / TICK), k);
    s.lo[i] = lo;
    s.hi[i] = hi;
    s.slot[i] = Math.floor((bar.time - anchor) / periodMs);
    s.vol[i] = bar.volume;
    if (lo < minRow) minRow = lo;
    if (hi > maxRow) maxRow = hi;
    s.vapStart[i] = r;
    const rows = vap?.at(bar.time);
    if (rows) {
      for (let j = 0; j < rows.length; j++) {
        const row = rows[j];
        const level = plainLevel(row.p, k);
        s.vapLevel[r] = level;
        s.vapV[r] = row.v;
        s.vapBv[r] = row.bv;
        s.vapAv[r] = row.av;
        r++;
        if (level < minRow) minRow = level;
        if (level > maxRow) maxRow = level;
      }
    }
  }
  s.vapStart[n] = r;
  const size = maxRow - minRow + 1;
  const vol = new Float64Array(size);
  const bv = new Float64Array(size);
  const av = new Float64Array(size);
  const tpo = new Int32Array(size);
  const marked = new Int32Array(size).fill(-1);
  for (let i = 0; i < n; i++) {
    const lo = s.lo[i] - minRow;
    const hi = s.hi[i] - minRow;
    const slot = s.slot[i];
    const from = s.vapStart[i];
    const to = s.vapStart[i + 1];
    if (from === to) {
      const share = s.vol[i] / (hi - lo + 1);
      for (let d = lo; d <= hi; d++) vol[d] += share;
    } else {
      for (let j = from; j < to; j++) {
        const d = s.vapLevel[j] - minRow;
        vol[d] += s.vapV[j];
        bv[d] += s.vapBv[j];
        av[d] += s.vapAv[j];
      }
    }
    for (let d = lo; d <= hi; d++) {
      if (marked[d] !== slot) {
        marked[d] = slot;
        tpo[d]++;
      }
    }
  }
  let poc = 0;
  for (let d = 1; d < size; d++) if (tpo[d] > tpo[poc]) poc = d;
  return poc + minRow + bv[poc] * 0 + av[poc] * 0;
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

/** Minor page faults of the calling thread so far (Linux), else NaN. */
function threadFaults(): number {
  try {
    const stat = readFileSync("/proc/thread-self/stat", "utf8");
    // After the command name: state, ppid, pgrp, session, tty, tpgid, flags, minflt.
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[7]);
  } catch {
    return NaN;
  }
}

/**
 * What the first write to a page of fresh memory costs on this machine, in
 * microseconds: one write a page over 64 MiB the allocator has just mapped, less
 * the same writes again.
 */
function firstTouchUsPerPage(): number {
  const page = 4096;
  const bytes = new Uint8Array(64 * 2 ** 20);
  const pass = () => {
    const t = process.hrtime.bigint();
    for (let i = 0; i < bytes.length; i += page) bytes[i]++;
    return ms(t);
  };
  const first = pass();
  const again = pass();
  return ((first - again) * 1000) / (bytes.length / page);
}

function ms(from: bigint): number {
  return Number(process.hrtime.bigint() - from) / 1e6;
}

/** The collections the collector reports: when each started (`performance.now()` time) and how long it took. */
const collections: { readonly start: number; readonly ms: number }[] = [];
function watchGc(): void {
  const obs = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) collections.push({ start: entry.startTime, ms: entry.duration });
  });
  obs.observe({ entryTypes: ["gc"] });
}

/**
 * Milliseconds of the collections that started in [from, to). A collection that
 * starts after a run (the engine schedules one when the young generation is
 * nearly full) is not time the run spent, so it is counted apart.
 */
function gcMsBetween(from: number, to: number): number {
  let total = 0;
  for (const c of collections) if (c.start >= from && c.start < to) total += c.ms;
  return total;
}

// GC entries arrive on the event loop, some time after the collection.
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 20));

/**
 * Reads every row and period of every profile once, in profile order, sampling
 * the peak after each session's profiles (`perSession` of them): what a caller
 * that reads all of them (a layout of every row, an export) pays on top of the
 * build. Answers a checksum.
 */
function readEveryRow(profiles: readonly Profile[], perSession: number): number {
  let check = 0;
  for (let i = 0; i < profiles.length; i++) {
    const p = profiles[i];
    for (const l of p.levels) check += l.price + l.tpoCount + l.letters.length + l.volume + (l.inValueArea ? 1 : 0);
    for (const q of p.periods) check += q.high + q.order.ups.length + q.order.downs.length;
    const volumes = p.periodVolumes ?? [];
    for (const v of volumes) check += v.byTick.size;
    if ((i + 1) % perSession === 0) samplePeak();
  }
  return check;
}

/** The bars of a profile after its window: what the plain loop runs over. */
function windowed(list: readonly Bar[], config: ProfileConfigInput): readonly Bar[] {
  const { sessionStartMinuteUtc: start, sessionEndMinuteUtc: end, sessionZone: zone } = config;
  if (start === undefined || end === undefined) return list;
  return list.filter((b) => inSessionWindow(b.time, start, end, zone));
}

/**
 * Live updates after the first one: the first `WARMING_UPDATES` of them are not
 * reported (the engine is still optimising what an update runs), the median of the
 * `RUNNING_UPDATES` after them is.
 */
const WARMING_UPDATES = 10;
const RUNNING_UPDATES = 20;

/** Profiles of a run that are not the identical object of the run before. */
function rebuiltProfiles(run: Built, before: Built): number {
  let n = 0;
  for (let i = 0; i < run.profiles.length; i++) if (run.profiles[i] !== before.profiles[i]) n++;
  return n;
}

/** A copy of the list whose last bar is a new object one volume higher: a live update. */
function withLastBarChanged(bars: readonly Bar[]): Bar[] {
  const copy = bars.slice();
  const last = copy[copy.length - 1];
  copy[copy.length - 1] = { ...last, volume: last.volume + 1 };
  return copy;
}

async function main(): Promise<void> {
  watchGc();
  const sessions = Number(process.argv[2] ?? 21);
  const withVap = process.argv[3] === "1";
  const setCount = Number(process.argv[4] ?? 1);
  const sets = PROFILE_SETS.slice(0, setCount);

  const data = makeDataset(sessions, withVap);
  gc();
  await settle();
  const heapData = process.memoryUsage().heapUsed;
  peak.bytes = 0;

  // Cold: first split, selection and build in a fresh process.
  const coldStart = performance.now();
  const cpuStart = process.cpuUsage();
  const faultsStart = process.resourceUsage().minorPageFault;
  const threadFaultsStart = threadFaults();
  const threadStart = threadCpuMs();
  let t = process.hrtime.bigint();
  const split = splitSessions(data.bars, {}, 960);
  const splitMs = ms(t);
  t = process.hrtime.bigint();
  const cold = buildAll(data.bars, sets, data.vap, true);
  const coldProfilesMs = ms(t) - peak.sampleMs;
  const coldThreadMs = threadCpuMs() - threadStart - peak.sampleMs;
  const cpuCold = process.cpuUsage(cpuStart);
  const coldFaults = process.resourceUsage().minorPageFault - faultsStart;
  const coldThreadFaults = threadFaults() - threadFaultsStart;
  const coldEnd = performance.now();
  await settle();
  const coldGcMs = gcMsBetween(coldStart, coldEnd);
  const coldGcAfterMs = gcMsBetween(coldEnd, performance.now());
  const coldMs = splitMs + coldProfilesMs;
  if (cold.sessions !== split) throw new Error("splitSessions did not reuse its split");
  const coldPeakBytes = peak.bytes;
  gc();
  const heapBuilt = process.memoryUsage().heapUsed;

  // Then every row and period read once: on profiles whose records are made on
  // first read, this is where they are made.
  await settle();
  const readStart = performance.now();
  peak.sampleMs = 0;
  const readThreadStart = threadCpuMs();
  t = process.hrtime.bigint();
  const readCheck = readEveryRow(cold.profiles, sets.length);
  const readMs = ms(t) - peak.sampleMs;
  const readThreadMs = threadCpuMs() - readThreadStart - peak.sampleMs;
  const readEnd = performance.now();
  await settle();
  const readGcMs = gcMsBetween(readStart, readEnd);
  if (!Number.isFinite(readCheck)) throw new Error("row read failed");
  gc();
  const heapRead = process.memoryUsage().heapUsed;

  // The plain loop over the same bars (and rows), its functions as cold as the engine's were.
  const plainInput = cold.lists.map((list, i) => windowed(list, cold.configs[i]));
  const ks = cold.configs.map((c) => c.ticksPerLevel ?? 1);
  const maxBars = Math.max(0, ...plainInput.map((l) => l.length));
  const scratch = plainScratch(maxBars, withVap ? maxBars * 64 : 0);
  gc();
  await settle();
  const plainThreadStart = threadCpuMs();
  const plainCpuStart = process.cpuUsage();
  const plainFaultsStart = process.resourceUsage().minorPageFault;
  const plainThreadFaultsStart = threadFaults();
  t = process.hrtime.bigint();
  let check = 0;
  for (let i = 0; i < plainInput.length; i++) check += plainProfile(plainInput[i], ks[i], data.vap, scratch);
  const plainMs = ms(t);
  const plainThreadMs = threadCpuMs() - plainThreadStart;
  const plainSysMs = process.cpuUsage(plainCpuStart).system / 1000;
  const plainFaults = process.resourceUsage().minorPageFault - plainFaultsStart;
  const plainThreadFaults = threadFaults() - plainThreadFaultsStart;
  if (!Number.isFinite(check)) throw new Error("plain loop failed");

  // Warm: the same inputs again must answer the same objects and rebuild nothing.
  const warmRuns = 20;
  t = process.hrtime.bigint();
  let rebuilt = 0;
  for (let r = 0; r < warmRuns; r++) {
    const warm = buildAll(data.bars, sets, data.vap);
    rebuilt += rebuiltProfiles(warm, cold);
  }
  const warmMs = ms(t) / warmRuns;

  // Rebuild: a new list object holding the same bars (what a reload of unchanged
  // data costs once the page is running), then one whose last bar changed (a live
  // update). Only sessions whose bars differ may be built again.
  const copy = data.bars.slice();
  t = process.hrtime.bigint();
  const again = buildAll(copy, sets, data.vap);
  const rebuildMs = ms(t);
  const rebuildProfiles = rebuiltProfiles(again, cold);
  const live = withLastBarChanged(copy);
  t = process.hrtime.bigint();
  const updated = buildAll(live, sets, data.vap);
  const lastBarMs = ms(t);
  const lastBarProfiles = rebuiltProfiles(updated, again);

  // The live updates after it, each a new list whose last bar changed again: what
  // a chart pays per update once it has run for a while, against the first update
  // after a load (whose checks of the days' bars have run only once before).
  const runningMs: number[] = [];
  let runningProfiles = 0;
  let before = updated;
  let list = live;
  for (let r = 0; r < WARMING_UPDATES + RUNNING_UPDATES; r++) {
    list = withLastBarChanged(list);
    t = process.hrtime.bigint();
    const next = buildAll(list, sets, data.vap);
    const took = ms(t);
    if (r >= WARMING_UPDATES) runningMs.push(took);
    runningProfiles = Math.max(runningProfiles, rebuiltProfiles(next, before));
    before = next;
  }
  runningMs.sort((a, b) => a - b);
  const runningBarMs = runningMs[RUNNING_UPDATES >> 1];

  // The same builds again with the engine's code compiled but nothing memoised
  // (`buildProfile` on the cold run's lists), against the plain loop run again.
  gc();
  await settle();
  t = process.hrtime.bigint();
  for (let i = 0; i < cold.lists.length; i++) check += buildProfile(cold.lists[i], cold.configs[i]).totalTpo;
  const warmBuildMs = ms(t);
  t = process.hrtime.bigint();
  for (let i = 0; i < plainInput.length; i++) check += plainProfile(plainInput[i], ks[i], data.vap, scratch);
  const plainAgainMs = ms(t);

  // Last, so that the memory it maps is fresh and no figure above runs in it.
  const touchUs = firstTouchUsPerPage();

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
    coldSysMs: cpuCold.system / 1000,
    coldFaults,
    plainSysMs,
    plainFaults,
    coldThreadFaults,
    plainThreadFaults,
    touchUs,
    coldThreadMs,
    plainThreadMs,
    coldGcMs,
    coldGcAfterMs,
    readMs,
    readThreadMs,
    readGcMs,
    plainMs,
    barsPerSec: barCount / (coldMs / 1000),
    warmBuildMs,
    plainAgainMs,
    rebuildMs,
    rebuildProfiles,
    lastBarMs,
    lastBarProfiles,
    runningBarMs,
    runningProfiles,
    warmMs,
    rebuilt,
    heapDataMb: heapData / 2 ** 20,
    heapProfilesMb: (heapBuilt - heapData) / 2 ** 20,
    heapReadMb: (heapRead - heapData) / 2 ** 20,
    peakHeapMb: coldPeakBytes / 2 ** 20,
    peakReadMb: peak.bytes / 2 ** 20,
    peakRssMb: process.resourceUsage().maxRSS / 1024,
  };
  process.stdout.write(`${JSON.stringify(result)}\n`);
}

void main();
