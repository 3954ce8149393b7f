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
  exchangeClockKnown,
  exchangeOffsetMinutes,
  exchangeOffsetMs,
  exchangeOneOffsetMs,
  exchangeTimeZone,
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
 * appended to in place is split anew). A new list answers, for every day whose
 * bars are the same bar objects as in an earlier split, that split's `Session`
 * object, so that selections and profiles memoised per bar list are reused and a
 * live update rebuilds only the days it touched.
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
    (!hasWindow && monotoneKeys(boundary) ? splitSorted(bars, boundary, memoKey) : null) ??
    splitEach(bars, hasWindow, start!, end!, zone, boundary, memoKey);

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

// Sessions of earlier splits by their first bar: a new list that holds the same
// bars finds its days here. One entry per bar object (the latest split's), held
// weakly, so nothing outlives the bars.
const splitDays = new WeakMap<Bar, { readonly memoKey: string; readonly session: Session }>();

/**
 * The earlier split's session for bars[from .. to) when it holds exactly those bar
 * objects (and, when `sorted` is asked, is known to be sorted by time).
 */
function earlierSession(
  bars: readonly Bar[],
  from: number,
  to: number,
  memoKey: string,
  key: string,
  sorted: boolean,
): Session | null {
  const entry = splitDays.get(bars[from]);
  if (entry === undefined || entry.memoKey !== memoKey || entry.session.key !== key) return null;
  const own = dayRun(entry.session);
  const n = own.to - own.from;
  if (n !== to - from || (sorted && !own.sorted)) return null;
  // Object.is compares the references alone; `!==` of two objects checks that
  // each is one, which reads every bar of the day from memory.
  for (let i = 0; i < n; i++) if (!Object.is(own.list[own.from + i], bars[from + i])) return null;
  // A day not yet copied out reads its bars from the newer list from now on, so
  // that it does not keep the list it was first split from.
  if (entry.session instanceof SortedDay) SortedDay.moveTo(entry.session, bars, from);
  return entry.session;
}

/**
 * The earlier split's session of the day that starts at bars[from] in a sorted
 * list, when the list holds that session's bars there and the next bar is of a
 * later day: the session's length says where the day ends, so a reload or a live
 * update finds each unchanged day without searching for its end.
 */
function knownDay(
  bars: readonly Bar[],
  from: number,
  day: number,
  boundary: number | undefined,
  memoKey: string,
): Session | null {
  const entry = splitDays.get(bars[from]);
  if (entry === undefined) return null;
  const run = dayRun(entry.session);
  const to = from + run.to - run.from;
  if (to > bars.length || (to < bars.length && sessionDayNumber(bars[to].time, boundary) === day)) return null;
  return earlierSession(bars, from, to, memoKey, dayKeyOfDayNumber(day), true);
}

function remember(session: Session, memoKey: string): Session {
  const run = dayRun(session);
  if (run.to > run.from) splitDays.set(run.list[run.from], { memoKey, session });
  return session;
}

/** A session's bars as a run of a list, with the key its selections are remembered by. */
interface DayRun {
  readonly list: readonly Bar[];
  readonly from: number;
  readonly to: number;
  /** Known to be in time order. */
  readonly sorted: boolean;
  /** The day for a `SortedDay` (its bars never change, wherever they are read from), else its list. */
  readonly owner: object;
}

/**
 * A day of a sorted split. Its bars are a run of the list that was split and are
 * copied out on the first read of `bars` (an own enumerable property, like every
 * session's); the selections read the run where it lies, so a chart whose
 * windows all draw on two days never copies the days themselves.
 */
class SortedDay implements Session {
  readonly key: string;
  readonly label: string;
  declare readonly bars: readonly Bar[];
  #list: readonly Bar[];
  #from: number;
  #to: number;
  #copied = false;

  constructor(key: string, label: string, list: readonly Bar[], from: number, to: number) {
    this.key = key;
    this.label = label;
    Object.defineProperty(this, "bars", BARS_FIELD); // one call with the name written out, as a profile's fields
    this.#list = list;
    this.#from = from;
    this.#to = to;
  }

  static barsOf(day: SortedDay): readonly Bar[] {
    if (!day.#copied) {
      const bars = day.#list.slice(day.#from, day.#to);
      sortedLists.set(bars, true);
      day.#list = bars;
      day.#from = 0;
      day.#to = bars.length;
      day.#copied = true;
    }
    return day.#list;
  }

  static runOf(day: SortedDay): DayRun {
    return { list: day.#list, from: day.#from, to: day.#to, sorted: true, owner: day };
  }

  /** The same bars found at list[from ..] of a newer list: read from there until copied out. */
  static moveTo(day: SortedDay, list: readonly Bar[], from: number): void {
    if (day.#copied || day.#list === list) return;
    day.#to = from + day.#to - day.#from;
    day.#from = from;
    day.#list = list;
  }
}

const BARS_FIELD: PropertyDescriptor = {
  enumerable: true,
  get(this: SortedDay) {
    return SortedDay.barsOf(this);
  },
};

function dayRun(session: Session): DayRun {
  if (session instanceof SortedDay) return SortedDay.runOf(session);
  const list = session.bars;
  return { list, from: 0, to: list.length, sorted: sortedLists.get(list) === true, owner: list };
}

/** What a session's selections are remembered by (see `DayRun.owner`). */
function dayOwner(session: Session | undefined): object | undefined {
  return session === undefined ? undefined : session instanceof SortedDay ? session : session.bars;
}

/**
 * Sorted bars: each session is one run, found by galloping instead of keying
 * every bar. Answers null when the bars turn out not to be sorted by a finite time
 * (the caller then keys every bar).
 */
function splitSorted(bars: readonly Bar[], boundary: number | undefined, memoKey: string): Session[] | null {
  const sessions: Session[] = [];
  const n = bars.length;
  let i = sharedDays(bars, memoKey, sessions);
  let lastTime = i > 0 ? bars[i - 1].time : -Infinity;
  while (i < n) {
    const first = bars[i].time;
    if (!(first >= lastTime)) return null;
    const day = sessionDayNumber(first, boundary);
    if (!Number.isFinite(day)) return null;
    const known = knownDay(bars, i, day, boundary, memoKey);
    if (known !== null) {
      sessions.push(known);
      const run = dayRun(known);
      i += run.to - run.from;
      lastTime = bars[i - 1].time;
      continue;
    }
    // The day ends at the first bar from the instant the next day starts (by the
    // offset found there), which one pass finds while it checks the order; the
    // day numbers of the bars on either side confirm it. Where they do not (an
    // offset that changes at the edge, an odd boundary) a gallop and a bisection
    // find the end instead.
    let hi = endOfRun(bars, i, dayEndInstant(day, boundary));
    if (hi < 0) return null;
    let sorted = true;
    if (
      sessionDayNumber(bars[hi - 1].time, boundary) !== day ||
      (hi < n && sessionDayNumber(bars[hi].time, boundary) === day)
    ) {
      hi = gallopDayEnd(bars, i, day, boundary);
      sorted = false;
    }
    const key = dayKeyOfDayNumber(day);
    const earlier = earlierSession(bars, i, hi, memoKey, key, true);
    if (earlier !== null) {
      // The same bar objects as a sorted day of an earlier split: sorted too.
      sessions.push(earlier);
    } else {
      if (!sorted && !isSortedRun(bars, i, hi)) return null;
      sessions.push(remember(new SortedDay(key, dayLabel(key), bars, i, hi), memoKey));
    }
    lastTime = bars[hi - 1].time;
    i = hi;
  }
  sortedSplits.add(sessions);
  if (lastSortedList.size >= SPLIT_MEMO_LIMIT && !lastSortedList.has(memoKey)) lastSortedList.clear();
  lastSortedList.set(memoKey, new WeakRef(bars));
  return sessions;
}

// The list each split key was last split from by `splitSorted`, held weakly: the
// next list of a live chart is mostly that list with its end changed. The splits
// `splitSorted` answered are marked: their days lie in the list's order, end to end.
const lastSortedList = new Map<string, WeakRef<readonly Bar[]>>();
const sortedSplits = new WeakSet<readonly Session[]>();

/**
 * Takes over, into `sessions`, the days of the list last split with `memoKey` that
 * lie wholly within the run of bar objects it shares with `bars` from the start.
 * Answers the position in `bars` after them.
 *
 * A day whose bars are the same objects at the same positions, and which is
 * followed by the same bar (or ends both lists), is the same day in both lists:
 * one compare of the two lists finds every such day, where looking each one up
 * on its own costs a dozen calls per day before the engine has optimised them.
 */
function sharedDays(bars: readonly Bar[], memoKey: string, sessions: Session[]): number {
  const earlier = lastSortedList.get(memoKey)?.deref();
  if (earlier === undefined || earlier === bars) return 0;
  const entry = splitMemo.get(earlier)?.get(memoKey);
  if (entry === undefined || entry.length !== earlier.length || !sortedSplits.has(entry.sessions)) return 0;
  const shared = sharedPrefix(bars, earlier);
  let at = 0;
  // An index loop: an array iterator makes a result per step until the loop is optimised.
  for (let d = 0; d < entry.sessions.length; d++) {
    const session = entry.sessions[d];
    const run = dayRun(session);
    const end = at + run.to - run.from;
    if (end > shared || (end === shared && shared < bars.length)) break;
    if (session instanceof SortedDay) SortedDay.moveTo(session, bars, at);
    sessions.push(session);
    at = end;
  }
  return at;
}

/** How many bars from the start the two lists share (the same objects in the same places). */
function sharedPrefix(a: readonly Bar[], b: readonly Bar[]): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  // Object.is, as in `earlierSession`: the references alone.
  while (i < n && Object.is(a[i], b[i])) i++;
  return i;
}

/**
 * The position of the first bar after `from` at or after `limit`, or the list's
 * length, checking that the bars up to there keep time order; -1 where they do not.
 */
function endOfRun(bars: readonly Bar[], from: number, limit: number): number {
  let prev = bars[from].time;
  let i = from + 1;
  for (; i < bars.length; i++) {
    const t = bars[i].time;
    if (!(t >= prev)) return -1;
    if (t >= limit) break;
    prev = t;
  }
  return i;
}

/** The instant at which the exchange clock reaches the start of the day after `day` (see `sessionDayNumber`). */
function dayEndInstant(day: number, boundary: number | undefined): number {
  if (boundary === undefined || boundary === null) return (day + 1) * DAY_MS;
  const wall = day * DAY_MS + Math.ceil(boundary) * 60_000;
  return wall - exchangeOffsetMs(wall - exchangeOffsetMs(wall));
}

/** The end of the day that starts at bars[from] in a sorted run: a gallop to a bar of a later day, then a bisection. */
function gallopDayEnd(bars: readonly Bar[], from: number, day: number, boundary: number | undefined): number {
  const n = bars.length;
  let lo = from;
  let step = 1;
  let hi = from + 1;
  while (hi < n && sessionDayNumber(bars[hi].time, boundary) === day) {
    lo = hi;
    step *= 2;
    hi = Math.min(n, from + step);
  }
  while (lo + 1 < hi) {
    const mid = (lo + hi) >>> 1;
    if (sessionDayNumber(bars[mid].time, boundary) === day) lo = mid;
    else hi = mid;
  }
  return hi;
}

function isSortedRun(bars: readonly Bar[], from: number, to: number): boolean {
  for (let i = from + 1; i < to; i++) if (!(bars[i].time >= bars[i - 1].time)) return false;
  return true;
}

function splitEach(
  bars: readonly Bar[],
  hasWindow: boolean,
  start: number,
  end: number,
  zone: string | undefined,
  boundary: number | undefined,
  memoKey: string,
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
    const group = groups.get(day)!;
    return (
      earlierSession(group, 0, group.length, memoKey, key, false) ??
      remember({ key, label: dayLabel(key), bars: group }, memoKey)
    );
  });
}

// ---------------------------------------------------------------------------
// sessionBars

/**
 * A selection: the window (start and end minutes in `zone`) and the exchange
 * wall-clock range [rangeStart, rangeEnd) it is taken from. Memo entries keep
 * it and compare it field by field: no key text is written per selection.
 */
interface Selection {
  readonly rangeStart: number;
  readonly rangeEnd: number;
  readonly start: number;
  readonly end: number;
  readonly zone: string | undefined;
}

function sameNumber(a: number, b: number): boolean {
  return a === b || (a !== a && b !== b);
}

/** Whether two selections take the same window (a zone left out and a null zone alike). */
function sameWindow(a: Selection, start: number, end: number, zone: string | undefined | null): boolean {
  return sameNumber(a.start, start) && sameNumber(a.end, end) && (a.zone ?? undefined) === (zone ?? undefined);
}

function sameSelection(a: Selection, b: Selection): boolean {
  return (
    sameNumber(a.rangeStart, b.rangeStart) &&
    sameNumber(a.rangeEnd, b.rangeEnd) &&
    sameWindow(a, b.start, b.end, b.zone)
  );
}

interface SelectionEntry {
  readonly selection: Selection;
  readonly result: readonly Bar[];
}

/** Position of the entry for `selection` in a list's memo entries, or -1. */
function entryOf(entries: readonly { readonly selection: Selection }[] | undefined, selection: Selection): number {
  if (entries !== undefined)
    for (let i = 0; i < entries.length; i++) if (sameSelection(entries[i].selection, selection)) return i;
  return -1;
}

/**
 * Stores `entry` among the memo entries of `key` (a list or a session): in place
 * of the one at `at` (when not -1), else appended, starting the entries over once
 * they hold the limit.
 */
function storeEntry<E>(memo: WeakMap<object, E[]>, key: object, entries: E[] | undefined, at: number, entry: E): void {
  if (entries !== undefined && at >= 0) {
    entries[at] = entry;
    return;
  }
  if (entries === undefined || entries.length >= SELECTION_MEMO_LIMIT) {
    entries = [];
    memo.set(key, entries);
  }
  entries.push(entry);
}

// Keyed by list, or by session for a session's runs (see `DayRun.owner`).
const selectionMemo = new WeakMap<object, SelectionEntry[]>();
const SELECTION_MEMO_LIMIT = 32;

// Lists known to hold only bars inside a window, with the selection that made
// them: the profile builder then skips its own window filter.
const windowMarks = new WeakMap<readonly Bar[], Selection>();

/** True when every bar of the list is known to lie inside the window (a window selection). */
export function isWindowSelection(list: readonly Bar[], start: number, end: number, zone: string | undefined): boolean {
  const mark = windowMarks.get(list);
  return mark !== undefined && sameWindow(mark, start, end, zone);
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

/**
 * First position in [from, to) whose exchange wall-clock time is at or after
 * `wall`, else `to` (list sorted by time).
 */
function firstAtOrAfter(list: readonly Bar[], wall: number, from: number, to: number): number {
  // Wall-clock time only runs backwards in the repeated hour after 01:00 on the
  // autumn change, and no range edge falls in that hour, so the search is exact.
  let lo = from;
  let hi = to;
  if (lo >= hi) return lo;
  // Nearly every session has one offset from its first bar to its last: then each
  // step compares a bar's time plus that offset, the very sum the wall clock
  // makes, without looking the offset up again.
  // The two ends answer an edge before the first bar searched or after the last
  // without a search.
  const offset = exchangeOneOffsetMs(list[lo].time, list[hi - 1].time);
  if (offset === offset) {
    if (list[lo].time + offset >= wall) return lo;
    if (list[hi - 1].time + offset < wall) return hi;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (list[mid].time + offset < wall) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  if (exchangeWallMs(list[lo].time) >= wall) return lo;
  if (exchangeWallMs(list[hi - 1].time) < wall) return hi;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (exchangeWallMs(list[mid].time) < wall) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The runs of a list that hold exactly its bars inside the window, as flat pairs
 * [from, to), when they can be found by binary search: the list is known to be
 * sorted, the window is whole minutes of the exchange zone with no edge inside the
 * hour the autumn change repeats. Null otherwise (the caller tests every bar).
 */
export function windowRuns(
  list: readonly Bar[],
  start: number,
  end: number,
  zone: string | undefined,
): number[] | null {
  const n = list.length;
  if (n === 0 || sortedLists.get(list) !== true || !exchangeWindow(start, end, zone)) return null;
  if (!safeEdgeMinute(start) || !safeEdgeMinute(end)) return null;
  if (!sameClock(list[0].time) || !sameClock(list[n - 1].time)) return null;
  const runs: number[] = [];
  if (start === end) return runs;
  // One interval of wall-clock time per calendar day: [day + start, day + end),
  // which for a window that wraps runs into the next day.
  const first = Math.floor(exchangeWallMs(list[0].time) / DAY_MS) - 1;
  const last = Math.floor(exchangeWallMs(list[n - 1].time) / DAY_MS);
  const length = (start < end ? end - start : 1440 - start + end) * 60_000;
  let from = 0;
  for (let day = first; day <= last && from < n; day++) {
    const a = firstAtOrAfter(list, day * DAY_MS + start * 60_000, from, n);
    const b = firstAtOrAfter(list, day * DAY_MS + start * 60_000 + length, a, n);
    if (a < b) {
      if (runs.length > 0 && runs[runs.length - 1] === a) runs[runs.length - 1] = b;
      else runs.push(a, b);
    }
    from = b;
  }
  return runs;
}

/**
 * The bars of `list` inside the window and inside [rangeStart, rangeEnd) of
 * exchange wall-clock time. `covered` says that the window holds every minute of
 * the range, so that on a sorted list the selection is the run between two
 * binary searches: no bar is tested, and a run that is the whole list is the list.
 */
function selectWindow(list: readonly Bar[], selection: Selection, covered: boolean): readonly Bar[] {
  const perList = selectionMemo.get(list);
  const at = entryOf(perList, selection);
  if (at >= 0) return perList![at].result;
  const { rangeStart, rangeEnd, start, end, zone } = selection;

  let result: readonly Bar[];
  if (isSortedByTime(list)) {
    const from = firstAtOrAfter(list, rangeStart, 0, list.length);
    const to = firstAtOrAfter(list, rangeEnd, from, list.length);
    if (from === to) result = EMPTY_BARS;
    else if (covered && sameClock(list[0].time) && sameClock(list[list.length - 1].time))
      result = from === 0 && to === list.length ? list : list.slice(from, to);
    else result = filterRun(list, from, to, start, end, zone);
  } else {
    const out: Bar[] = [];
    for (let i = 0; i < list.length; i++) {
      const bar = list[i];
      const wall = exchangeWallMs(bar.time);
      if (wall >= rangeStart && wall < rangeEnd && inSessionWindow(bar.time, start, end, zone)) out.push(bar);
    }
    result = keptAll(list, out);
  }
  if (result !== EMPTY_BARS) windowMarks.set(result, selection);
  if (result !== list && result !== EMPTY_BARS && sortedLists.get(list) === true) sortedLists.set(result, true);

  storeEntry(selectionMemo, list, perList, -1, { selection, result });
  return result;
}

/** The bars of list[from .. to) inside the window. */
function filterRun(
  list: readonly Bar[],
  from: number,
  to: number,
  start: number,
  end: number,
  zone: string | undefined,
): readonly Bar[] {
  const out: Bar[] = [];
  for (let i = from; i < to; i++) if (inSessionWindow(list[i].time, start, end, zone)) out.push(list[i]);
  return keptAll(list, out);
}

/**
 * A selection that kept everything is the source list itself, which keeps the
 * profile memo shared with callers that use the day session directly.
 */
function keptAll(list: readonly Bar[], out: Bar[]): readonly Bar[] {
  return out.length === 0 ? EMPTY_BARS : out.length === list.length ? list : out;
}

// Beyond about 8.64e15 ms the time-zone facility fails and the two clocks fall
// back to different offsets; two days' margin keeps every reading of a bar's
// slot and day inside the range.
const CLOCK_LIMIT_MS = 8.64e15 - 2 * DAY_MS;

/**
 * Whether a window in the exchange zone and the exchange wall clock read the same
 * minute at this instant: both come from one offset table unless the time-zone
 * facility failed.
 */
function sameClock(instant: number): boolean {
  return Math.abs(instant) < CLOCK_LIMIT_MS;
}

/**
 * Whether a window given in `zone` holds every minute of a wall-clock range built
 * from whole minutes: the zone must be the exchange zone read from the time-zone
 * facility, and the window whole minutes of one day.
 */
function exchangeWindow(start: number, end: number, zone: string | undefined): boolean {
  return (
    zone === exchangeTimeZone &&
    Number.isInteger(start) &&
    Number.isInteger(end) &&
    start >= 0 &&
    start <= 1440 &&
    end >= 0 &&
    end <= 1440 &&
    exchangeClockKnown()
  );
}

// The exchange wall clock repeats 01:00 to 02:00 on the autumn change, so a range
// edge strictly inside that hour would not split a sorted list in two runs.
function safeEdgeMinute(minute: number): boolean {
  return minute <= 60 || minute >= 120;
}

interface ConcatEntry {
  readonly selection: Selection;
  readonly second: readonly Bar[];
  readonly result: readonly Bar[];
}

const concatMemo = new WeakMap<readonly Bar[], ConcatEntry>();

function sameBars(a: readonly Bar[], b: readonly Bar[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false; // references only (see earlierSession)
  return true;
}

/** first ++ second, answering the stored list while first, the selection and second's bars are unchanged. */
function concatCached(first: readonly Bar[], second: readonly Bar[], selection: Selection): readonly Bar[] {
  const hit = concatMemo.get(first);
  if (hit !== undefined && sameSelection(hit.selection, selection) && sameBars(hit.second, second)) return hit.result;
  const result = first.concat(second);
  const mark = windowMarks.get(first);
  const other = windowMarks.get(second);
  if (mark !== undefined && other !== undefined && sameWindow(mark, other.start, other.end, other.zone))
    windowMarks.set(result, mark);
  concatMemo.set(first, { selection, second, result });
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
 * The same arguments over unchanged sessions answer the identical list, also in a
 * new list holding the same sessions.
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
  // A window inside the trading day answers the session's own bars: nothing to
  // remember, and most of a chart's sets ask for one.
  if (ownBarsWindow(session, start, end))
    return skipClosedDays && isClosedDaySession(session) ? EMPTY_BARS : session.bars;
  // Front cache per session: a chart asks for the same window many times a second,
  // and the answer depends only on the arguments and on the three neighbouring
  // sessions' bar lists. Kept by the session, not by the list, so that a live
  // append (a new list with one new session) finds every older day's answer.
  const own = dayOwner(session);
  const prev = dayOwner(sessions[index - 1]);
  const next = dayOwner(sessions[index + 1]);
  let entries = frontMemo.get(session);
  let at = -1;
  if (entries !== undefined) {
    for (let i = 0; i < entries.length; i++) {
      const e = entries[i];
      if (e.start === start && e.end === end && e.zone === zone && e.skip === skipClosedDays) {
        if (e.own === own && e.prev === prev && e.next === next) return e.result;
        at = i;
      }
    }
  } else {
    entries = [];
    frontMemo.set(session, entries);
  }
  // Past `ownBarsWindow` both minutes are numbers.
  const result = selectSessionBars(sessions, index, session, start as number, end as number, zone, skipClosedDays);
  const entry = { start, end, zone, skip: skipClosedDays, own, prev, next, result };
  // A window's answer over other neighbours replaces the one before: a day of a
  // sorted split that has not been copied out keeps the whole list it lies in,
  // so an entry per live update of the next day would keep every older list.
  if (at >= 0) {
    entries[at] = entry;
    return result;
  }
  if (entries.length >= FRONT_MEMO_LIMIT) entries.shift();
  entries.push(entry);
  return result;
}

interface FrontEntry {
  readonly start: number | undefined;
  readonly end: number | undefined;
  readonly zone: string | undefined;
  readonly skip: boolean;
  /** `dayOwner` of the session and of its two neighbours. */
  readonly own: object | undefined;
  readonly prev: object | undefined;
  readonly next: object | undefined;
  readonly result: readonly Bar[];
}

const frontMemo = new WeakMap<Session, FrontEntry[]>();
const FRONT_MEMO_LIMIT = 16;

/** The selection of a window that draws on the neighbouring sessions (not an `ownBarsWindow`). */
function selectSessionBars(
  sessions: readonly Session[],
  index: number,
  session: Session,
  start: number,
  end: number,
  zone: string | undefined,
  skipClosedDays: boolean,
): readonly Bar[] {
  if (skipClosedDays && isClosedDaySession(session)) return EMPTY_BARS;

  if (start > end) {
    const d = dayKeyToUtcMs(session.key);
    if (d === null) return session.bars;
    const sources: Session[] = [];
    for (let i = index - 1; i <= index + 1; i++) if (sessions[i] !== undefined) sources.push(sessions[i]);
    // The range runs from the window's start the evening before to its end, all of
    // it inside the window.
    const covered = exchangeWindow(start, end, zone);
    return gather(sources, d - (1440 - start) * 60_000, d + end * 60_000, start, end, zone, covered);
  }

  const d = dayKeyToUtcMs(session.key);
  if (d === null) return session.bars;
  // The window's part of the key's calendar date. In the exchange zone that is the
  // wall-clock range [start, end) of the date itself.
  const narrow = exchangeWindow(start, end, zone) && safeEdgeMinute(start) && safeEdgeMinute(end);
  const rangeStart = narrow ? d + start * 60_000 : d;
  const rangeEnd = narrow ? d + end * 60_000 : d + DAY_MS;
  const next = sessions[index + 1];
  const sources = next === undefined ? [session] : [session, next];
  return gather(sources, rangeStart, rangeEnd, start, end, zone, narrow);
}

/**
 * Whether the window answers the session's own bars: every window but one that
 * wraps past midnight and ends after the day boundary (it takes the evening
 * before) and one inside a calendar day that ends after it (it takes the next
 * session's first hour), or a session without a key.
 */
function ownBarsWindow(session: Session, start: number | undefined, end: number | undefined): boolean {
  if (!isMinute(start) || !isMinute(end) || !session.key) return true;
  if (start > end) return end <= 960;
  return start === end || end <= 960 || (start === 0 && end >= 1440);
}

/**
 * The bars of consecutive sessions (oldest first) inside the window and the
 * wall-clock range, in order. When the window covers the range and the sessions
 * are sorted, each session's part is one run found by binary search where its
 * bars lie, and only the answer is copied.
 */
function gather(
  sources: readonly Session[],
  rangeStart: number,
  rangeEnd: number,
  start: number,
  end: number,
  zone: string | undefined,
  covered: boolean,
): readonly Bar[] {
  const selection: Selection = { rangeStart, rangeEnd, start, end, zone };
  const runs = covered ? runsOf(sources, rangeStart, rangeEnd) : null;
  if (runs !== null) {
    if (runs.length === 0) return EMPTY_BARS;
    if (runs.length === 1) return selectedRun(runs[0], selection);
    if (runs.length === 2) return joinedRuns(runs[0], runs[1], selection);
  }
  const parts: (readonly Bar[])[] = [];
  for (let i = 0; i < sources.length; i++) {
    const part = selectWindow(sources[i].bars, selection, covered);
    if (part.length > 0) parts.push(part);
  }
  if (parts.length === 0) return EMPTY_BARS;
  if (parts.length === 1) return parts[0];
  if (parts.length === 2) return concatCached(parts[0], parts[1], selection);
  const joined = parts[0].concat(...parts.slice(1));
  windowMarks.set(joined, selection);
  return joined;
}

/** A run list[from .. to) of a sorted list, inside the session's own run list[dayFrom .. dayTo). */
interface Run {
  readonly list: readonly Bar[];
  readonly from: number;
  readonly to: number;
  readonly owner: object;
  readonly dayFrom: number;
  readonly dayTo: number;
}

/** The sessions' non-empty runs in the range, or null when a session is not known to be sorted. */
function runsOf(sources: readonly Session[], rangeStart: number, rangeEnd: number): Run[] | null {
  const runs: Run[] = [];
  for (let i = 0; i < sources.length; i++) {
    const day = dayRun(sources[i]);
    const list = day.list;
    if (day.to === day.from) continue;
    if (!(day.sorted || isSortedByTime(list))) return null;
    if (!sameClock(list[day.from].time) || !sameClock(list[day.to - 1].time)) return null;
    const from = firstAtOrAfter(list, rangeStart, day.from, day.to);
    const to = firstAtOrAfter(list, rangeEnd, from, day.to);
    if (from < to) runs.push({ list, from, to, owner: day.owner, dayFrom: day.from, dayTo: day.to });
  }
  return runs;
}

/**
 * The run of one session as the selection's answer: the session's own list when
 * it is the whole session, else a copy, remembered per session and selection.
 */
function selectedRun(run: Run, selection: Selection): readonly Bar[] {
  const perOwner = selectionMemo.get(run.owner);
  const at = entryOf(perOwner, selection);
  if (at >= 0) return perOwner![at].result;
  const whole = run.from === run.dayFrom && run.to === run.dayTo;
  const result = whole ? dayBars(run) : run.list.slice(run.from, run.to);
  windowMarks.set(result, selection);
  sortedLists.set(result, true);
  storeEntry(selectionMemo, run.owner, perOwner, -1, { selection, result });
  return result;
}

/** The whole list of the session a run belongs to. */
function dayBars(run: Run): readonly Bar[] {
  return run.owner instanceof SortedDay ? run.owner.bars : run.list;
}

interface JoinedEntry {
  readonly selection: Selection;
  /** The second run's session and where the run starts in it. */
  readonly secondOwner: object;
  readonly secondAt: number;
  readonly result: readonly Bar[];
}

// Per first session and selection: the last joined selection. The second run is
// checked bar by bar, so that a neighbour session rebuilt from the same bars keeps
// the answer.
const joinedMemo = new WeakMap<object, JoinedEntry[]>();

function joinedRuns(first: Run, second: Run, selection: Selection): readonly Bar[] {
  const perOwner = joinedMemo.get(first.owner);
  const at = entryOf(perOwner, selection);
  const hit = at < 0 ? undefined : perOwner![at];
  const head = first.to - first.from;
  const secondAt = second.from - second.dayFrom;
  if (hit !== undefined && hit.result.length === head + second.to - second.from) {
    const same = hit.secondOwner === second.owner && hit.secondAt === secondAt;
    if (same || sameRun(hit.result, head, second)) return hit.result;
  }
  const result = joinRuns(first, second);
  windowMarks.set(result, selection);
  if (first.list[first.to - 1].time <= second.list[second.from].time) sortedLists.set(result, true);
  storeEntry(joinedMemo, first.owner, perOwner, at, { selection, secondOwner: second.owner, secondAt, result });
  return result;
}

/** The two runs' bars in one new list, with no intermediate copies. */
function joinRuns(first: Run, second: Run): Bar[] {
  const head = first.to - first.from;
  const result = new Array<Bar>(head + second.to - second.from);
  for (let i = first.from; i < first.to; i++) result[i - first.from] = first.list[i];
  for (let i = second.from; i < second.to; i++) result[head + i - second.from] = second.list[i];
  return result;
}

/** Whether list[at ..] holds the run's bars. */
function sameRun(list: readonly Bar[], at: number, run: Run): boolean {
  for (let i = run.from; i < run.to; i++) if (!Object.is(list[at + i - run.from], run.list[i])) return false; // references only
  return true;
}

/**
 * True for a session keyed on a Saturday, a Sunday or a closed holiday whose bars
 * all lie before 00:00 of that date (exchange time): the few evening bars that
 * the 16:00 roll assigns to a day with no trading.
 */
export function isClosedDaySession(session: Session): boolean {
  if (!session.key) return false;
  const { list, from, to, sorted } = dayRun(session);
  if (to === from) return false;
  const d = dayKeyToUtcMs(session.key);
  if (d === null) return false;
  const wd = weekdayOfDayNumber(Math.floor(d / DAY_MS));
  if (wd !== 0 && wd !== 6 && !isClosedHoliday(session.key)) return false;
  const last = list[to - 1].time;
  if (exchangeWallMs(last) >= d) return false;
  // In a sorted session of one offset the wall clock never runs back: its last bar
  // reads the latest wall-clock time, and that is before the day.
  const one = exchangeOneOffsetMs(list[from].time, last);
  if (one === one && sorted) return true;
  for (let i = from; i < to; i++) if (exchangeWallMs(list[i].time) >= d) return false;
  return true;
}
