// The back-fill walk: older minute history is pulled one day per request, with a
// cursor that walks backwards in time from the newest contract to older ones along
// the roll schedule. The walk stops when the wanted number of days was added, when
// it runs off the schedule, or after a run of empty answers. Also here: the history
// spans the chart picker offers, the test whether a symbol has stored history at
// all, and the ordering of feeds by preference.
//
// Everything is pure or takes its clock, its request function and its pause as
// arguments, so the walk is driven the same way by the chart window and by tests.

import {
  ibContractChecked,
  rollSchedule,
  rootOfSymbol,
  storeKeyOf,
  type FeedId,
  type Now,
  type RollSchedule,
  type RollSegment,
} from "../market/contracts";
import { tradingDayKey } from "../analytics/exchangeTime";
import type { Bar } from "../analytics/types";

export const ibRangeRequestDays = 1;
export const backfillEmptyLimit = 5;
export const ibBackfillPaceMs = 12_000;
export const defaultHistoryDays = 21;
export const maxHistoryDays = 400;

/** How long the walk waits before asking again while the IB connection is still connecting. */
export const connectingWaitMs = 2_000;

export interface HistorySpanChoice {
  readonly label: string;
  /** Trading days. */
  readonly days: number;
}

export const historySpanChoices: readonly HistorySpanChoice[] = Object.freeze([
  { label: "1 week", days: 5 },
  { label: "1 month", days: 21 },
  { label: "3 months", days: 63 },
  { label: "6 months", days: 126 },
]);

export const quickTickers: readonly string[] = Object.freeze(["ES", "NQ", "YM", "RTY", "CL", "GC"]);

const DAY_MS = 86_400_000;

/** A roll segment with the instant at which the walk enters it. */
export interface WalkSegment extends RollSegment {
  entryCursorMs: number;
}

export type WalkDone = null | "target" | "schedule-end" | "exhausted";

export interface WalkState {
  /** The next request ends here. */
  cursorMs: number;
  segIndex: number;
  daysAdded: number;
  consecutiveEmpty: number;
  done: WalkDone;
}

export interface WalkAnswer {
  /** Time of the first bar returned, or null for an empty answer. */
  firstMs: number | null;
  newDayCount: number;
}

/** The segment for a contract without a roll schedule: every day, entered now. */
export function openSegment(contract: string, now: number): WalkSegment {
  return { contract, fromDay: "0000-01-01", toDay: "9999-12-31", entryCursorMs: now };
}

/** 21:00 UTC of the key's date: the end of one day's IB request. NaN for a key that does not parse. */
export function dayEndUtcMs(key: string): number {
  const m = typeof key === "string" ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(key) : null;
  if (!m) return NaN;
  return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 21);
}

/** One request per missing day, newest day first; a day listed twice is asked once. */
export function gapRepairTargets(days: readonly string[]): { day: string; endMs: number }[] {
  const unique = [...new Set(days)].sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
  return unique.map((day) => ({ day, endMs: dayEndUtcMs(day) }));
}

/** IB's way of saying a day simply has no bars: a normal empty answer, not a failure. */
export function isNoDataAnswer(error: unknown): boolean {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : String(error ?? "");
  return text.toLowerCase().includes("hmds query returned no data");
}

/** A typed span in days: a whole number 1..400, or null for a blank, non-numeric or too small entry. */
export function parseHistoryDays(text: string): number | null {
  const t = String(text ?? "").trim();
  if (t === "") return null;
  const n = Math.floor(Number(t));
  if (!Number.isFinite(n) || n < 1) return null;
  return Math.min(maxHistoryDays, n);
}

/** "about N min to load" for a span of trading days at one paced request per calendar day. */
export function ibLoadEstimate(days: number): string {
  const minutes = Math.max(1, Math.round(((days * 7) / 5) * (ibBackfillPaceMs / 60_000)));
  return `about ${minutes} min to load`;
}

/** The feeds of the preferred order first, in that order and once each, then the rest in their own order. */
export function orderFeeds<T>(
  feeds: readonly T[],
  preferred: readonly string[],
  idOf: (feed: T) => string = String,
): T[] {
  const out: T[] = [];
  const taken = new Set<number>();
  for (const name of new Set(preferred)) {
    const i = feeds.findIndex((f, j) => !taken.has(j) && idOf(f) === name);
    if (i >= 0) {
      taken.add(i);
      out.push(feeds[i]);
    }
  }
  feeds.forEach((f, j) => {
    if (!taken.has(j)) out.push(f);
  });
  return out;
}

// ---------------------------------------------------------------------------
// The walk

interface Advanced {
  cursorMs: number;
  segIndex: number;
  offSchedule: boolean;
}

// A segment's entry cursor may itself lie before its first day (its stored bars
// reach back that far), so several segments can be passed in one go.
function advance(cursorMs: number, segIndex: number, segments: readonly WalkSegment[]): Advanced {
  let cursor = cursorMs;
  let index = segIndex;
  while (tradingDayKey(cursor) < segments[index].fromDay) {
    if (index + 1 >= segments.length) return { cursorMs: cursor, segIndex: index, offSchedule: true };
    index += 1;
    cursor = segments[index].entryCursorMs;
  }
  return { cursorMs: cursor, segIndex: index, offSchedule: false };
}

/** The first walk state over segments listed newest first. */
export function startFillSchedule(segments: readonly WalkSegment[], now: number): WalkState {
  if (segments.length === 0) {
    return { cursorMs: now, segIndex: 0, daysAdded: 0, consecutiveEmpty: 0, done: "schedule-end" };
  }
  const a = advance(Math.min(now, segments[0].entryCursorMs), 0, segments);
  return {
    cursorMs: a.cursorMs,
    segIndex: a.segIndex,
    daysAdded: 0,
    consecutiveEmpty: 0,
    done: a.offSchedule ? "schedule-end" : null,
  };
}

/** The state after one answer. */
export function stepFillSchedule(
  state: WalkState,
  segments: readonly WalkSegment[],
  answer: WalkAnswer,
  targetDays: number,
): WalkState {
  if (state.done !== null) return state;
  const firstMs = answer.firstMs;
  const empty = firstMs === null || typeof firstMs !== "number" || !Number.isFinite(firstMs);
  // Even an answer whose first bar lies after the cursor moves it back, so the
  // walk can never ask for the same window twice.
  const nextCursor = empty ? state.cursorMs - DAY_MS : Math.min((firstMs as number) - 1, state.cursorMs - 1);
  let consecutiveEmpty = empty ? state.consecutiveEmpty + 1 : 0;
  const added = empty ? 0 : Math.max(0, Number.isFinite(answer.newDayCount) ? answer.newDayCount : 0);
  const daysAdded = state.daysAdded + added;
  if (daysAdded >= targetDays) {
    return { cursorMs: nextCursor, segIndex: state.segIndex, daysAdded, consecutiveEmpty, done: "target" };
  }
  if (segments.length === 0) {
    return { cursorMs: nextCursor, segIndex: state.segIndex, daysAdded, consecutiveEmpty, done: "schedule-end" };
  }
  const a = advance(nextCursor, Math.min(state.segIndex, segments.length - 1), segments);
  if (a.segIndex !== state.segIndex) consecutiveEmpty = 0;
  let done: WalkDone = null;
  if (a.offSchedule) done = "schedule-end";
  else if (consecutiveEmpty >= backfillEmptyLimit) done = "exhausted";
  return { cursorMs: a.cursorMs, segIndex: a.segIndex, daysAdded, consecutiveEmpty, done };
}

// ---------------------------------------------------------------------------
// Planning a walk

/** The stored-day facts the planner needs of one day summary. */
export interface StoredDay {
  day: string;
  barCount: number;
  firstT: number;
}

/** The roll-schedule span a walk for N trading days looks at: now − (2N + 30) days to today. */
export function walkScheduleSpan(targetDays: number, now: number): { fromDay: string; toDay: string } {
  const n = Math.max(0, Math.floor(Number.isFinite(targetDays) ? targetDays : 0));
  return { fromDay: tradingDayKey(now - (2 * n + 30) * DAY_MS), toDay: tradingDayKey(now) };
}

/**
 * Walk segments, newest first, from a roll schedule (or the open segment of the
 * chart's contract when there is none). A segment is entered just before the first
 * bar already stored inside it, so stored days are not asked for again.
 */
export function walkSegmentsOf(
  schedule: RollSchedule | null,
  contractMonth: string,
  now: number,
  storedDaysOf: (contract: string) => readonly StoredDay[],
): WalkSegment[] {
  const base: { seg: RollSegment; endMs: number }[] =
    schedule === null
      ? [{ seg: openSegment(contractMonth, now), endMs: now }]
      : [...schedule.segments].reverse().map((seg) => ({ seg, endMs: dayEndUtcMs(seg.toDay) }));
  return base.map(({ seg, endMs }) => {
    let first = Infinity;
    for (const d of storedDaysOf(seg.contract)) {
      if (d.barCount > 0 && seg.fromDay <= d.day && d.day <= seg.toDay && d.firstT < first) first = d.firstT;
    }
    const entry = Number.isFinite(first) ? Math.min(first - 1, endMs) : endMs;
    return { contract: seg.contract, fromDay: seg.fromDay, toDay: seg.toDay, entryCursorMs: entry };
  });
}

/** The day summaries the planner reads, per store key and series. */
export interface DaySummarySource {
  getDaySummaries(contract: string, tf: string): Promise<readonly StoredDay[]>;
}

/** Reads the stored "1m" days of every contract of the span and plans the walk's segments. */
export async function buildWalkSegments(
  cache: DaySummarySource | null,
  root: string,
  contractMonth: string,
  targetDays: number,
  now: number,
): Promise<WalkSegment[]> {
  const span = walkScheduleSpan(targetDays, now);
  let schedule: RollSchedule | null;
  try {
    schedule = rollSchedule(root, span.fromDay, span.toDay);
  } catch {
    schedule = null;
  }
  const contracts = schedule === null ? [contractMonth] : schedule.segments.map((s) => s.contract);
  const stored = new Map<string, readonly StoredDay[]>();
  for (const c of contracts) {
    let days: readonly StoredDay[] = [];
    if (cache !== null) {
      try {
        days = await cache.getDaySummaries(storeKeyOf(root, c), "1m");
      } catch {
        days = []; // an unreadable contract is walked as if nothing were stored
      }
    }
    stored.set(c, days);
  }
  return walkSegmentsOf(schedule, contractMonth, now, (c) => stored.get(c) ?? []);
}

/** Days with bars that were not stored before and lie inside the segment. */
export function newDaysInSegment(bars: readonly Bar[], storedDays: ReadonlySet<string>, segment: RollSegment): number {
  const days = new Set<string>();
  for (const b of bars) {
    const k = tradingDayKey(b.time);
    if (k !== "" && segment.fromDay <= k && k <= segment.toDay && !storedDays.has(k)) days.add(k);
  }
  return days.size;
}

/** What the walk driver needs from its caller. */
export interface FillWalkOptions {
  segments: readonly WalkSegment[];
  targetDays: number;
  now: () => number;
  /** One day of the segment's contract ending at endMs; rejects with the feed's error text. */
  request: (segment: WalkSegment, endMs: number) => Promise<readonly Bar[]>;
  /** Stores an answer's bars; answers its new day count inside the segment. */
  absorb: (segment: WalkSegment, bars: readonly Bar[]) => Promise<number>;
  sleep: (ms: number) => Promise<void>;
  shouldStop?: () => boolean;
  isConnecting?: () => boolean;
  onStep?: (state: WalkState, segment: WalkSegment) => void;
  paceMs?: number;
  connectWaitMs?: number;
}

export interface FillWalkResult {
  state: WalkState;
  stopped: boolean;
  /** The failure that ended the walk, when one did. */
  error?: string;
}

function firstBarMs(bars: readonly Bar[]): number | null {
  let first = Infinity;
  for (const b of bars) if (Number.isFinite(b.time) && b.time < first) first = b.time;
  return Number.isFinite(first) ? first : null;
}

/**
 * Runs the walk: one request per step, "no data" answers counted as empty, any
 * other failure ending it with its text, and a pause between requests.
 */
export async function runFillWalk(o: FillWalkOptions): Promise<FillWalkResult> {
  const pace = o.paceMs ?? ibBackfillPaceMs;
  const connectWait = o.connectWaitMs ?? connectingWaitMs;
  const stop = o.shouldStop ?? (() => false);
  let state = startFillSchedule(o.segments, o.now());
  while (state.done === null) {
    while (!stop() && o.isConnecting?.()) await o.sleep(connectWait);
    if (stop()) return { state, stopped: true };
    const segment = o.segments[state.segIndex];
    let bars: readonly Bar[] = [];
    try {
      bars = await o.request(segment, Math.floor(state.cursorMs));
    } catch (e) {
      if (!isNoDataAnswer(e)) return { state, stopped: false, error: e instanceof Error ? e.message : String(e) };
    }
    let newDayCount = 0;
    if (bars.length > 0) {
      try {
        newDayCount = await o.absorb(segment, bars);
      } catch (e) {
        return { state, stopped: false, error: e instanceof Error ? e.message : String(e) };
      }
    }
    state = stepFillSchedule(state, o.segments, { firstMs: firstBarMs(bars), newDayCount }, o.targetDays);
    o.onStep?.(state, segment);
    if (state.done === null) {
      if (stop()) return { state, stopped: true };
      await o.sleep(pace);
    }
  }
  return { state, stopped: false };
}

// ---------------------------------------------------------------------------
// Is there any stored history?

/** The day summaries `needsHistoryFill` reads. */
export interface CompleteDaySource {
  getDaySummaries(contract: string, tf: string): Promise<readonly { complete: boolean; barCount: number }[]>;
}

/** True when the cache holds no complete day with bars for the symbol on that feed. */
export async function needsHistoryFill(
  cache: CompleteDaySource | null | undefined,
  symbol: string,
  feed: FeedId,
  now: Now,
): Promise<boolean> {
  if (!cache) return false;
  const ms = now instanceof Date ? now.getTime() : now;
  let keys: { contract: string; tf: string }[];
  try {
    if (feed === "ib") {
      const c = ibContractChecked(symbol, ms);
      keys = [{ contract: storeKeyOf(c.symbol, c.contractMonth), tf: "1m" }];
    } else {
      const root = rootOfSymbol(symbol);
      if (root === null) return true;
      const schedule = rollSchedule(root, tradingDayKey(ms - 600 * DAY_MS), tradingDayKey(ms));
      keys = schedule.segments.map((s) => ({ contract: storeKeyOf(root, s.contract), tf: "tick-1m" }));
    }
  } catch {
    return true;
  }
  for (const k of keys) {
    let days: readonly { complete: boolean; barCount: number }[] = [];
    try {
      days = await cache.getDaySummaries(k.contract, k.tf);
    } catch {
      days = [];
    }
    if (days.some((d) => d.complete && d.barCount > 0)) return false;
  }
  return true;
}
