// Day sessions: the split of a bar series by trading day, and the selection of a
// session window's bars from the day sessions.
//
// Both answer the identical list object for identical inputs. Profiles are
// memoised by the identity of their bar list, so a chart that refreshes many
// times a second rebuilds nothing as long as its data has not changed. The
// contract this relies on: bar lists are never changed in place; new data comes
// as a new list.

import {
  DAY_MS,
  dayKeyOfDayNumber,
  dayKeyToUtcMs,
  dayLabel,
  exchangeWallMs,
  inSessionWindow,
  minuteOfDay,
  sessionDayNumber,
  weekdayOfDayNumber,
} from "./exchangeTime";
import { isClosedHoliday } from "./holidays";
import type { Bar } from "./types";

/** The bars of one trading day. Lists of sessions are ordered by `key` ascending. */
export interface Session {
  /** Trading-day key (or the UTC date, when the list was split without a boundary minute). */
  readonly key: string;
  /** Day label of `key` ("Jun 18"). */
  readonly label: string;
  /** The session's bars in the order in which they were given. */
  readonly bars: readonly Bar[];
  /** A separate overnight series; only the sample source sets it. */
  readonly overnight?: readonly Bar[];
}

/** The part of a profile configuration that selects a session window. */
export interface SessionWindowConfig {
  readonly sessionStartMinuteUtc?: number;
  readonly sessionEndMinuteUtc?: number;
  readonly sessionZone?: string;
}

/** The one empty bar list answered for every empty selection. */
export const EMPTY_BARS: readonly Bar[] = Object.freeze([]) as readonly Bar[];

function isMinute(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

// ---------------------------------------------------------------------------
// splitSessions

interface SplitEntry {
  readonly length: number;
  readonly first: Bar | undefined;
  readonly last: Bar | undefined;
  readonly sessions: readonly Session[];
}

const splitMemo = new WeakMap<readonly Bar[], Map<string, SplitEntry>>();
const SPLIT_MEMO_LIMIT = 16;

/**
 * Splits bars into sessions keyed by `sessionDayKey`(time, boundary). A window
 * (start and end minutes in `sessionZone`) drops the bars outside it; in a window
 * that wraps past midnight, bars after midnight belong to the session that began
 * the evening before. Bars whose time is not a finite number belong to no day and
 * are left out.
 *
 * The same bar list with the same window and boundary answers the identical list
 * of sessions (the list's length and end bars are checked too, so a list that was
 * appended to in place is split anew).
 */
export function splitSessions(bars: readonly Bar[], config: SessionWindowConfig = {}, boundary?: number): readonly Session[] {
  const start = config.sessionStartMinuteUtc;
  const end = config.sessionEndMinuteUtc;
  const zone = config.sessionZone;
  const memoKey = `${start}|${end}|${zone}|${boundary}`;
  let perList = splitMemo.get(bars);
  const hit = perList?.get(memoKey);
  if (hit && hit.length === bars.length && hit.first === bars[0] && hit.last === bars[bars.length - 1]) {
    return hit.sessions;
  }

  const hasWindow = isMinute(start) && isMinute(end);
  const wraps = hasWindow && start > end;
  const groups = new Map<number, Bar[]>();
  let lastDay = NaN;
  let lastGroup: Bar[] | undefined;
  for (let i = 0; i < bars.length; i++) {
    const bar = bars[i];
    const t = bar.time;
    if (!Number.isFinite(t)) continue;
    if (hasWindow && !inSessionWindow(t, start, end, zone)) continue;
    const keyInstant = wraps && minuteOfDay(t, zone) < end ? t - DAY_MS : t;
    const day = sessionDayNumber(keyInstant, boundary);
    if (day !== lastDay) {
      lastGroup = groups.get(day);
      if (lastGroup === undefined) {
        lastGroup = [];
        groups.set(day, lastGroup);
      }
      lastDay = day;
    }
    lastGroup!.push(bar);
  }

  // Keys are four-digit years, so day-number order is the keys' text order.
  const days = [...groups.keys()].sort((a, b) => a - b);
  const sessions: Session[] = days.map((day) => {
    const key = dayKeyOfDayNumber(day);
    return { key, label: dayLabel(key), bars: groups.get(day)! };
  });

  if (perList === undefined) {
    perList = new Map();
    splitMemo.set(bars, perList);
  } else if (perList.size >= SPLIT_MEMO_LIMIT) {
    perList.clear();
  }
  perList.set(memoKey, { length: bars.length, first: bars[0], last: bars[bars.length - 1], sessions });
  return sessions;
}

// ---------------------------------------------------------------------------
// sessionBars

const selectionMemo = new WeakMap<readonly Bar[], Map<string, readonly Bar[]>>();
const SELECTION_MEMO_LIMIT = 32;

/** The bars of `list` inside the window and inside [rangeStart, rangeEnd) of exchange wall-clock time. */
function selectWindow(
  list: readonly Bar[],
  rangeStart: number,
  rangeEnd: number,
  start: number,
  end: number,
  zone: string | undefined,
): readonly Bar[] {
  const key = `${rangeStart}|${rangeEnd}|${start}|${end}|${zone ?? "u"}`;
  let perList = selectionMemo.get(list);
  const hit = perList?.get(key);
  if (hit !== undefined) return hit;

  const out: Bar[] = [];
  for (let i = 0; i < list.length; i++) {
    const bar = list[i];
    const wall = exchangeWallMs(bar.time);
    if (wall >= rangeStart && wall < rangeEnd && inSessionWindow(bar.time, start, end, zone)) out.push(bar);
  }
  // A selection that kept everything is the source list itself, which keeps the
  // profile memo shared with callers that use the day session directly.
  const result = out.length === 0 ? EMPTY_BARS : out.length === list.length ? list : out;

  if (perList === undefined) {
    perList = new Map();
    selectionMemo.set(list, perList);
  } else if (perList.size >= SELECTION_MEMO_LIMIT) {
    perList.clear();
  }
  perList.set(key, result);
  return result;
}

interface ConcatEntry {
  readonly key: string;
  readonly second: readonly Bar[];
  readonly result: readonly Bar[];
}

const concatMemo = new WeakMap<readonly Bar[], ConcatEntry>();

function sameBars(a: readonly Bar[], b: readonly Bar[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** first ++ second, answering the stored list while first, key and second's bars are unchanged. */
function concatCached(first: readonly Bar[], second: readonly Bar[], key: string): readonly Bar[] {
  const hit = concatMemo.get(first);
  if (hit !== undefined && hit.key === key && sameBars(hit.second, second)) return hit.result;
  const result = first.concat(second);
  concatMemo.set(first, { key, second, result });
  return result;
}

/**
 * The bars that the session window (start, end) in `zone` covers for the session
 * at `index` of a list of day sessions split at 16:00.
 *
 * - A window that wraps past midnight and ends after 16:00 (18:00 to 17:00)
 *   gathers the previous evening's bars from the neighbouring sessions.
 * - A window inside one calendar day that ends after 16:00 (09:30 to 17:00) adds
 *   the next session's first bars of the same date.
 * - Every other window lies inside the trading day: the session's own bars are
 *   answered unchanged and the profile builder filters them by the window.
 *
 * The same arguments over unchanged sessions answer the identical list (except a
 * selection that draws on three sessions, which is built anew).
 */
export function sessionBars(
  sessions: readonly Session[],
  index: number,
  start?: number,
  end?: number,
  zone?: string,
  skipClosedDays = false,
): readonly Bar[] {
  const session = sessions[index];
  if (session === undefined) return EMPTY_BARS;
  if (skipClosedDays && isClosedDaySession(session)) return EMPTY_BARS;
  const hasWindow = isMinute(start) && isMinute(end);

  if (hasWindow && start > end && end > 960 && session.key) {
    const d = dayKeyToUtcMs(session.key);
    if (d === null) return session.bars;
    const rangeStart = d - (1440 - start) * 60_000;
    const rangeEnd = d + end * 60_000;
    const lists: (readonly Bar[])[] = [];
    for (let i = index - 1; i <= index + 1; i++) {
      const s = sessions[i];
      if (s === undefined) continue;
      const part = selectWindow(s.bars, rangeStart, rangeEnd, start, end, zone);
      if (part.length > 0) lists.push(part);
    }
    if (lists.length === 0) return EMPTY_BARS;
    if (lists.length === 1) return lists[0];
    if (lists.length === 2) return concatCached(lists[0], lists[1], `${rangeStart}|${rangeEnd}|${start}|${end}|${zone ?? "u"}`);
    return lists[0].concat(lists[1], lists[2]);
  }

  if (!hasWindow || start >= end || end <= 960 || (start === 0 && end >= 1440) || !session.key) return session.bars;

  const d = dayKeyToUtcMs(session.key);
  if (d === null) return session.bars;
  const rangeStart = d;
  const rangeEnd = d + DAY_MS;
  const own = selectWindow(session.bars, rangeStart, rangeEnd, start, end, zone);
  const next = sessions[index + 1];
  const after = next === undefined ? EMPTY_BARS : selectWindow(next.bars, rangeStart, rangeEnd, start, end, zone);
  if (own.length === 0) return after;
  if (after.length === 0) return own;
  return concatCached(own, after, `${rangeStart}|${rangeEnd}|${start}|${end}|${zone ?? "u"}`);
}

/**
 * True for a session keyed on a Saturday, a Sunday or a closed holiday whose bars
 * all lie before 00:00 of that date (exchange time): the few evening bars that
 * the 16:00 roll assigns to a day with no trading.
 */
export function isClosedDaySession(session: Session): boolean {
  if (!session.key || session.bars.length === 0) return false;
  const d = dayKeyToUtcMs(session.key);
  if (d === null) return false;
  const wd = weekdayOfDayNumber(Math.floor(d / DAY_MS));
  if (wd !== 0 && wd !== 6 && !isClosedHoliday(session.key)) return false;
  for (const bar of session.bars) if (exchangeWallMs(bar.time) >= d) return false;
  return true;
}
