// The live spine: a live stream's 1-minute bars grouped into trading days, kept up to
// date as bars change. Only the developing (last) session is touched by an update;
// when a rebuild cannot be avoided, sessions whose bars did not change keep their
// objects, so that profiles memoised per bar list are not rebuilt.
//
// Also here: the start of the cached IB history loaded at connect, and the rules
// that turn bar times into "live" or "idle".

import { DAY_MS, sessionDayKey, tradingDayKey } from "../analytics/exchangeTime";
import { splitSessions, type Session } from "../analytics/sessions";
import type { Bar } from "../analytics/types";
import { rollSchedule, rootOfSymbol, tradingDayStartMs } from "../market/contracts";

export const ibBackfillDays = 30;
export const rollLookbackDays = 750;
export const lastBarLeadMs = 60_000;
export const idleAfterMs = 90_000;

export interface LiveSpineInput {
  /** Every live bar of the stream by bar time. */
  readonly live: ReadonlyMap<number, Bar>;
  /** Bars of a continuous-futures depth series, shown before the live bars; null for none. */
  readonly depthBars: readonly Bar[] | null;
  /** With depth bars: where the current contract's reign begins; live bars before it are left out. */
  readonly reignStartMs: number;
  /** Exchange minute at which the trading day rolls (960 = 16:00). */
  readonly boundaryMinEt: number;
}

export interface LiveSpine {
  /** Trading days, ascending; the last one is developing. Replaced by a new list on every change. */
  sessions: readonly Session[];
  readonly depthBars: readonly Bar[] | null;
  readonly reignStartMs: number;
  readonly boundaryMinEt: number;
  readonly devKey: string | null;
  readonly devLabel: string;
  /** The developing session's bars by time; updated in place. */
  readonly devByTime: Map<number, Bar>;
}

const byTime = (a: Bar, b: Bar) => a.time - b.time;

function liveBarsOf(input: LiveSpineInput): Bar[] {
  const withDepth = input.depthBars !== null;
  const out: Bar[] = [];
  for (const b of input.live.values()) if (!withDepth || b.time >= input.reignStartMs) out.push(b);
  // Map order is arrival order, which is time order nearly always: the sort then
  // costs one pass.
  out.sort(byTime);
  return out;
}

/** Groups the input's bars into trading days from scratch. */
export function buildLiveSpine(input: LiveSpineInput): LiveSpine {
  const live = liveBarsOf(input);
  const bars = input.depthBars !== null ? [...input.depthBars, ...live] : live;
  const sessions = splitSessions(bars, {}, input.boundaryMinEt);
  const dev = sessions.length > 0 ? sessions[sessions.length - 1] : null;
  const devByTime = new Map<number, Bar>();
  if (dev !== null) for (const b of dev.bars) devByTime.set(b.time, b);
  return {
    sessions,
    depthBars: input.depthBars,
    reignStartMs: input.reignStartMs,
    boundaryMinEt: input.boundaryMinEt,
    devKey: dev?.key ?? null,
    devLabel: dev?.label ?? "",
    devByTime,
  };
}

function sameLastBars(a: Session, b: Session): boolean {
  const n = a.bars.length;
  if (n === 0 || n !== b.bars.length) return false;
  const af = a.bars[0];
  const bf = b.bars[0];
  const al = a.bars[n - 1];
  const bl = b.bars[n - 1];
  return af.time === bf.time && al.time === bl.time && al.close === bl.close && al.volume === bl.volume;
}

/** A full build that hands back the previous object of every session that did not change. */
function rebuildKeeping(previous: LiveSpine, input: LiveSpineInput, changedKeys: ReadonlySet<string>): LiveSpine {
  const fresh = buildLiveSpine(input);
  const before = new Map<string, Session>();
  for (const s of previous.sessions) before.set(s.key, s);
  const last = fresh.sessions.length - 1;
  fresh.sessions = fresh.sessions.map((s, i) => {
    if (i === last || changedKeys.has(s.key)) return s;
    const p = before.get(s.key);
    return p !== undefined && p.label === s.label && sameLastBars(p, s) ? p : s;
  });
  return fresh;
}

/** Index of the first bar whose time is not below t (bars sorted by time). */
function lowerBound(bars: readonly Bar[], t: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (bars[mid].time < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The spine after some bars changed. Bars of the developing day go into its session
 * (a new bar list for that session, every other session object kept); a bar of
 * another day, or other depth inputs, rebuild the spine.
 */
export function updateLiveSpine(previous: LiveSpine | null, input: LiveSpineInput, changed: readonly Bar[]): LiveSpine {
  if (
    previous === null ||
    previous.devKey === null ||
    previous.depthBars !== input.depthBars ||
    previous.reignStartMs !== input.reignStartMs ||
    previous.boundaryMinEt !== input.boundaryMinEt
  ) {
    return buildLiveSpine(input);
  }
  const withDepth = input.depthBars !== null;
  const keys = new Set<string>();
  const relevant: Bar[] = [];
  for (const b of changed) {
    if (withDepth && b.time < input.reignStartMs) continue;
    keys.add(sessionDayKey(b.time, input.boundaryMinEt));
    relevant.push(b);
  }
  for (const k of keys) if (k !== previous.devKey) return rebuildKeeping(previous, input, keys);
  if (relevant.length === 0) return previous;

  const devIndex = previous.sessions.length - 1;
  const dev = previous.sessions[devIndex];
  const byTimeMap = previous.devByTime;
  let bars: Bar[];
  if (dev.bars.length === byTimeMap.size) {
    // Keep the sorted list sorted: most changes replace the last bar or append one.
    bars = dev.bars.slice();
    for (const b of relevant) {
      const n = bars.length;
      if (byTimeMap.has(b.time)) {
        const i = n > 0 && bars[n - 1].time === b.time ? n - 1 : lowerBound(bars, b.time);
        bars[i] = b;
      } else if (n === 0 || b.time > bars[n - 1].time) {
        bars.push(b);
      } else {
        bars.splice(lowerBound(bars, b.time), 0, b);
      }
      byTimeMap.set(b.time, b);
    }
  } else {
    // Depth and live bars sharing a minute: the map holds one of them, as it should.
    for (const b of relevant) byTimeMap.set(b.time, b);
    bars = [...byTimeMap.values()].sort(byTime);
  }
  const sessions = previous.sessions.slice(0, devIndex);
  sessions.push({ key: dev.key, label: dev.label, bars });
  previous.sessions = sessions;
  return previous;
}

/**
 * Where the cached IB bars loaded at connect begin: 30 days back, or earlier when
 * the contract month has been the front contract for longer (from the start of its
 * first front day by the root's roll schedule over the last 750 days).
 */
export function ibBackfillStart(symbol: string, contractMonth: string, nowMs: number): number {
  const fallback = nowMs - ibBackfillDays * DAY_MS;
  try {
    const root = rootOfSymbol(symbol);
    if (root === null) return fallback;
    const schedule = rollSchedule(root, tradingDayKey(nowMs - rollLookbackDays * DAY_MS), tradingDayKey(nowMs));
    const segment = schedule.segments.find((s) => s.contract === contractMonth);
    if (segment === undefined) return fallback;
    const start = tradingDayStartMs(segment.fromDay);
    return Number.isFinite(start) ? Math.min(fallback, start) : fallback;
  } catch {
    return fallback;
  }
}

/** When the newest bar was last changed, at best: a minute after it began, never in the future. */
export function lastBarAtEstimate(newestBarTime: number, nowMs: number): number {
  return Math.min(nowMs, newestBarTime + lastBarLeadMs);
}

export function liveOrIdle(lastAt: number | null, nowMs: number): "live" | "idle" {
  return lastAt === null || nowMs - lastAt > idleAfterMs ? "idle" : "live";
}
