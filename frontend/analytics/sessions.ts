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
  exchangeOffsetMinutes,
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

const SLOT_MS = 1_800_000;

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
export function splitSessions(
  bars: readonly Bar[],
  config: SessionWindowConfig = {},
  boundary?: number,
): readonly Session[] {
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
  const sessions =
    !hasWindow && monotoneKeys(boundary) && isSortedByTime(bars)
      ? splitSorted(bars, boundary)
      : splitEach(bars, hasWindow, start!, end!, zone, boundary);

  if (perList === undefined) {
    perList = new Map();
    splitMemo.set(bars, perList);
  } else if (perList.size >= SPLIT_MEMO_LIMIT) {
    perList.clear();
  }
  perList.set(memoKey, { length: bars.length, first: bars[0], last: bars[bars.length - 1], sessions });
  return sessions;
}

/**
 * Whether the day key never runs backwards over sorted instants: the exchange
 * wall clock only repeats 01:00 to 02:00 (the autumn change), so a boundary in
 * that hour is the one case that can.
 */
function monotoneKeys(boundary: number | undefined): boolean {
  return boundary === undefined || boundary <= 60 || boundary > 120;
}

/** Sorted bars: each session is one run, found by galloping instead of keying every bar. */
function splitSorted(bars: readonly Bar[], boundary: number | undefined): Session[] {
  const sessions: Session[] = [];
  const n = bars.length;
  let i = 0;
  while (i < n) {
    const day = sessionDayNumber(bars[i].time, boundary);
    // Gallop to a bar of a later day, then bisect for the first one.
    let lo = i;
    let step = 1;
    let hi = i + 1;
    while (hi < n && sessionDayNumber(bars[hi].time, boundary) === day) {
      lo = hi;
      step *= 2;
      hi = Math.min(n, i + step);
    }
    while (lo + 1 < hi) {
      const mid = (lo + hi) >>> 1;
      if (sessionDayNumber(bars[mid].time, boundary) === day) lo = mid;
      else hi = mid;
    }
    const key = dayKeyOfDayNumber(day);
    const group = bars.slice(i, hi);
    sortedLists.set(group, true); // a run of a sorted list: no need to scan it again
    sessions.push({ key, label: dayLabel(key), bars: group });
    i = hi;
  }
  return sessions;
}

function splitEach(
  bars: readonly Bar[],
  hasWindow: boolean,
  start: number,
  end: number,
  zone: string | undefined,
  boundary: number | undefined,
): Session[] {
  const wraps = hasWindow && start > end;
  const groups = new Map<number, Bar[]>();
  let lastDay = NaN;
  let lastGroup: Bar[] | undefined;
  let lastSlot = NaN;
  let slotDay = NaN;
  for (let i = 0; i < bars.length; i++) {
    const bar = bars[i];
    const t = bar.time;
    if (!Number.isFinite(t)) continue;
    if (hasWindow && !inSessionWindow(t, start, end, zone)) continue;
    const keyInstant = wraps && minuteOfDay(t, zone) < end ? t - DAY_MS : t;
    // The key can only change on a 30-minute slot edge when the boundary and the
    // exchange offset are whole half hours (they are for New York and 16:00), so
    // one computation per slot serves every bar in it.
    const slot = Math.floor(keyInstant / SLOT_MS);
    let day: number;
    if (slot === lastSlot) {
      day = slotDay;
    } else {
      day = sessionDayNumber(keyInstant, boundary);
      const whole = boundary === undefined || (boundary % 30 === 0 && exchangeOffsetMinutes(keyInstant) % 30 === 0);
      lastSlot = whole ? slot : NaN;
      slotDay = day;
    }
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
  return days.map((day) => {
    const key = dayKeyOfDayNumber(day);
    return { key, label: dayLabel(key), bars: groups.get(day)! };
  });
}

// ---------------------------------------------------------------------------
// sessionBars

const selectionMemo = new WeakMap<readonly Bar[], Map<string, readonly Bar[]>>();
const SELECTION_MEMO_LIMIT = 32;

// Lists known to hold only bars inside a window (key start|end|zone): the profile
// builder then skips its own window filter.
const windowMarks = new WeakMap<readonly Bar[], string>();

function windowMark(start: number, end: number, zone: string | undefined): string {
  return `${start}|${end}|${zone ?? "u"}`;
}

/** True when every bar of the list is known to lie inside the window (a window selection). */
export function isWindowSelection(list: readonly Bar[], start: number, end: number, zone: string | undefined): boolean {
  return windowMarks.get(list) === windowMark(start, end, zone);
}

const sortedLists = new WeakMap<readonly Bar[], boolean>();

function isSortedByTime(list: readonly Bar[]): boolean {
  let sorted = sortedLists.get(list);
  if (sorted === undefined) {
    sorted = true;
    for (let i = 1; i < list.length; i++) {
      if (!(list[i].time >= list[i - 1].time)) {
        sorted = false;
        break;
      }
    }
    sortedLists.set(list, sorted);
  }
  return sorted;
}

/** First position from `from` whose exchange wall-clock time is at or after `wall` (list sorted by time). */
function firstAtOrAfter(list: readonly Bar[], wall: number, from: number): number {
  // Wall-clock time only runs backwards in the repeated hour after 01:00 on the
  // autumn change, and no range edge falls in that hour, so the search is exact.
  let lo = from;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (exchangeWallMs(list[mid].time) < wall) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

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
  if (isSortedByTime(list)) {
    const from = firstAtOrAfter(list, rangeStart, 0);
    const to = firstAtOrAfter(list, rangeEnd, from);
    for (let i = from; i < to; i++) if (inSessionWindow(list[i].time, start, end, zone)) out.push(list[i]);
  } else {
    for (let i = 0; i < list.length; i++) {
      const bar = list[i];
      const wall = exchangeWallMs(bar.time);
      if (wall >= rangeStart && wall < rangeEnd && inSessionWindow(bar.time, start, end, zone)) out.push(bar);
    }
  }
  // A selection that kept everything is the source list itself, which keeps the
  // profile memo shared with callers that use the day session directly.
  const result = out.length === 0 ? EMPTY_BARS : out.length === list.length ? list : out;
  if (result !== EMPTY_BARS) windowMarks.set(result, windowMark(start, end, zone));
  if (result === out && sortedLists.get(list) === true) sortedLists.set(out, true);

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
  const mark = windowMarks.get(first);
  if (mark !== undefined && windowMarks.get(second) === mark) windowMarks.set(result, mark);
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
  // Front cache per session list and position: a chart asks for the same window
  // many times a second, and the answer depends only on the arguments and on the
  // three neighbouring sessions' bar lists.
  const prev = sessions[index - 1]?.bars;
  const next = sessions[index + 1]?.bars;
  let perList = frontMemo.get(sessions);
  if (perList === undefined) {
    perList = [];
    frontMemo.set(sessions, perList);
  }
  let entries = perList[index];
  if (entries !== undefined) {
    for (const e of entries) {
      if (
        e.start === start &&
        e.end === end &&
        e.zone === zone &&
        e.skip === skipClosedDays &&
        e.session === session &&
        e.own === session.bars &&
        e.prev === prev &&
        e.next === next
      ) {
        return e.result;
      }
    }
  } else {
    entries = [];
    perList[index] = entries;
  }
  const result = selectSessionBars(sessions, index, session, start, end, zone, skipClosedDays);
  if (entries.length >= FRONT_MEMO_LIMIT) entries.shift();
  entries.push({ start, end, zone, skip: skipClosedDays, session, own: session.bars, prev, next, result });
  return result;
}

interface FrontEntry {
  readonly start: number | undefined;
  readonly end: number | undefined;
  readonly zone: string | undefined;
  readonly skip: boolean;
  readonly session: Session;
  readonly own: readonly Bar[];
  readonly prev: readonly Bar[] | undefined;
  readonly next: readonly Bar[] | undefined;
  readonly result: readonly Bar[];
}

const frontMemo = new WeakMap<readonly Session[], FrontEntry[][]>();
const FRONT_MEMO_LIMIT = 16;

function selectSessionBars(
  sessions: readonly Session[],
  index: number,
  session: Session,
  start: number | undefined,
  end: number | undefined,
  zone: string | undefined,
  skipClosedDays: boolean,
): readonly Bar[] {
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
    if (lists.length === 2)
      return concatCached(lists[0], lists[1], `${rangeStart}|${rangeEnd}|${start}|${end}|${zone ?? "u"}`);
    const joined = lists[0].concat(lists[1], lists[2]);
    windowMarks.set(joined, windowMark(start, end, zone));
    return joined;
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
