// Which session window governs a chart at an instant, the instant to decide at,
// the chart's date-range presets, the sessions as a replay sees them, and the
// one-time shift of stored minute-of-day settings from UTC to exchange time.
// Pure: the clock is always an argument.

import {
  dayKeyOfDayNumber,
  dayKeyToUtcMs,
  DAY_MS,
  inSessionWindow,
  minuteOfDay,
  sessionDayKey,
  weekdayOfDayNumber,
  zoneOffsetMinutes,
} from "./exchangeTime";
import type { Session } from "./sessions";

/** The fields of a profile set that choose a session window. */
export interface ProfileSetWindow {
  readonly id: string;
  readonly enabled: boolean;
  readonly sessionStart: number;
  readonly sessionEnd: number;
  readonly periodMinutes: number;
  readonly ticksPerLevel: number;
}

/** The window, TPO period and ticks per row a chart's main profiles are built with. */
export interface SessionWindow {
  /** Null when the chart's own single-session settings apply. */
  readonly setId: string | null;
  readonly start: number;
  readonly end: number;
  readonly period: number;
  readonly ticks: number;
}

/** 18:00 to 17:00 exchange time: the whole Globex day. */
export const fullDayWindow = Object.freeze({ start: 1080, end: 1020, name: "Full day" });

/** The minute of day (exchange time) at which the date-range presets roll to the next day. */
export const rangeDayBoundaryMinute = 1080;

const mod = (a: number, n: number) => ((a % n) + n) % n;

/**
 * The time of the last bar of the newest session that has bars and is not
 * skipped, else null.
 */
export function lastBarTime(sessions: readonly Session[], skip?: (session: Session) => boolean): number | null {
  for (let i = sessions.length - 1; i >= 0; i--) {
    const s = sessions[i];
    if (s.bars.length === 0 || (skip !== undefined && skip(s))) continue;
    return s.bars[s.bars.length - 1].time;
  }
  return null;
}

/** Length of a window in minutes; one that wraps past midnight adds a day. */
function windowLength(start: number, end: number): number {
  return end > start ? end - start : end - start + 1440;
}

/** The enabled set that ended most recently before the instant (the first without an instant); null when none is enabled. */
export function closedSessionSet<S extends ProfileSetWindow>(
  sets: readonly S[],
  instant: number | null | undefined,
  zone?: string,
): S | null {
  const enabled = sets.filter((s) => s.enabled);
  if (enabled.length === 0) return null;
  if (instant === null || instant === undefined || !Number.isFinite(instant)) return enabled[0];
  const m = minuteOfDay(instant, zone);
  let best = enabled[0];
  let bestSince = Infinity;
  for (const s of enabled) {
    // A true modulo: a set that ends later in the day than the instant ended yesterday.
    const since = mod(m - s.sessionEnd, 1440);
    if (since < bestSince) {
      best = s;
      bestSince = since;
    }
  }
  return best;
}

/**
 * The enabled set whose window holds the instant, the shortest on overlap (the
 * first on equal length); none holding it: the set that ended most recently.
 */
export function liveSessionSet<S extends ProfileSetWindow>(
  sets: readonly S[],
  instant: number | null | undefined,
  zone?: string,
): S | null {
  const enabled = sets.filter((s) => s.enabled);
  if (enabled.length === 0) return null;
  if (instant === null || instant === undefined || !Number.isFinite(instant)) return enabled[0];
  let best: S | null = null;
  let bestLength = Infinity;
  for (const s of enabled) {
    if (!inSessionWindow(instant, s.sessionStart, s.sessionEnd, zone)) continue;
    const length = windowLength(s.sessionStart, s.sessionEnd);
    if (length < bestLength) {
      best = s;
      bestLength = length;
    }
  }
  return best ?? closedSessionSet(enabled, instant, zone);
}

export interface ResolveSessionWindowInput {
  /** The chart's own window, period and ticks, used when no set is chosen. */
  readonly single: { readonly start: number; readonly end: number; readonly period: number; readonly ticks: number };
  readonly mode: "live" | "closed";
  /** Day sets only (sets with a span are not passed). */
  readonly sets: readonly ProfileSetWindow[];
  readonly nowMs: number | null | undefined;
  readonly zone?: string;
  readonly tickMult: number;
}

/** The active session window: the chosen set's (its ticks times the rounded multiplier), else the single settings. */
export function resolveSessionWindow(input: ResolveSessionWindowInput): SessionWindow {
  const pick = input.mode === "closed" ? closedSessionSet : liveSessionSet;
  const set = pick(input.sets, input.nowMs, input.zone);
  if (set === null) {
    const { start, end, period, ticks } = input.single;
    return { setId: null, start, end, period, ticks };
  }
  const mult = Math.max(1, Math.round(input.tickMult) || 1);
  return {
    setId: set.id,
    start: set.sessionStart,
    end: set.sessionEnd,
    period: set.periodMinutes,
    ticks: Math.max(1, set.ticksPerLevel) * mult,
  };
}

// ---------------------------------------------------------------------------
// Date ranges

export type LoadRangeMode = "all" | "week" | "month" | "2months" | "custom";

export interface LoadRange {
  readonly mode: LoadRangeMode;
  readonly start?: string;
  readonly end?: string;
}

export const loadRangeModes: readonly LoadRangeMode[] = Object.freeze(["all", "week", "month", "2months", "custom"]);

export const loadRangeLabels: Readonly<Record<LoadRangeMode, string>> = Object.freeze({
  all: "All loaded days",
  week: "This week",
  month: "This month",
  "2months": "Last two months",
  custom: "Custom dates",
});

const pad2 = (n: number) => String(n).padStart(2, "0");

/** The day keys a range keeps, {lo, hi?}; null when it keeps everything. "Today" rolls at 18:00 exchange time. */
export function dateRangeBounds(range: LoadRange, nowMs: number): { lo: string; hi?: string } | null {
  if (range.mode === "all") return null;
  if (range.mode === "custom") {
    const lo = range.start ? range.start : "0000-01-01";
    return range.end ? { lo, hi: range.end } : { lo };
  }
  const today = sessionDayKey(nowMs, rangeDayBoundaryMinute);
  const utc = dayKeyToUtcMs(today);
  if (utc === null) return null;
  const day = Math.floor(utc / DAY_MS);
  if (range.mode === "week") return { lo: dayKeyOfDayNumber(day - mod(weekdayOfDayNumber(day) + 6, 7)) };
  const [y, m, d] = today.split("-").map(Number);
  if (range.mode === "month") return { lo: `${String(y).padStart(4, "0")}-${pad2(m)}-01` };
  // Two months back by calendar arithmetic: an overflowing date rolls into the next month.
  const back = new Date(Date.UTC(y, m - 1 - 2, d));
  return { lo: dayKeyOfDayNumber(Math.floor(back.getTime() / DAY_MS)) };
}

/** The sessions whose key lies within the range (keys compared as YYYY-MM-DD texts); the list itself when it keeps all. */
export function filterSessionsByRange<S extends Pick<Session, "key">>(
  sessions: readonly S[],
  range: LoadRange,
  nowMs: number,
): readonly S[] {
  const b = dateRangeBounds(range, nowMs);
  if (b === null) return sessions;
  const kept = sessions.filter((s) => s.key >= b.lo && (b.hi === undefined || s.key <= b.hi));
  return kept.length === sessions.length ? sessions : kept;
}

// ---------------------------------------------------------------------------
// Replay

const noBars: Session["bars"] = Object.freeze([]);

/**
 * The sessions as seen at a replay instant: sessions that start before the day
 * start (or have no bars) stay whole, later ones lose their bars, and the session
 * that starts at the day start keeps the bars that ended by the instant.
 * Unchanged sessions are the same objects.
 */
export function clipSessionsAt(
  sessions: readonly Session[],
  dayStartMs: number,
  instantMs: number,
): readonly Session[] {
  return sessions.map((s) => {
    if (s.bars.length === 0) return s;
    const first = s.bars[0].time;
    if (first < dayStartMs) return s;
    if (first > dayStartMs) return { ...s, bars: noBars };
    const n = countEnded(s.bars, instantMs);
    return n === s.bars.length ? s : { ...s, bars: s.bars.slice(0, n) };
  });
}

function countEnded(bars: Session["bars"], instantMs: number): number {
  let n = 0;
  while (n < bars.length && bars[n].time + 60_000 <= instantMs) n++;
  return n;
}

// ---------------------------------------------------------------------------
// The minute-settings migration

/** Record fields holding minutes of the day; each profile set's `sessionStart` and `sessionEnd` too. */
export const migratedMinuteFields = Object.freeze([
  "sessionStart",
  "sessionEnd",
  "compositeWinStart",
  "compositeWinEnd",
]);

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => !!v && typeof v === "object" && !Array.isArray(v);

function shiftFields(rec: Rec, fields: readonly string[], offset: number): Rec {
  const out: Rec = { ...rec };
  for (const f of fields) {
    const v = rec[f];
    if (typeof v === "number" && Number.isFinite(v)) out[f] = mod(v + offset, 1440);
  }
  return out;
}

/**
 * A preference record whose minute-of-day settings, stored as UTC minutes by
 * older versions, are shifted by the zone's offset at the instant (0 when the zone
 * cannot be read) into 0..1439.
 */
export function migrateMinuteSettings(record: Rec, zone: string, instant: number): Rec {
  const offset = zoneOffsetMinutes(zone, instant, 0);
  const out = shiftFields(record, migratedMinuteFields, offset);
  if (Array.isArray(record.profileSets)) {
    out.profileSets = record.profileSets.map((s: unknown) =>
      isRecord(s) ? shiftFields(s, ["sessionStart", "sessionEnd"], offset) : s,
    );
  }
  return out;
}

/**
 * The stored workspaces with each entry's state migrated, and the state's `look`
 * too: a look is written over the preference record when the workspace loads, so
 * an unshifted look would bring the UTC minutes back.
 */
export function migrateTabStates(list: unknown, zone: string, instant: number): unknown {
  if (!Array.isArray(list)) return list;
  return list.map((entry: unknown) => {
    if (!isRecord(entry) || !isRecord(entry.state)) return entry;
    const state = migrateMinuteSettings(entry.state, zone, instant);
    if (isRecord(entry.state.look)) state.look = migrateMinuteSettings(entry.state.look, zone, instant);
    return { ...entry, state };
  });
}
