// Base rates: what happened next over the sessions loaded in a chart. Each day
// yields facts (day type, open type, poor extremes, gaps, spikes, single prints,
// weak references, LVN zones, the initial balance); then every follow-up outcome
// is counted over the whole history. Plain frequencies, nothing fitted.
//
// The chart recomputes on every live update, so the per-day work is kept in a
// cache owned by the caller and reused for the unchanged prefix of days. The weak
// tracker is folded one day at a time and its state is kept per day, so a
// recomputation resumes it from the last reused day.

import { profileTails } from "./composite";
import {
  findLvnZones,
  lvnEdgeMaxDefault,
  lvnInteriorMaxDefault,
  type LvnThresholds,
  type LvnZone,
} from "./carriedRefs";
import { classifyDayShape } from "./dayType";
import { closingSpike } from "./dataGaps";
import { knobDefaults } from "./knobs";
import { classifyGap, openingGapDir, valueRelation } from "./openType";
import {
  buildProfile,
  findPeriod,
  profilePeriodsOf,
  profileRowsOf,
  rowCountOf,
  type Profile,
  type ProfilePeriods,
} from "./profile";
import { REFERENCE_BARS } from "./barColumns";
import { levelIndexOf, rowHeightOf, ticksPerLevelOf } from "./profileConfig";
import { cessationOutcome } from "./sessionPhase";
import type { Bar } from "./types";
import { PRICE_EPSILON } from "./profileUnits";
import {
  clusterRefs,
  foldWeakDay,
  weakFoldRefs,
  weakFoldStart,
  type RefDay,
  type RefPeriods,
  type WeakFoldState,
} from "./weakRefs";

/** Statistics show a percentage from this many cases up. */
export const percentFromSamples = 10;
/** Fewer sessions, or fewer samples in a row, than this is a small sample. */
export const smallHistorySessions = 8;

type Dir = "up" | "down";

/** The single-session reads the base rates draw on; injectable so tests can count calls. */
export interface BaseRateReads {
  classifyDayType(
    profile: Profile,
    options: { readonly prior?: Profile | null; readonly developing?: boolean },
  ): {
    readonly dayTypeTag: string;
    readonly dayType: string;
    readonly openType: string;
    readonly features: { readonly poorHigh: boolean; readonly poorLow: boolean };
  };
  valueRelation(
    today: { readonly vah: number; readonly val: number },
    prior: { readonly vah: number; readonly val: number },
  ): { readonly id: string };
  cessationOutcome(profile: Profile): Cessation | null;
  openingGapDir(open: number, prevHigh: number, prevLow: number, tick: number): Dir | null;
  classifyGap(
    bars: readonly Bar[],
    args: {
      readonly open: number;
      readonly prevHigh: number;
      readonly prevLow: number;
      readonly tick: number;
      readonly ibPeriods?: number;
      readonly periodMinutes?: number;
      readonly sessionOver: boolean;
    },
  ): { readonly dir: Dir; readonly phase: string; readonly final: boolean } | null;
  closingSpike(
    bars: readonly Bar[],
    args: { readonly cutoffMs: number },
  ): { readonly dir: Dir; readonly base: number; readonly extreme: number; readonly confirmed: boolean } | null;
  /** The profile of a prefix of a session's bars (fresh single prints). */
  buildProfile(bars: readonly Bar[], config: Profile["config"]): Profile;
}

export const defaultBaseRateReads: BaseRateReads = Object.freeze({
  // Only the day type, the open type and the poor extremes are counted: the
  // full read's phase, texts and scenarios would be made for every day and dropped.
  classifyDayType: classifyDayShape,
  valueRelation,
  cessationOutcome,
  openingGapDir,
  classifyGap,
  closingSpike,
  buildProfile,
});

export interface BaseRateOptions {
  /** Per position, the bars of that session's window. */
  readonly bars?: readonly (readonly Bar[] | null | undefined)[];
  /** The last day with data is still trading. */
  readonly lastIsDeveloping?: boolean;
  readonly lvnThresholds?: LvnThresholds;
  /** Knob `read.pushawayLetters`. */
  readonly pushawayLetters?: number;
  readonly reads?: BaseRateReads;
}

/** What followed the day's first trend cessation. */
export interface Cessation {
  readonly dir: Dir;
  readonly resumed: boolean;
  readonly pocTouched: boolean;
}

export interface Spike {
  readonly dir: Dir;
  readonly base: number;
  readonly extreme: number;
}

export interface DayFacts {
  readonly index: number;
  readonly tag: string;
  readonly dayType: string;
  readonly openType: string;
  /** "Open-Drive (up)" gives "open-drive-up". */
  readonly openId: string;
  readonly poorHigh: boolean;
  readonly poorLow: boolean;
  /** No later valid day traded the day's VPOC. */
  readonly virginVpoc: boolean;
  readonly gapDir: Dir | null;
  readonly valueClass: string | null;
  readonly cessation: Cessation | null;
  readonly gapKind: "go" | "fill-and-go" | "chop" | null;
  readonly spike: Spike | null;
  readonly singlesRuns: number;
  readonly weakFresh: { readonly lone: number; readonly stacked: number } | null;
  readonly lvns: { readonly interior: number; readonly edge: number };
}

export interface RateRow {
  readonly id: string;
  readonly group: string;
  readonly label: string;
  readonly hits: number;
  readonly n: number;
  /** hits / n; not-a-number when n is 0. */
  readonly pct: number;
}

export interface BaseRateResult {
  /** Number of valid days (days whose profile has rows). */
  readonly sessions: number;
  /** By position; null for days without data. */
  readonly facts: readonly (DayFacts | null)[];
  readonly rows: readonly RateRow[];
}

interface Tally {
  n: number;
  hits: number;
}

interface WeakSample {
  readonly type: "high" | "low";
  readonly anchor: number;
  readonly rowHeight: number;
  readonly stacked: boolean;
}

/** The per-day work that stays valid while the day, its bars and its prior day are unchanged. */
interface DayWork {
  readonly tag: string;
  readonly dayType: string;
  readonly openType: string;
  readonly openId: string;
  readonly poorHigh: boolean;
  readonly poorLow: boolean;
  readonly gapDir: Dir | null;
  readonly valueClass: string | null;
  readonly cessation: DayFacts["cessation"];
  readonly gapKind: DayFacts["gapKind"];
  readonly gapKindDir: Dir | null;
  readonly spike: Spike | null;
  readonly singles: { readonly samples: number; readonly fill1: Tally; readonly fill2: Tally; readonly held: Tally };
  readonly weak: readonly WeakSample[] | null;
  readonly lvns: readonly LvnZone[];
  readonly rowHeight: number;
  /** The initial balance, when the day has one to count. */
  readonly ib: IbDay | null;
}

interface CacheEntry {
  readonly profile: Profile;
  readonly bars: readonly Bar[] | null | undefined;
  readonly prior: Profile | null;
  /** Computed as the developing last day. */
  readonly developing: boolean;
  /** Weak tracker after this day. */
  readonly fold: WeakFoldState;
  readonly work: DayWork | null;
}

/** The caller's cache: created empty, kept between calls. */
export interface BaseRateCache {
  optsKey: string;
  entries: unknown[];
}

export function newBaseRateCache(): BaseRateCache {
  return { optsKey: "", entries: [] };
}

function hasRows(p: Profile | null | undefined): p is Profile {
  return p != null && rowCountOf(p) > 0;
}

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** The nearest profile before `position` that has rows, or null. */
export function previousProfile(profiles: readonly (Profile | null | undefined)[], position: number): Profile | null {
  for (let i = Math.min(position, profiles.length) - 1; i >= 0; i--) if (hasRows(profiles[i])) return profiles[i]!;
  return null;
}

/** "Open-Drive (up)" -> "open-drive-up". */
export function openTypeId(openType: string): string {
  return openType.toLowerCase().replace(/[()]/g, "").trim().replace(/\s+/g, "-");
}

/** "" for no cases; "70% (7/10)" from 10 cases up; "3 of 5" below. */
export function formatRate(hits: number, n: number): string {
  if (!(n > 0)) return "";
  if (n >= percentFromSamples) return `${Math.round((hits / n) * 100)}% (${hits}/${n})`;
  return `${hits} of ${n}`;
}

// ---------------------------------------------------------------------------
// Per-day work

const MINUTE = 60_000;
const HOUR = 3_600_000;
const SCOPE_SAME = Object.freeze({ mode: "same" as const });

function weakDayOf(
  position: number,
  profile: Profile,
  periods: ProfilePeriods,
  prior: Profile | null,
  rowHeight: number,
): RefDay<RefPeriods> {
  return {
    date: `d${position}`,
    sets: [
      {
        setId: "rth",
        generates: true,
        letter: rowHeight,
        open: profile.open,
        high: profile.rangeHigh,
        low: profile.rangeLow,
        endTime: periods.count > 0 ? periods.endTime(periods.count - 1) : 0,
        periods,
        priorOpen: prior?.open,
        priorHigh: prior?.rangeHigh,
        priorLow: prior?.rangeLow,
        priorClose: prior?.close,
      },
    ],
  };
}

/** Fresh single prints left by a period that extended one side, and whether they were backfilled. */
function singlesAggregate(
  profile: Profile,
  periods: ProfilePeriods,
  bars: readonly Bar[],
  rowHeight: number,
  reads: BaseRateReads,
): DayWork["singles"] {
  const fill1: Tally = { n: 0, hits: 0 };
  const fill2: Tally = { n: 0, hits: 0 };
  const held: Tally = { n: 0, hits: 0 };
  let samples = 0;
  // The profile up to a period is that of its periods so far: without volume at
  // price (whose rows could stand outside the periods' ranges) its rows and their
  // TPO counts follow from the periods' ranges on the row grid, with no profile
  // built for it.
  const rows =
    profile.config.vap === undefined && reads.buildProfile === buildProfile ? periodRows(profile, periods) : null;
  const clock = barClock(bars);
  let high = -Infinity;
  let low = Infinity;
  for (let i = 0; i < periods.count; i++) {
    const pHigh = periods.high(i);
    const pLow = periods.low(i);
    const newHigh = pHigh > high;
    const newLow = pLow < low;
    if (newHigh) high = pHigh;
    if (newLow) low = pLow;
    if (i === 0 || newHigh === newLow) continue;
    const up = newHigh;
    let tail: number;
    let rangeHigh: number;
    let rangeLow: number;
    if (rows !== null && rows.complete(i, clock)) {
      tail = rows.tail(i, up);
      rangeHigh = high;
      rangeLow = low;
    } else {
      const end = periods.endTime(i);
      const prefix = bars.filter((b) => b.time + MINUTE <= end);
      const shape = reads.buildProfile(prefix, profile.config);
      if (rowCountOf(shape) === 0) continue;
      const tails = profileTails(shape);
      tail = up ? tails.highSingles : tails.lowSingles;
      rangeHigh = shape.rangeHigh;
      rangeLow = shape.rangeLow;
    }
    if (tail < 2) continue;
    samples++;
    const edge = up ? rangeHigh - (tail - 1) * rowHeight : rangeLow + (tail - 1) * rowHeight;
    const backTo = (j: number) =>
      up ? periods.low(j) <= edge + PRICE_EPSILON : periods.high(j) >= edge - PRICE_EPSILON;
    let hit1 = false;
    if (i + 1 < periods.count) {
      hit1 = backTo(i + 1);
      fill1.n++;
      if (hit1) fill1.hits++;
    }
    if (i + 2 < periods.count) {
      fill2.n++;
      if (hit1 || backTo(i + 2)) fill2.hits++;
    }
    for (let j = i + 1; j < periods.count; j++) {
      if (!backTo(j)) continue;
      held.n++;
      const close = clock.lastCloseBy(periods.endTime(j));
      if (close !== null && (up ? close > edge : close < edge)) held.hits++;
      break;
    }
  }
  return { samples, fill1, fill2, held };
}

/** The periods' rows on a profile's row grid, for the single prints of the profile up to a period. */
function periodRows(profile: Profile, periods: ProfilePeriods) {
  const tick = profile.config.tickSize;
  const k = ticksPerLevelOf(profile.config);
  const lo = new Float64Array(periods.count);
  const hi = new Float64Array(periods.count);
  for (let i = 0; i < periods.count; i++) {
    lo[i] = levelIndexOf(periods.low(i), tick, k);
    hi[i] = levelIndexOf(periods.high(i), tick, k);
  }
  return {
    /**
     * Whether the bars that ended by period `last`'s end (the prefix a build
     * would take) are the bars of its periods so far, the ones before the next
     * period's start: both are the bars up to a time, so they are the same when
     * they are as many. And whether they are enough for the builder's outlier
     * filter to take its first reference from them as the whole session's build
     * did (its first 30 usable bars).
     */
    complete(last: number, clock: BarClock): boolean {
      const ended = clock.endedBy(periods.endTime(last));
      const before = clock.startedBefore(last + 1 < periods.count ? periods.startTime(last + 1) : Infinity);
      return ended === before && ended >= 2 * REFERENCE_BARS;
    },
    /** Rows with one TPO at the top (`up`) or the bottom of periods 0 .. last, as `profileTails` counts them. */
    tail(last: number, up: boolean): number {
      let top = -Infinity;
      let bottom = Infinity;
      for (let j = 0; j <= last; j++) {
        if (lo[j] > hi[j]) continue;
        if (hi[j] > top) top = hi[j];
        if (lo[j] < bottom) bottom = lo[j];
      }
      let n = 0;
      for (let r = up ? top : bottom; up ? r >= bottom : r <= top; r += up ? -1 : 1) {
        let c = 0;
        for (let j = 0; j <= last && c < 2; j++) if (lo[j] <= r && r <= hi[j]) c++;
        // A row no period covers is no row of the profile.
        if (c === 0) continue;
        if (c > 1) break;
        n++;
      }
      return n;
    },
  };
}

/** Counts of a session's bars up to a time, and the close by a time. */
interface BarClock {
  /** Bars with time + 1 minute <= `end`. */
  endedBy(end: number): number;
  /** Bars with time < `start`. */
  startedBefore(start: number): number;
  /** Close of the last bar that ended by `end` (the later in the list of two at one time), or null. */
  lastCloseBy(end: number): number | null;
}

/**
 * A session's bars are in time order: then each count is a prefix of the list,
 * found by halving (the tests are monotone in the time, the addition too), and
 * the last bar that ended by a time is the prefix's last. Bars out of order (or
 * with a time that is not a number) are read one by one.
 */
function barClock(bars: readonly Bar[]): BarClock {
  let ordered = true;
  for (let i = 1; i < bars.length && ordered; i++) ordered = bars[i].time >= bars[i - 1].time;
  if (bars.length > 0 && !(bars[0].time === bars[0].time)) ordered = false;
  // How many bars pass the test: a prefix of ordered bars, found by halving.
  const count = (passes: (b: Bar) => boolean): number => {
    if (!ordered) {
      let n = 0;
      for (const b of bars) if (passes(b)) n++;
      return n;
    }
    let lo = 0;
    let hi = bars.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (passes(bars[mid])) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const endedBy = (end: number): number => count((b) => b.time + MINUTE <= end);
  return {
    endedBy,
    startedBefore: (start) => count((b) => b.time < start),
    lastCloseBy(end) {
      if (ordered) {
        const n = endedBy(end);
        return n === 0 ? null : bars[n - 1].close;
      }
      let best: Bar | null = null;
      for (const b of bars) if (b.time + MINUTE <= end && (best === null || b.time >= best.time)) best = b;
      return best === null ? null : best.close;
    },
  };
}

function timeSpan(bars: readonly Bar[]): { first: number; last: number } | null {
  let first = Infinity;
  let last = -Infinity;
  for (const b of bars) {
    if (!isNum(b.time)) continue;
    if (b.time < first) first = b.time;
    if (b.time > last) last = b.time;
  }
  return first <= last ? { first, last } : null;
}

function computeDay(
  position: number,
  profile: Profile,
  prior: Profile | null,
  bars: readonly Bar[] | null | undefined,
  developing: boolean,
  prevFold: WeakFoldState,
  thresholds: LvnThresholds,
  reads: BaseRateReads,
): { work: DayWork; fold: WeakFoldState } {
  const config = profile.config;
  const rowHeight = rowHeightOf(config);
  const tick = isNum(config?.tickSize) && config.tickSize > 0 ? config.tickSize : 0.25;
  const withBars = bars != null && bars.length > 0 ? bars : null;

  // The periods' figures, read without the period records of the profile.
  const periods = profilePeriodsOf(profile);
  const fold = foldWeakDay(prevFold, weakDayOf(position, profile, periods, prior, rowHeight));
  let weak: WeakSample[] | null = null;
  if (withBars !== null) {
    const date = `d${position}`;
    weak = [];
    for (const c of clusterRefs(weakFoldRefs(fold), date)) {
      weak.push({ type: c.type, anchor: c.anchor, rowHeight, stacked: c.periods.length >= 2 });
    }
  }

  const read = reads.classifyDayType(profile, { prior, developing });
  const gapDir = prior === null ? null : reads.openingGapDir(profile.open, prior.rangeHigh, prior.rangeLow, tick);
  const valueClass = prior === null ? null : reads.valueRelation(profile, prior).id;
  const cessation = reads.cessationOutcome(profile);

  let gapKind: DayFacts["gapKind"] = null;
  let gapKindDir: Dir | null = null;
  if (withBars !== null && prior !== null) {
    const clock = reads.classifyGap(withBars, {
      open: profile.open,
      prevHigh: prior.rangeHigh,
      prevLow: prior.rangeLow,
      tick,
      ibPeriods: config.initialBalancePeriods,
      periodMinutes: config.periodMinutes,
      sessionOver: !developing,
    });
    if (
      clock !== null &&
      clock.final &&
      (clock.phase === "go" || clock.phase === "fill-and-go" || clock.phase === "chop")
    ) {
      gapKind = clock.phase;
      gapKindDir = clock.dir;
    }
  }

  let spike: Spike | null = null;
  if (withBars !== null && !developing) {
    const span = timeSpan(withBars);
    const cutoffMs = span === null ? NaN : span.last + MINUTE - HOUR;
    if (span !== null && cutoffMs > span.first) {
      const s = reads.closingSpike(withBars, { cutoffMs });
      if (s !== null && s.confirmed) spike = { dir: s.dir, base: s.base, extreme: s.extreme };
    }
  }

  const singles =
    withBars !== null
      ? singlesAggregate(profile, periods, withBars, rowHeight, reads)
      : { samples: 0, fill1: { n: 0, hits: 0 }, fill2: { n: 0, hits: 0 }, held: { n: 0, hits: 0 } };

  return {
    fold,
    work: {
      tag: read.dayTypeTag,
      dayType: read.dayType,
      openType: read.openType,
      openId: openTypeId(read.openType),
      poorHigh: read.features.poorHigh,
      poorLow: read.features.poorLow,
      gapDir,
      valueClass,
      cessation,
      gapKind,
      gapKindDir,
      spike,
      singles,
      weak,
      lvns: findLvnZones(profileRowsOf(profile), thresholds),
      rowHeight,
      ib: ibDayOf(profile, periods.count),
    },
  };
}

// ---------------------------------------------------------------------------
// Counting

const TAG_GROUPS: Readonly<Record<string, string>> = {
  trend: "After a range-extension day",
  normal: "After a normal-variation day",
  balanced: "After a balance day",
  neutral: "After a neutral day",
  double: "After a distribution-split day",
  pshape: "After a P-shape day",
  bshape: "After a b-shape day",
};

const VALUE_GROUPS: Readonly<Record<string, string>> = {
  higher: "After a value-higher day",
  "overlap-higher": "After an overlapping-higher day",
  lower: "After a value-lower day",
  "overlap-lower": "After an overlapping-lower day",
  engulfing: "After an engulfing-value day",
  inside: "After an inside-value day",
  unchanged: "After an unchanged-value day",
};

const HELD_OPENS: Readonly<Record<string, "above" | "below">> = {
  "open-drive-up": "above",
  "open-test-drive-up": "above",
  "open-drive-down": "below",
  "open-test-drive-down": "below",
};

const TOUCH_LABELS: Readonly<Record<number, string>> = {
  1: "revisited the very next session",
  3: "revisited within three sessions",
  5: "revisited within five sessions",
};

const GAP_FILL_DAYS = [1, 3, 4, 5, 6, 7, 8, 9, 10];

interface Valid {
  readonly position: number;
  readonly profile: Profile;
  readonly prior: Profile | null;
  readonly work: DayWork;
}

/** 1-based offset of the first later valid day (at most `limit` on) whose range holds the price, or 0 when none does. */
function firstHolding(days: readonly Valid[], k: number, price: number, limit = Infinity): number {
  if (!isNum(price)) return 0;
  const end = Math.min(days.length, k + 1 + limit);
  for (let j = k + 1; j < end; j++) {
    const p = days[j].profile;
    if (p.rangeLow <= price && price <= p.rangeHigh) return j - k;
  }
  return 0;
}

/** The median of widths (all finite), sorted in place. */
function median(s: Float64Array): number {
  s.sort();
  const h = s.length >> 1;
  return s.length % 2 === 1 ? s[h] : (s[h - 1] + s[h]) / 2;
}

interface IbDay {
  readonly width: number;
  readonly up: boolean;
  readonly down: boolean;
}

function ibDayOf(profile: Profile, periods: number): IbDay | null {
  const { ibHigh, ibLow } = profile;
  const width = ibHigh - ibLow;
  const ibPeriods = profile.config?.initialBalancePeriods ?? 2;
  if (!isNum(ibHigh) || !isNum(ibLow) || !(width > 0) || !(periods > ibPeriods)) return null;
  return {
    width,
    up: profile.rangeHigh > ibHigh + PRICE_EPSILON,
    down: profile.rangeLow < ibLow - PRICE_EPSILON,
  };
}

/** One row's share of one day: `n` samples with `hits` hits. */
interface RowShare {
  readonly id: string;
  readonly group: string;
  readonly label: string;
  readonly n: number;
  readonly hits: number;
}

/**
 * What one day adds to the rows, in the order it adds them, and what it read to
 * know it: the valid days up to `reach`, the history's length when `readsEnd`,
 * and the median balance width when `usesMedian`.
 */
interface DayTally {
  readonly shares: readonly RowShare[];
  readonly reach: number;
  readonly readsEnd: boolean;
  readonly usesMedian: boolean;
}

function dayTally(days: readonly Valid[], k: number, pushawayLetters: number, ibMedian: number): DayTally {
  const shares: RowShare[] = [];
  const add = (id: string, group: string, label: string, n: number, hits: number): void => {
    if (n > 0) shares.push({ id, group, label, n, hits });
  };
  const count = (id: string, group: string, label: string, hit: boolean) => add(id, group, label, 1, hit ? 1 : 0);
  let usesMedian = false;
  const { profile: d, prior, work: w } = days[k];
  const ahead = days.length - 1 - k;
  const N = ahead >= 1 ? days[k + 1] : null;
  const nextDays = (n: number) => days.slice(k + 1, k + 1 + n);
  // The rows below look at most ten valid days ahead (the gap fill), and ask
  // whether that many follow: with fewer they depend on the history's length.
  let reach = k + 10;
  let readsEnd = k + 10 > days.length - 1;

  // Open type
  const held = HELD_OPENS[w.openId];
  if (held !== undefined) {
    count(
      `${w.openId}-held`,
      `${w.openType} days`,
      `closed ${held} the open`,
      held === "above" ? d.close > d.open : d.close < d.open,
    );
  }

  // Day type and value class of the next session
  const tagGroup = TAG_GROUPS[w.tag];
  if (N !== null && tagGroup !== undefined) {
    const nv = N.work.valueClass;
    const t = `after-${w.tag}`;
    count(
      `${t}-value-higher`,
      tagGroup,
      "value higher or overlapping higher next session",
      nv === "higher" || nv === "overlap-higher",
    );
    count(
      `${t}-value-lower`,
      tagGroup,
      "value lower or overlapping lower next session",
      nv === "lower" || nv === "overlap-lower",
    );
    count(
      `${t}-value-overlap`,
      tagGroup,
      "value engulfing, inside, or unchanged",
      nv === "engulfing" || nv === "inside" || nv === "unchanged",
    );
    count(`${t}-broke-high`, tagGroup, "next session traded above this high", N.profile.rangeHigh > d.rangeHigh);
    count(`${t}-broke-low`, tagGroup, "next session traded below this low", N.profile.rangeLow < d.rangeLow);
  }
  const valueGroup = w.valueClass === null ? undefined : VALUE_GROUPS[w.valueClass];
  if (N !== null && valueGroup !== undefined) {
    const hh = N.profile.rangeHigh > d.rangeHigh;
    const ll = N.profile.rangeLow < d.rangeLow;
    const v = `value-${w.valueClass}`;
    count(`${v}-next-hh`, valueGroup, "made a higher high next session", hh);
    count(`${v}-next-ll`, valueGroup, "made a lower low next session", ll);
    count(`${v}-next-outside`, valueGroup, "traded beyond both extremes next session", hh && ll);
  }

  // Trend cessation
  if (w.cessation !== null) {
    const g = "After a trend cessation";
    count("ces-resumed", g, "the trend resumed the same direction that day", w.cessation.resumed);
    count("ces-poc", g, "price rotated to the day's POC after the cessation", w.cessation.pocTouched);
    count(
      "ces-balanced",
      g,
      "neither: the day balanced after the cessation",
      !w.cessation.resumed && !w.cessation.pocTouched,
    );
  }

  // Gap clock
  if (w.gapKind !== null) {
    const inGapDir = w.gapKindDir === "up" ? d.close > d.open : d.close < d.open;
    if (w.gapKind === "go") count("gap-go-held", "Gap-and-go days", "closed in the gap direction", inGapDir);
    else if (w.gapKind === "fill-and-go")
      count("gap-fillgo-held", "Gap-fill-and-go days", "closed in the gap direction", inGapDir);
    else if (prior !== null) {
      count(
        "gap-chop-inside",
        "Gap-and-chop days",
        "closed back inside the previous day's range",
        prior.rangeLow <= d.close && d.close <= prior.rangeHigh,
      );
    }
  }

  // Fresh single prints
  const sg = "Fresh single prints";
  add("singles-fill-1", sg, "backfilled within one period", w.singles.fill1.n, w.singles.fill1.hits);
  add("singles-fill-2", sg, "backfilled within two periods", w.singles.fill2.n, w.singles.fill2.hits);
  add(
    "singles-fill-held",
    sg,
    "the first backfill held (closed back on the move side)",
    w.singles.held.n,
    w.singles.held.hits,
  );

  // Closing spike
  if (w.spike !== null && N !== null) {
    const s = w.spike;
    const up = s.dir === "up";
    const o = N.profile.open;
    const where = (up ? o < s.base : o > s.base)
      ? "behind"
      : (up ? o > s.extreme : o < s.extreme)
        ? "beyond"
        : "inside";
    const whereText =
      where === "behind"
        ? up
          ? "opened below the spike base"
          : "opened above the spike base"
        : where === "beyond"
          ? "opened beyond the spike"
          : "opened inside the spike";
    count(
      `spike-${s.dir}-${where}`,
      up ? "After an up spike" : "After a down spike",
      `${whereText}, ${up ? "closed higher" : "closed lower"} that session`,
      up ? N.profile.close > d.close : N.profile.close < d.close,
    );
  }

  // Poor extremes
  for (const side of ["high", "low"] as const) {
    if (!(side === "high" ? w.poorHigh : w.poorLow)) continue;
    const g = side === "high" ? "Poor highs" : "Poor lows";
    const extreme = side === "high" ? d.rangeHigh : d.rangeLow;
    const reaches = (p: Profile) => (side === "high" ? p.rangeHigh >= extreme : p.rangeLow <= extreme);
    if (N !== null) count(`poor-${side}-repaired-1`, g, "repaired (traded through) next session", reaches(N.profile));
    if (ahead >= 3)
      count(
        `poor-${side}-repaired-3`,
        g,
        "repaired within three sessions",
        nextDays(3).some((x) => reaches(x.profile)),
      );
    let back = -1;
    for (let j = k + 1; j < days.length && back < 0; j++) if (reaches(days[j].profile)) back = j;
    // The pushaway looks as far as the day that came back, or to the end.
    if (back > k) reach = Math.max(reach, back);
    else readsEnd = true;
    if (back > k) {
      count(
        `poor-${side}-pushaway`,
        g,
        `pushed away first (${pushawayLetters} or more letters clear), then returned and repaired`,
        pushedAway(days, k, back, side, pushawayLetters * w.rowHeight, w.rowHeight),
      );
    }
  }

  // Naked VPOC
  const vpocBack = firstHolding(days, k, d.vpoc, 5);
  if (isNum(d.vpoc)) {
    for (const n of [1, 3, 5]) {
      if (ahead >= n) count(`vpoc-touch-${n}`, "Naked VPOCs", TOUCH_LABELS[n], vpocBack > 0 && vpocBack <= n);
    }
  }

  // Opening gap fill
  if (w.gapDir !== null && prior !== null) {
    const fill = w.gapDir === "up" ? prior.rangeHigh : prior.rangeLow;
    const holds = (p: Profile) => p.rangeLow <= fill && fill <= p.rangeHigh;
    const g = "Opening gaps (RTH, 2+ ticks)";
    const same = holds(d);
    count("gap-filled-same", g, "filled the same session", same);
    const back = same ? 0 : firstHolding(days, k, fill, 10);
    for (const n of GAP_FILL_DAYS) {
      if (ahead < n) break;
      count(
        `gap-filled-${n}`,
        g,
        n === 1 ? "filled by the next session" : `filled within ${n} sessions`,
        same || (back > 0 && back <= n),
      );
    }
  }

  // LVN zones
  for (const z of w.lvns) {
    const back = firstHolding(days, k, z.anchor, 5);
    const key = z.kind === "interior" ? "lvn-int" : "lvn-edge";
    const g = z.kind === "interior" ? "Interior LVNs" : "Edge LVNs";
    for (const n of [1, 3, 5]) if (ahead >= n) count(`${key}-touch-${n}`, g, TOUCH_LABELS[n], back > 0 && back <= n);
  }

  // Initial balance
  const ib = w.ib;
  if (ib !== null) {
    const g = "Initial balance days";
    count("ib-ext-one", g, "extended beyond exactly one end", ib.up !== ib.down);
    count("ib-ext-both", g, "extended beyond both ends", ib.up && ib.down);
    count("ib-ext-inside", g, "stayed inside the completed balance", !ib.up && !ib.down);
    const retrace = ib.up !== ib.down ? ibRetrace(d, ib) : null;
    if (retrace !== null) {
      const rg = "After a one-end IB break";
      count("ib-retrace-25", rg, "retraced at least a quarter of the balance", retrace >= 0.25);
      count("ib-retrace-50", rg, "retraced at least half of the balance", retrace >= 0.5);
      count("ib-retrace-75", rg, "retraced at least three quarters of the balance", retrace >= 0.75);
    }
    if (isNum(ibMedian)) {
      usesMedian = true;
      const big = d.rangeHigh - d.ibHigh > ib.width + PRICE_EPSILON || d.ibLow - d.rangeLow > ib.width + PRICE_EPSILON;
      const inside = !ib.up && !ib.down;
      const sz = "Initial balance size";
      if (ib.width < ibMedian - PRICE_EPSILON) {
        count("ib-small-bigbreak", sz, "small IB days (below the median width) broke by more than their own IB", big);
        count("ib-small-inside", sz, "small IB days stayed inside all day", inside);
      } else if (ib.width > ibMedian + PRICE_EPSILON) {
        count("ib-large-bigbreak", sz, "large IB days (above the median width) broke by more than their own IB", big);
        count("ib-large-inside", sz, "large IB days stayed inside all day", inside);
      }
    }
  }

  // Weak references
  for (const s of w.weak ?? []) {
    // Two rows through, compared with slack: anchor + 2 x 0.1 is not exact in binary.
    const through = (p: Profile) =>
      s.type === "high"
        ? p.rangeHigh >= s.anchor + 2 * s.rowHeight - PRICE_EPSILON
        : p.rangeLow <= s.anchor - 2 * s.rowHeight + PRICE_EPSILON;
    const kind = s.stacked ? "stack" : "lone";
    const what = s.stacked ? "a stacked weak (2 or more)" : "a lone weak";
    if (N !== null)
      count(`weak-${kind}-repaired-1`, "Weak references", `${what} repaired next session`, through(N.profile));
    if (ahead >= 3) {
      count(
        `weak-${kind}-repaired-3`,
        "Weak references",
        `${what} repaired within three sessions`,
        nextDays(3).some((x) => through(x.profile)),
      );
    }
  }

  return { shares, reach: readsEnd ? days.length - 1 : Math.min(reach, days.length - 1), readsEnd, usesMedian };
}

/** A row's running totals and where it first appears (day, then place in that day's shares). */
interface RowTotal {
  readonly id: string;
  group: string;
  label: string;
  n: number;
  hits: number;
  firstDay: number;
  firstAt: number;
}

/** The counting pass kept between calls: each day's tally and the rows' sums over them. */
interface CountState {
  days: readonly Valid[];
  /** Each day's balance width (not-a-number without one), and their median (not-a-number for fewer than two). */
  ibWidths: Float64Array;
  ibMedian: number;
  tallies: DayTally[];
  readonly totals: Map<string, RowTotal>;
  /** The rows in order of first appearance; null when that order has to be found again. */
  order: RowTotal[] | null;
}

const countStates = new WeakMap<BaseRateCache, CountState>();

/** The facts last answered for a day's work. */
const factsOfWork = new WeakMap<DayWork, DayFacts>();

function newCountState(): CountState {
  return { days: [], ibWidths: new Float64Array(0), ibMedian: NaN, tallies: [], totals: new Map(), order: null };
}

const sameNumber = (a: number, b: number) => a === b || (Number.isNaN(a) && Number.isNaN(b));

/**
 * The median balance width over the days, sorted again only when a width changed
 * since the call before. The days before `changed` have the works they had then,
 * so only the others' widths are read again.
 */
function ibMedianOf(days: readonly Valid[], st: CountState, changed: number): number {
  const old = st.ibWidths;
  const widths = old.length === days.length ? old : new Float64Array(days.length).fill(NaN);
  if (widths !== old) widths.set(old.subarray(0, Math.min(changed, old.length)));
  let same = widths === old;
  for (let k = changed; k < days.length; k++) {
    const ib = days[k].work.ib;
    const w = ib === null ? NaN : ib.width;
    if (!sameNumber(w, widths[k])) {
      widths[k] = w;
      same = false;
    }
  }
  st.ibWidths = widths;
  if (same) return st.ibMedian;
  let n = 0;
  for (let k = 0; k < widths.length; k++) if (widths[k] === widths[k]) n++;
  const sorted = new Float64Array(n);
  n = 0;
  for (let k = 0; k < widths.length; k++) if (widths[k] === widths[k]) sorted[n++] = widths[k];
  return n >= 2 ? median(sorted) : NaN;
}

/**
 * Counts the rows over the valid days. With a state kept from the call before,
 * only the days whose tally read something that changed are counted again: their
 * old shares are taken off the sums and their new ones added, so a live update
 * of the last day recounts the ten days before it (and the few whose poor
 * extremes are still unrepaired), not the whole history.
 */
function countRows(days: readonly Valid[], pushawayLetters: number, state?: CountState): RateRow[] {
  const st: CountState = state ?? newCountState();
  const old = st.days;
  let changed = 0;
  const common = Math.min(old.length, days.length);
  while (changed < common && old[changed].profile === days[changed].profile && old[changed].work === days[changed].work)
    changed++;
  const ibMedian = ibMedianOf(days, st, changed);
  const lengthChanged = old.length !== days.length;
  const medianChanged = !sameNumber(st.ibMedian, ibMedian);
  const totals = st.totals;
  /** Rows whose first appearance was taken away: found again after the pass. */
  const lost = new Set<RowTotal>();

  const take = (k: number, t: DayTally) => {
    for (const sh of t.shares) {
      const row = totals.get(sh.id)!;
      row.n -= sh.n;
      row.hits -= sh.hits;
      if (row.firstDay === k) lost.add(row);
    }
  };
  const give = (k: number, t: DayTally) => {
    t.shares.forEach((sh, j) => {
      let row = totals.get(sh.id);
      if (row === undefined) {
        totals.set(
          sh.id,
          (row = { id: sh.id, group: sh.group, label: sh.label, n: 0, hits: 0, firstDay: k, firstAt: j }),
        );
        st.order = null;
      } else if (lost.has(row) || k < row.firstDay || (k === row.firstDay && j < row.firstAt)) {
        if (row.n === 0 && !lost.has(row)) {
          row.group = sh.group;
          row.label = sh.label;
        }
        lost.delete(row);
        if (row.firstDay !== k || row.firstAt !== j) st.order = null;
        row.firstDay = k;
        row.firstAt = j;
      }
      row.n += sh.n;
      row.hits += sh.hits;
    });
  };

  const tallies: DayTally[] = [];
  for (let k = 0; k < days.length; k++) {
    const prev = k < old.length ? st.tallies[k] : undefined;
    if (
      prev !== undefined &&
      k < changed &&
      prev.reach < changed &&
      !(lengthChanged && prev.readsEnd) &&
      !(medianChanged && prev.usesMedian)
    ) {
      tallies.push(prev);
      continue;
    }
    if (prev !== undefined) take(k, prev);
    const t = dayTally(days, k, pushawayLetters, ibMedian);
    give(k, t);
    tallies.push(t);
  }
  for (let k = days.length; k < old.length; k++) take(k, st.tallies[k]);

  // A row that lost its first appearance and got none back in the pass first appears in a later, kept day.
  for (const row of lost) {
    let found = false;
    for (let k = row.firstDay + 1; k < tallies.length && !found; k++) {
      const j = tallies[k].shares.findIndex((sh) => sh.id === row.id);
      if (j >= 0) {
        row.firstDay = k;
        row.firstAt = j;
        found = true;
      }
    }
    st.order = null;
  }
  for (const [id, row] of totals) {
    if (row.n <= 0) {
      totals.delete(id);
      st.order = null;
    }
  }

  st.days = days;
  st.ibMedian = ibMedian;
  st.tallies = tallies;
  if (st.order === null)
    st.order = [...totals.values()].sort((a, b) => a.firstDay - b.firstDay || a.firstAt - b.firstAt);
  return st.order.map((r) => ({ id: r.id, group: r.group, label: r.label, hits: r.hits, n: r.n, pct: r.hits / r.n }));
}

/** The largest pull-back after the first period that extended the balance, as a share of its width. */
function ibRetrace(d: Profile, ib: IbDay): number | null {
  const periods = profilePeriodsOf(d);
  const n = periods.count;
  const first = findPeriod(periods, (i) =>
    ib.up ? periods.high(i) > d.ibHigh + PRICE_EPSILON : periods.low(i) < d.ibLow - PRICE_EPSILON,
  );
  if (first < 0 || first === n - 1) return null;
  let pull = 0;
  for (let j = first + 1; j < n; j++) {
    pull = Math.max(pull, ib.up ? d.ibHigh - periods.low(j) : periods.high(j) - d.ibLow);
  }
  return pull / ib.width;
}

/**
 * Whether a poor extreme was left `distance` clear before it was repaired: by a
 * period of its own day after the second period that came within a row of it, or
 * by a whole day between it and the day that came back.
 */
function pushedAway(
  days: readonly Valid[],
  k: number,
  back: number,
  side: "high" | "low",
  distance: number,
  rowHeight: number,
): boolean {
  const d = days[k].profile;
  const extreme = side === "high" ? d.rangeHigh : d.rangeLow;
  const clear = (high: number, low: number) =>
    side === "high" ? high <= extreme - distance + PRICE_EPSILON : low >= extreme + distance - PRICE_EPSILON;
  let near = 0;
  const periods = profilePeriodsOf(d);
  for (let i = 0; i < periods.count; i++) {
    const high = periods.high(i);
    const low = periods.low(i);
    if (near >= 2 && clear(high, low)) return true;
    if (side === "high" ? high >= extreme - rowHeight - PRICE_EPSILON : low <= extreme + rowHeight + PRICE_EPSILON)
      near++;
  }
  for (let j = k + 1; j < back; j++) {
    const p = days[j].profile;
    if (clear(p.rangeHigh, p.rangeLow)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// computeBaseRates

/**
 * Facts per day and follow-up frequencies over the loaded sessions (in time
 * order). With a cache, the per-day work of the unchanged prefix is reused.
 */
export function computeBaseRates(
  profiles: readonly (Profile | null | undefined)[],
  options: BaseRateOptions = {},
  cache?: BaseRateCache,
): BaseRateResult {
  const developingLast = options.lastIsDeveloping === true;
  const thresholds: LvnThresholds = {
    interiorMax: isNum(options.lvnThresholds?.interiorMax) ? options.lvnThresholds!.interiorMax : lvnInteriorMaxDefault,
    edgeMax: isNum(options.lvnThresholds?.edgeMax) ? options.lvnThresholds!.edgeMax : lvnEdgeMaxDefault,
  };
  const pushawayLetters = isNum(options.pushawayLetters)
    ? options.pushawayLetters
    : knobDefaults["read.pushawayLetters"];
  const reads = options.reads ?? defaultBaseRateReads;

  const optsKey = [developingLast ? "D" : "C", thresholds.interiorMax, thresholds.edgeMax, pushawayLetters].join("|");
  const store: BaseRateCache = cache ?? newBaseRateCache();
  const optsChanged = store.optsKey !== optsKey;
  if (optsChanged) {
    store.optsKey = optsKey;
    store.entries = [];
  }
  const old = store.entries as CacheEntry[];

  let lastValid = -1;
  for (let i = profiles.length - 1; i >= 0; i--) {
    if (hasRows(profiles[i])) {
      lastValid = i;
      break;
    }
  }

  const entries: CacheEntry[] = [];
  const valid: Valid[] = [];
  let reusing = true;
  let fold = weakFoldStart(SCOPE_SAME);
  let prior: Profile | null = null;
  for (let i = 0; i < profiles.length; i++) {
    const profile = profiles[i] as Profile;
    const bars = options.bars?.[i];
    const isValid = hasRows(profile);
    const prev = reusing ? old[i] : undefined;
    let entry: CacheEntry;
    if (
      prev !== undefined &&
      prev.profile === profile &&
      prev.bars === bars &&
      prev.prior === prior &&
      (!isValid || (i !== lastValid && !prev.developing))
    ) {
      entry = prev;
    } else {
      reusing = false;
      if (!isValid) {
        entry = { profile, bars, prior, developing: false, fold, work: null };
      } else {
        const developing = developingLast && i === lastValid;
        const day = computeDay(i, profile, prior, bars, developing, fold, thresholds, reads);
        entry = { profile, bars, prior, developing, fold: day.fold, work: day.work };
      }
    }
    entries.push(entry);
    fold = entry.fold;
    if (isValid) {
      valid.push({ position: i, profile, prior, work: entry.work! });
      prior = profile;
    }
  }
  store.entries = entries;

  let counting = cache !== undefined ? countStates.get(cache) : undefined;
  if (cache !== undefined && (counting === undefined || optsChanged)) {
    counting = newCountState();
    countStates.set(cache, counting);
  }
  const rows = countRows(valid, pushawayLetters, counting);

  const facts: (DayFacts | null)[] = profiles.map(() => null);
  for (let k = 0; k < valid.length; k++) {
    const { position, profile, work: w } = valid[k];
    const virginVpoc = firstHolding(valid, k, profile.vpoc) === 0;
    // A day's facts are its work's and whether its VPOC is still virgin: made
    // again only when one of them changed (a live update remakes one day's).
    const kept = factsOfWork.get(w);
    if (kept !== undefined && kept.virginVpoc === virginVpoc && kept.index === position) {
      facts[position] = kept;
      continue;
    }
    let interior = 0;
    let edge = 0;
    for (const z of w.lvns) {
      if (z.kind === "interior") interior++;
      else edge++;
    }
    const made: DayFacts = {
      index: position,
      tag: w.tag,
      dayType: w.dayType,
      openType: w.openType,
      openId: w.openId,
      poorHigh: w.poorHigh,
      poorLow: w.poorLow,
      virginVpoc,
      gapDir: w.gapDir,
      valueClass: w.valueClass,
      cessation: w.cessation,
      gapKind: w.gapKind,
      spike: w.spike,
      singlesRuns: w.singles.samples,
      weakFresh:
        w.weak === null
          ? null
          : { lone: w.weak.filter((s) => !s.stacked).length, stacked: w.weak.filter((s) => s.stacked).length },
      lvns: { interior, edge },
    };
    factsOfWork.set(w, made);
    facts[position] = made;
  }

  return { sessions: valid.length, facts, rows };
}

/** The rows that apply to the day at `position`, in row order, only rows with samples. */
export function statKeysForDay(result: BaseRateResult, position: number): RateRow[] {
  const f = result.facts[position];
  if (f == null) return [];
  const ids = new Set<string>();
  const t = `after-${f.tag}`;
  for (const s of ["value-higher", "value-lower", "value-overlap", "broke-high", "broke-low"]) ids.add(`${t}-${s}`);
  if (f.poorHigh) for (const s of ["repaired-1", "repaired-3", "pushaway"]) ids.add(`poor-high-${s}`);
  if (f.poorLow) for (const s of ["repaired-1", "repaired-3", "pushaway"]) ids.add(`poor-low-${s}`);
  if (f.virginVpoc) for (const n of [1, 3, 5]) ids.add(`vpoc-touch-${n}`);
  if (f.gapDir !== null) {
    ids.add("gap-filled-same");
    for (const n of GAP_FILL_DAYS) ids.add(`gap-filled-${n}`);
  }
  if (f.valueClass !== null)
    for (const s of ["next-hh", "next-ll", "next-outside"]) ids.add(`value-${f.valueClass}-${s}`);
  if (f.cessation !== null) for (const s of ["ces-resumed", "ces-poc", "ces-balanced"]) ids.add(s);
  if (f.gapKind === "go") ids.add("gap-go-held");
  else if (f.gapKind === "fill-and-go") ids.add("gap-fillgo-held");
  else if (f.gapKind === "chop") ids.add("gap-chop-inside");
  if (f.spike !== null) for (const w of ["behind", "inside", "beyond"]) ids.add(`spike-${f.spike.dir}-${w}`);
  if (f.singlesRuns > 0) for (const s of ["singles-fill-1", "singles-fill-2", "singles-fill-held"]) ids.add(s);
  if (f.weakFresh !== null && f.weakFresh.lone > 0) for (const n of [1, 3]) ids.add(`weak-lone-repaired-${n}`);
  if (f.weakFresh !== null && f.weakFresh.stacked > 0) for (const n of [1, 3]) ids.add(`weak-stack-repaired-${n}`);
  if (f.lvns.interior > 0) for (const n of [1, 3, 5]) ids.add(`lvn-int-touch-${n}`);
  if (f.lvns.edge > 0) for (const n of [1, 3, 5]) ids.add(`lvn-edge-touch-${n}`);
  ids.add(`${f.openId}-held`);
  return result.rows.filter((r) => ids.has(r.id) && r.n > 0);
}
