// Carried references of the auction: weak references (a period turned within one
// row of a known price), poor highs and lows (two or more periods auctioned at the
// extreme) and plain session extremes. Each stays open until a later session
// trades through it by two rows.
//
// The weak tracker is a fold over days (`foldWeakDay`): the base rates advance it
// one day at a time and keep the state of every day, so a recomputation resumes
// from the last unchanged day instead of replaying the whole history.

import { findPeriod, periodList, type ProfilePeriods } from "./profile";
import { PRICE_EPSILON } from "./profileUnits";

export type RefSide = "high" | "low";

/** A period of a set as the trackers read it. */
export interface RefPeriod {
  readonly high: number;
  readonly low: number;
  /** Missing or empty: the letter A.. by position, modulo 26. */
  readonly letter?: string;
}

/** High and low of another set of the same day that ended before this one started. */
export interface EarlierSet {
  readonly setId: string;
  readonly high: number;
  readonly low: number;
}

/** A set's periods: records, or read from a built profile without its period records (`profilePeriodsOf`). */
export type RefPeriods = readonly RefPeriod[] | ProfilePeriods;

/** One session set of one day: a session definition with its own profile. */
export interface RefSet<P extends RefPeriods = readonly RefPeriod[]> {
  readonly setId: string;
  /** The set creates references; sets that only repair have false. */
  readonly generates: boolean;
  /** Row height in price. */
  readonly letter: number;
  readonly open: number;
  readonly high: number;
  readonly low: number;
  /** End of the set's last period (0 without periods). */
  readonly endTime: number;
  readonly periods: P;
  readonly singleBases?: readonly number[];
  readonly earlierSets?: readonly EarlierSet[];
  readonly priorOpen?: number;
  readonly priorHigh?: number;
  readonly priorLow?: number;
  readonly priorClose?: number;
  /** The prior high when the open lies above it, the prior low when below. */
  readonly gapLevel?: number;
  /** Sets whose levels may serve as references for this set (absent: all). */
  readonly sources?: readonly string[];
  /** Session-extreme tracker only: also track extremes that are poor. */
  readonly markPoor?: boolean;
}

export interface RefDay<P extends RefPeriods = readonly RefPeriod[]> {
  readonly date: string;
  readonly sets: readonly RefSet<P>[];
}

/** Which sets may repair a reference: any set, only its own set, or the listed sets. */
export interface RepairScope {
  readonly mode: "any" | "same" | "specific";
  readonly setIds?: readonly string[];
}

export interface Reference {
  readonly date: string;
  readonly setId: string;
  readonly type: RefSide;
  /** Weak: the reference price the extreme turned at. Poor and session extremes: the extreme. */
  readonly anchor: number;
  /** Weak only: the extreme's own price. */
  readonly ownPrice?: number;
  /** Letter of the period that made the extreme ("" when none). */
  readonly period: string;
  /** The set's row height. */
  readonly letter: number;
  /** Creation number, increasing across one tracker run. */
  readonly seq: number;
  readonly originEndTime: number;
  readonly taxon?: string;
  readonly reason?: string;
}

export interface RefCluster {
  readonly setId: string;
  readonly type: RefSide;
  readonly anchor: number;
  readonly date: string;
  /** Members' period letters, in creation order. */
  readonly periods: readonly string[];
  /** Members' reasons, same order ("" for none). */
  readonly reasons: readonly string[];
  /** Lowest own price of a low cluster, highest of a high one. */
  readonly ownPrice: number;
}

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

function isNum(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function sideWord(side: RefSide): string {
  return side === "low" ? "low" : "high";
}

/** A period's letter, or the letter of its position when it has none. */
function letterOr(letter: string | undefined, i: number): string {
  return typeof letter === "string" && letter.length > 0 ? letter : LETTERS[i % 26];
}

function periodLetter(p: Pick<RefPeriod, "letter">, i: number): string {
  return letterOr(p.letter, i);
}

/** `periodLetter` of period i of a set's periods. */
function letterAt(periods: ProfilePeriods, i: number): string {
  return letterOr(periods.letter(i), i);
}

/** Whether set `s` may repair a reference of set `refSetId`. */
export function inRepairScope(scope: RepairScope, s: Pick<RefSet, "setId">, refSetId: string): boolean {
  if (scope.mode === "any") return true;
  if (scope.mode === "specific") return (scope.setIds ?? []).includes(s.setId);
  return s.setId === refSetId;
}

/**
 * Whether a set trades two rows through a reference: high >= anchor + 2 rows for a
 * high, low <= anchor - 2 rows for a low (with slack for prices like 0.1 that have
 * no exact binary form).
 */
export function repairsRef(
  s: Pick<RefSet, "high" | "low">,
  ref: Pick<Reference, "type" | "anchor" | "letter">,
): boolean {
  if (ref.type === "high") return isNum(s.high) && s.high >= ref.anchor + 2 * ref.letter - PRICE_EPSILON;
  return isNum(s.low) && s.low <= ref.anchor - 2 * ref.letter + PRICE_EPSILON;
}

// ---------------------------------------------------------------------------
// Weak references

type PriceKind =
  "period" | "priorSelf" | "earlierToday" | "open" | "priorOpen" | "close" | "gap" | "singles" | "weak" | "poor";

interface RefPrice {
  readonly price: number;
  readonly kind: PriceKind;
  /** Side of the reference itself; point references have none. */
  readonly side: RefSide | null;
}

/** Taxon and reason of a weak reference of extreme type `t` at a reference price. */
function classify(ref: RefPrice, t: RefSide): { taxon: string; reason: string } {
  const side = ref.side === null ? "" : sideWord(ref.side);
  const rel = ref.side === t ? "parallel" : "intersecting";
  const tw = sideWord(t);
  switch (ref.kind) {
    case "period":
      return { taxon: `${rel} weak ${tw}`, reason: `earlier period ${side}` };
    case "priorSelf":
      return { taxon: `day ${rel} weak ${tw}`, reason: `yesterday's ${side}` };
    case "earlierToday":
      return { taxon: `overnight ${rel} weak ${tw}`, reason: `overnight ${side}` };
    case "open":
      return { taxon: `opening weak ${tw}`, reason: "today's open" };
    case "priorOpen":
      return { taxon: `day opening weak ${tw}`, reason: "yesterday's open" };
    case "close":
      return { taxon: `closing weak ${tw}`, reason: "yesterday's close" };
    case "gap":
      return { taxon: `gap weak ${tw}`, reason: "gap-fill level" };
    case "singles":
      return { taxon: `singles weak ${tw}`, reason: "single-print base" };
    case "weak":
      return { taxon: `double weak ${tw}`, reason: `earlier weak ${side}` };
    case "poor":
      return { taxon: `poorer weak ${tw}`, reason: `earlier poor ${side}` };
  }
}

/** The first of the nearest reference prices within `reach` of `price`, or null. */
function nearest(refs: readonly RefPrice[], extra: readonly RefPrice[], price: number, reach: number): RefPrice | null {
  const a = nearestIn(refs, price, reach);
  const b = nearestIn(extra, price, reach);
  // The first of the nearest: one of `extra` only when strictly nearer.
  if (b === null) return a;
  return a === null || Math.abs(b.price - price) < Math.abs(a.price - price) ? b : a;
}

/** The first of the list's nearest to the price within the reach, or null. */
function nearestIn(list: readonly RefPrice[], price: number, reach: number): RefPrice | null {
  let best: RefPrice | null = null;
  let bestDist = Infinity;
  for (let i = 0; i < list.length; i++) {
    const d = Math.abs(list[i].price - price);
    if (d <= reach && d < bestDist) {
      best = list[i];
      bestDist = d;
    }
  }
  return best;
}

/** Whether a set of the day within the scope trades through the reference. */
function repairedBy(sets: readonly RefSet<RefPeriods>[], scope: RepairScope, ref: Reference): boolean {
  for (const s of sets) if (inRepairScope(scope, s, ref.setId) && repairsRef(s, ref)) return true;
  return false;
}

/** An open weak reference with the verdict of the final pass of its own day. */
interface OpenWeak {
  readonly ref: Reference;
  /** A later-ending set of its own (or an earlier) day repairs it: kept as a live price, not answered. */
  readonly dropped: boolean;
}

/** The sets of one folded day, kept as a persistent list for the rare final-pass check of out-of-order days. */
interface DayHistory {
  readonly sets: readonly RefSet<RefPeriods>[];
  readonly prev: DayHistory | null;
}

/** The weak tracker between days. Immutable: every step answers a new state. */
export interface WeakFoldState {
  readonly scope: RepairScope;
  readonly weak: readonly OpenWeak[];
  /** Internal poor references (reference prices for later weak references). */
  readonly poor: readonly Reference[];
  readonly seq: number;
  readonly history: DayHistory | null;
  /** Largest end time of any set folded so far. */
  readonly maxEndTime: number;
}

export function weakFoldStart(scope: RepairScope): WeakFoldState {
  return { scope, weak: [], poor: [], seq: 0, history: null, maxEndTime: -Infinity };
}

function weakKey(setId: string, type: RefSide, anchor: number, date: string, period: string): string {
  return `${setId}\u0000${type}\u0000${anchor}\u0000${date}\u0000${period}`;
}

function poorKey(setId: string, type: RefSide, anchor: number): string {
  return `${setId}\u0000${type}\u0000${anchor}`;
}

function allowedBy(s: RefSet<RefPeriods>): (setId: string) => boolean {
  const sources = s.sources;
  return sources === undefined ? () => true : (id) => sources.includes(id);
}

/** Periods of a set that reach within one row of its high (`high`) or low. */
function periodsAtExtreme(s: RefSet<RefPeriods>, type: RefSide): number {
  const g = s.letter;
  const periods = periodList(s.periods);
  let n = 0;
  for (let i = 0; i < periods.count; i++) {
    if (type === "high" ? periods.high(i) >= s.high - g - PRICE_EPSILON : periods.low(i) <= s.low + g + PRICE_EPSILON)
      n++;
  }
  return n;
}

/** Advances the weak tracker by one day. */
export function foldWeakDay(state: WeakFoldState, day: RefDay<RefPeriods>): WeakFoldState {
  const { scope } = state;
  const sets = day.sets ?? [];

  // a. Everything a set of this day trades through is gone. The open ones keep
  // their order; a key names a reference by its date, so only those of this
  // day's date (a day folded twice) can meet one made today and need theirs.
  const kept: OpenWeak[] = [];
  const keptKeys = new Set<string>();
  for (const w of state.weak) {
    const r = w.ref;
    if (repairedBy(sets, scope, r)) continue;
    kept.push(w);
    if (r.date === day.date) keptKeys.add(weakKey(r.setId, r.type, r.anchor, r.date, r.period));
  }
  /** Made today, by key, after the kept ones. */
  const weak = new Map<string, OpenWeak>();
  const poor = new Map<string, Reference>();
  for (const p of state.poor) {
    if (!repairedBy(sets, scope, p)) poor.set(poorKey(p.setId, p.type, p.anchor), p);
  }

  let seq = state.seq;
  const createdToday: Reference[] = [];
  const create = (s: RefSet<RefPeriods>, type: RefSide, ref: RefPrice, own: number, period: string): void => {
    const key = weakKey(s.setId, type, ref.price, day.date, period);
    if (weak.has(key) || keptKeys.has(key)) return;
    const { taxon, reason } = classify(ref, type);
    const made: Reference = {
      date: day.date,
      setId: s.setId,
      type,
      anchor: ref.price,
      ownPrice: own,
      period,
      letter: s.letter,
      seq: seq++,
      originEndTime: s.endTime,
      taxon,
      reason,
    };
    weak.set(key, { ref: made, dropped: false });
    createdToday.push(made);
  };

  // b. New weak references, set by set.
  for (const s of sets) {
    const periods = periodList(s.periods);
    if (!s.generates || periods.count === 0 || !isNum(s.letter)) continue;
    const g = s.letter;
    const reach = g + PRICE_EPSILON;
    const allowed = allowedBy(s);
    const own = allowed(s.setId);

    const anchors: RefPrice[] = [];
    const dayAnchors: RefPrice[] = []; // prior-day and earlier-set extremes: the only ones the set's own extremes use
    const push = (list: RefPrice[], price: number | undefined, kind: PriceKind, side: RefSide | null) => {
      if (isNum(price)) list.push({ price, kind, side });
    };
    push(anchors, s.open, "open", null);
    if (own) {
      push(anchors, s.gapLevel, "gap", null);
      push(anchors, s.priorOpen, "priorOpen", null);
      push(anchors, s.priorClose, "close", null);
      push(anchors, s.priorHigh, "priorSelf", "high");
      push(anchors, s.priorLow, "priorSelf", "low");
      push(dayAnchors, s.priorHigh, "priorSelf", "high");
      push(dayAnchors, s.priorLow, "priorSelf", "low");
    }
    for (const e of s.earlierSets ?? []) {
      if (!allowed(e.setId)) continue;
      push(anchors, e.high, "earlierToday", "high");
      push(anchors, e.low, "earlierToday", "low");
      push(dayAnchors, e.high, "earlierToday", "high");
      push(dayAnchors, e.low, "earlierToday", "low");
    }
    for (const b of s.singleBases ?? []) push(anchors, b, "singles", null);
    // The carried references far from every period's high and low (farther than
    // twice the reach, beyond any rounding of the distance) can be no period's
    // nearest: most of the history's, on any one day. Order is kept, so the
    // first of the nearest stays the same.
    let lowest = Infinity;
    let highest = -Infinity;
    for (let i = 0; i < periods.count; i++) {
      const high = periods.high(i);
      const low = periods.low(i);
      if (isNum(high)) {
        if (high < lowest) lowest = high;
        if (high > highest) highest = high;
      }
      if (isNum(low)) {
        if (low < lowest) lowest = low;
        if (low > highest) highest = low;
      }
    }
    const nearFrom = lowest - 2 * reach;
    const nearTo = highest + 2 * reach;
    const near = (r: Reference): boolean => r.anchor >= nearFrom && r.anchor <= nearTo && allowed(r.setId);
    for (const p of poor.values()) if (near(p)) push(anchors, p.anchor, "poor", p.type);
    for (const w of kept) if (near(w.ref)) push(anchors, w.ref.anchor, "weak", w.ref.type);
    for (const w of weak.values()) if (near(w.ref)) push(anchors, w.ref.anchor, "weak", w.ref.type);

    const earlier: RefPrice[] = [];
    const laterRepairs = (from: number, type: RefSide, price: number): boolean => {
      for (let j = from; j < periods.count; j++) {
        if (
          type === "high"
            ? periods.high(j) >= price + 2 * g - PRICE_EPSILON
            : periods.low(j) <= price - 2 * g + PRICE_EPSILON
        ) {
          return true;
        }
      }
      return false;
    };
    for (let i = 0; i < periods.count; i++) {
      const high = periods.high(i);
      const low = periods.low(i);
      const letter = letterAt(periods, i);
      for (const type of ["high", "low"] as const) {
        const price = type === "high" ? high : low;
        const extreme = type === "high" ? s.high : s.low;
        if (!isNum(price) || Math.abs(price - extreme) <= PRICE_EPSILON) continue;
        const ref = nearest(anchors, earlier, price, reach);
        if (ref === null || laterRepairs(i + 1, type, ref.price)) continue;
        create(s, type, ref, price, letter);
      }
      push(earlier, high, "period", "high");
      push(earlier, low, "period", "low");
    }

    // The set's own high and low against yesterday's and the earlier sets' extremes.
    for (const type of ["high", "low"] as const) {
      const extreme = type === "high" ? s.high : s.low;
      if (!isNum(extreme)) continue;
      const ref = nearest(dayAnchors, [], extreme, reach);
      if (ref === null) continue;
      const first = findPeriod(periods, (i) =>
        type === "high" ? periods.high(i) >= extreme - PRICE_EPSILON : periods.low(i) <= extreme + PRICE_EPSILON,
      );
      if (laterRepairs(first + 1, type, ref.price)) continue;
      create(s, type, ref, extreme, first < 0 ? "" : letterAt(periods, first));
    }
  }

  // c. Poor extremes become reference prices for later sets.
  for (const s of sets) {
    if (!s.generates || !isNum(s.letter)) continue;
    for (const type of ["high", "low"] as const) {
      const extreme = type === "high" ? s.high : s.low;
      if (!isNum(extreme) || periodsAtExtreme(s, type) < 2) continue;
      const key = poorKey(s.setId, type, extreme);
      if (poor.has(key)) continue;
      poor.set(key, {
        date: day.date,
        setId: s.setId,
        type,
        anchor: extreme,
        period: "",
        letter: s.letter,
        seq: -1,
        originEndTime: s.endTime,
      });
    }
  }

  // The final pass drops a weak reference that a set ending after its origin
  // repairs. Sets of later days that do are already handled by step a, so only
  // this day's sets (and, for days given out of time order, earlier days') are
  // left to check, and the verdict can be settled now.
  const earlierLate = state.maxEndTime;
  for (const ref of createdToday) {
    let dropped = sets.some(
      (s) => s.endTime > ref.originEndTime && inRepairScope(scope, s, ref.setId) && repairsRef(s, ref),
    );
    if (!dropped && earlierLate > ref.originEndTime) {
      for (let h = state.history; h !== null && !dropped; h = h.prev) {
        dropped = h.sets.some(
          (s) => s.endTime > ref.originEndTime && inRepairScope(scope, s, ref.setId) && repairsRef(s, ref),
        );
      }
    }
    if (dropped) weak.set(weakKey(ref.setId, ref.type, ref.anchor, ref.date, ref.period), { ref, dropped: true });
  }

  let maxEndTime = state.maxEndTime;
  for (const s of sets) if (isNum(s.endTime) && s.endTime > maxEndTime) maxEndTime = s.endTime;
  for (const w of weak.values()) kept.push(w);
  return {
    scope,
    weak: kept,
    poor: [...poor.values()],
    seq,
    history: { sets, prev: state.history },
    maxEndTime,
  };
}

/** The open weak references of a fold state, in creation order. */
export function weakFoldRefs(state: WeakFoldState): Reference[] {
  const out: Reference[] = [];
  for (const w of state.weak) if (!w.dropped) out.push(w.ref);
  // Map order is insertion order, and a key is inserted once, at creation.
  return out;
}

/** Weak references still open after the days (in time order). */
export function trackWeakRefs(days: readonly RefDay[], scope: RepairScope): Reference[] {
  let state = weakFoldStart(scope);
  for (const day of days) state = foldWeakDay(state, day);
  return weakFoldRefs(state);
}

// ---------------------------------------------------------------------------
// Poor and session-extreme references

/** Which extremes a tracker opens: poor ones, or the session's clean (and marked poor) ones. */
export type ExtremeKeep = (s: RefSet, type: RefSide) => boolean;

/** The extremes tracker after some days: its open references in creation order. */
export interface ExtremeFoldState {
  readonly scope: RepairScope;
  readonly open: readonly Reference[];
  readonly seq: number;
  /** How many days are folded in. */
  readonly days: number;
}

/** The day index a tracked extreme was made on, and whether a set of its own day or before repairs it later. */
const extremeOrigin = new WeakMap<Reference, number>();
const extremeLate = new WeakMap<Reference, boolean>();

export function extremeFoldStart(scope: RepairScope): ExtremeFoldState {
  return { scope, open: [], seq: 0, days: 0 };
}

/** Advances an extremes tracker by one day: what the day's sets trade through is gone, then its extremes open. */
export function foldExtremeDay(state: ExtremeFoldState, day: RefDay, keep: ExtremeKeep): ExtremeFoldState {
  const { scope } = state;
  const sets = day.sets ?? [];
  const open = new Map<string, Reference>();
  for (const r of state.open) {
    if (!sets.some((s) => inRepairScope(scope, s, r.setId) && repairsRef(s, r))) {
      open.set(poorKey(r.setId, r.type, r.anchor), r);
    }
  }
  let seq = state.seq;
  for (const s of sets) {
    if (!s.generates || !isNum(s.letter)) continue;
    for (const type of ["high", "low"] as const) {
      const extreme = type === "high" ? s.high : s.low;
      if (!isNum(extreme) || !keep(s, type)) continue;
      const key = poorKey(s.setId, type, extreme);
      if (open.has(key)) continue;
      const ref: Reference = {
        date: day.date,
        setId: s.setId,
        type,
        anchor: extreme,
        period: "",
        letter: s.letter,
        seq: seq++,
        originEndTime: s.endTime,
      };
      extremeOrigin.set(ref, state.days);
      open.set(key, ref);
    }
  }
  return { scope, open: [...open.values()], seq, days: state.days + 1 };
}

/**
 * The open references of a fold over `days`, less those a set ending after the
 * reference's own set repairs. A later day's set that repairs one has closed it
 * while folding already, so only the sets of its own day and the days before
 * (a longer set of the same day, a span) are read, once per reference.
 */
export function extremeFoldRefs(state: ExtremeFoldState, days: readonly RefDay[]): Reference[] {
  const out: Reference[] = [];
  for (const r of state.open) {
    let late = extremeLate.get(r);
    if (late === undefined) {
      late = false;
      const last = Math.min(extremeOrigin.get(r) ?? days.length - 1, days.length - 1);
      for (let d = 0; d <= last && !late; d++) {
        late = (days[d].sets ?? []).some(
          (s) => s.endTime > r.originEndTime && inRepairScope(state.scope, s, r.setId) && repairsRef(s, r),
        );
      }
      extremeLate.set(r, late);
    }
    if (!late) out.push(r);
  }
  return out;
}

function trackExtremes(days: readonly RefDay[], scope: RepairScope, keep: ExtremeKeep): Reference[] {
  let state = extremeFoldStart(scope);
  for (const day of days) state = foldExtremeDay(state, day, keep);
  return extremeFoldRefs(state, days);
}

/** The poor extremes: two or more periods within one row of it. */
export const keepPoor: ExtremeKeep = (s, type) => periodsAtExtreme(s, type) >= 2;

/** Poor highs and lows (two or more periods within one row of the extreme) still open. */
export function trackPoorRefs(days: readonly RefDay[], scope: RepairScope): Reference[] {
  return trackExtremes(days, scope, keepPoor);
}

/** The session extremes: clean ones, and poor ones too for a set with `markPoor`. */
export const keepSessionHiLo: ExtremeKeep = (s, type) => s.markPoor === true || periodsAtExtreme(s, type) < 2;

/**
 * Session highs and lows still open: clean extremes, and poor ones too for sets
 * with `markPoor` (whose poor references are not tracked on their own).
 */
export function trackSessionHiLoRefs(days: readonly RefDay[], scope: RepairScope): Reference[] {
  return trackExtremes(days, scope, keepSessionHiLo);
}

// ---------------------------------------------------------------------------
// Clusters and duplicate filters

/**
 * Merges weak references of one set and side whose anchors lie within a row of
 * each other. With `date`, answers only the clusters whose first-made member is
 * of that date (the others are found but not made).
 */
export function clusterRefs(references: readonly Reference[], date?: string): RefCluster[] {
  // The groups by set and side, in order of their first reference. A cluster is
  // first made on a date only if one of its members is of it: with `date`, a
  // group without one is left.
  const groups: Reference[][] = [];
  const dated = new Set<Reference[]>();
  const bySet = new Map<string, { high?: Reference[]; low?: Reference[] }>();
  for (const r of references) {
    let sides = bySet.get(r.setId);
    if (sides === undefined) bySet.set(r.setId, (sides = {}));
    let g = r.type === "low" ? sides.low : sides.high;
    if (g === undefined) {
      g = [];
      if (r.type === "low") sides.low = g;
      else sides.high = g;
      groups.push(g);
    }
    g.push(r);
    if (r.date === date) dated.add(g);
  }
  const out: RefCluster[] = [];
  for (const group of groups) {
    if (date !== undefined && !dated.has(group)) continue;
    const sorted = group.slice().sort((a, b) => a.anchor - b.anchor);
    let current: Reference[] = [];
    const close = () => {
      if (current.length > 0 && (date === undefined || firstMade(current).date === date))
        out.push(makeCluster(current));
      current = [];
    };
    for (const r of sorted) {
      const last = current[current.length - 1];
      if (last !== undefined && !(Math.abs(r.anchor - last.anchor) <= last.letter + PRICE_EPSILON)) close();
      current.push(r);
    }
    close();
  }
  return out;
}

/** The member made first: the first of the lowest creation number, as a stable sort by it puts first. */
function firstMade(members: readonly Reference[]): Reference {
  let first = members[0];
  for (let i = 1; i < members.length; i++) if (members[i].seq < first.seq) first = members[i];
  return first;
}

function makeCluster(members: readonly Reference[]): RefCluster {
  const byCreation = members.slice().sort((a, b) => a.seq - b.seq);
  const first = byCreation[0];
  let own = first.type === "low" ? Infinity : -Infinity;
  for (const m of members) {
    const p = isNum(m.ownPrice) ? m.ownPrice : m.anchor;
    own = first.type === "low" ? Math.min(own, p) : Math.max(own, p);
  }
  return {
    setId: first.setId,
    type: first.type,
    anchor: first.anchor,
    date: first.date,
    periods: byCreation.map((m) => m.period),
    reasons: byCreation.map((m) => m.reason ?? ""),
    ownPrice: own,
  };
}

interface Matchable {
  readonly setId: string;
  readonly type: RefSide;
  readonly anchor: number;
  readonly ownPrice?: number;
}

const DUPLICATE_EPSILON = 1e-6;

function ownOf(r: Matchable): number {
  return isNum(r.ownPrice) ? r.ownPrice : r.anchor;
}

function dropWhere<T extends Matchable>(
  list: readonly T[],
  others: readonly Matchable[],
  entryPrice: (e: T) => number,
  otherPrice: (o: Matchable) => number,
): T[] {
  if (list.length === 0 || others.length === 0) return list.slice();
  return list.filter(
    (e) =>
      !others.some(
        (o) => o.setId === e.setId && o.type === e.type && Math.abs(otherPrice(o) - entryPrice(e)) <= DUPLICATE_EPSILON,
      ),
  );
}

/** The list without entries whose anchor another entry's anchor duplicates. */
export function dropRefsMatchedBy<T extends Matchable>(list: readonly T[], others: readonly Matchable[]): T[] {
  return dropWhere(
    list,
    others,
    (e) => e.anchor,
    (o) => o.anchor,
  );
}

/** The list without entries whose own price (anchor when none) another's anchor duplicates. */
export function dropRefsMatchedByOwnPrice<T extends Matchable>(list: readonly T[], others: readonly Matchable[]): T[] {
  return dropWhere(list, others, ownOf, (o) => o.anchor);
}

/** The list without entries whose anchor another's own price (anchor when none) duplicates. */
export function dropRefsMatchingOwnPrice<T extends Matchable>(list: readonly T[], others: readonly Matchable[]): T[] {
  return dropWhere(list, others, (e) => e.anchor, ownOf);
}

// ---------------------------------------------------------------------------
// Earlier sets of a day

export interface TimedSet {
  readonly setId: string;
  readonly startTime: number;
  readonly endTime: number;
  readonly periods: readonly {
    readonly startTime: number;
    readonly endTime: number;
    readonly high: number;
    readonly low: number;
  }[];
}

/**
 * For each set, the other sets of the day that had traded before it started and
 * did not trade again while it ran, with the range of what they had traded.
 */
export function earlierSetsIndex(sets: readonly TimedSet[]): Map<string, EarlierSet[]> {
  const index = new Map<string, EarlierSet[]>();
  for (const n of sets) {
    if (!(n.startTime > 0) || !(n.endTime > 0) || index.has(n.setId)) continue;
    const list: EarlierSet[] = [];
    for (const i of sets) {
      if (i.setId === n.setId) continue;
      let high = -Infinity;
      let low = Infinity;
      let any = false;
      let overlaps = false;
      for (const p of i.periods) {
        if (p.endTime <= n.startTime) {
          any = true;
          if (p.high > high) high = p.high;
          if (p.low < low) low = p.low;
        } else if (p.startTime < n.endTime) {
          overlaps = true;
        }
      }
      if (any && !overlaps) list.push({ setId: i.setId, high, low });
    }
    if (list.length > 0) index.set(n.setId, list);
  }
  return index;
}

// ---------------------------------------------------------------------------
// Weak turns of a session

/** "weak": an extreme with less than two ticks of excess; "poor": one that another period matched. */
export type WeakExtremeMode = "weak" | "poor";

/** A session extreme where the auction turned without excess. */
export interface WeakTurn {
  readonly side: RefSide;
  /** The extreme's price. */
  readonly price: number;
  /** Letter of the period that made it ("" when its bar lies in no period). */
  readonly letter: string;
  /** Time of the first bar that reached it (the period's start without bars). */
  readonly at: number;
  /** How far the extreme stands beyond every other period's, in whole ticks. */
  readonly excessTicks: number;
}

/** Excess below which a turn counts: a tail of two ticks or more is a finished auction. */
const WEAK_EXCESS_TICKS = 2;

interface TimedPeriod {
  readonly high: number;
  readonly low: number;
  readonly letter?: string;
  readonly startTime: number;
  readonly endTime: number;
}

/**
 * The session's high and low that ended without excess: the extreme stands less
 * than two ticks beyond every other period's extreme ("weak"), or no tick at all
 * ("poor"). A session of one period has no other period to judge by and gives
 * none. The bars date the turn: the first bar at the extreme, and its period.
 */
export function findWeakExtremes(
  bars: readonly { readonly time: number; readonly high: number; readonly low: number }[],
  periods: readonly TimedPeriod[],
  high: number,
  low: number,
  tickSize: number,
  mode: WeakExtremeMode = "weak",
): WeakTurn[] {
  if (periods.length < 2 || !(tickSize > 0)) return [];
  const out: WeakTurn[] = [];
  for (const side of ["high", "low"] as const) {
    const extreme = side === "high" ? high : low;
    if (!isNum(extreme)) continue;
    const at = (p: TimedPeriod) =>
      side === "high" ? p.high >= extreme - PRICE_EPSILON : p.low <= extreme + PRICE_EPSILON;
    const maker = periods.findIndex(at);
    if (maker < 0) continue;
    // The other periods' best: the extreme's excess is measured against it.
    let next = side === "high" ? -Infinity : Infinity;
    periods.forEach((p, i) => {
      if (i === maker) return;
      next = side === "high" ? Math.max(next, p.high) : Math.min(next, p.low);
    });
    if (!isNum(next)) continue;
    const excessTicks = Math.max(0, Math.round((side === "high" ? extreme - next : next - extreme) / tickSize));
    if (mode === "poor" ? excessTicks > 0 : excessTicks >= WEAK_EXCESS_TICKS) continue;
    const bar = bars.find((b) =>
      side === "high" ? b.high >= extreme - PRICE_EPSILON : b.low <= extreme + PRICE_EPSILON,
    );
    const time = bar?.time ?? periods[maker].startTime;
    const home = periods.findIndex((p) => time >= p.startTime && time < p.endTime);
    const letterAt = home >= 0 ? home : bar === undefined ? maker : -1;
    out.push({
      side,
      price: extreme,
      letter: letterAt >= 0 ? periodLetter(periods[letterAt], letterAt) : "",
      at: time,
      excessTicks,
    });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Card lines and labels

function withArticle(reason: string): string {
  if (reason.startsWith("yesterday's") || reason.startsWith("today's")) return reason;
  if (reason.startsWith("earlier")) return `an ${reason}`;
  if (reason.startsWith("single-print base")) return `a ${reason}`;
  return `the ${reason}`;
}

/** Hover-card lines of a weak cluster: what the market reversed at. */
export function reversalCardLines(cluster: Pick<RefCluster, "periods" | "reasons">): string[] {
  const reasons = cluster.reasons.filter((r) => r !== "");
  if (reasons.length === 0) return [];
  const distinct = new Set(reasons);
  if (distinct.size === 1) return [`Reversed at ${withArticle(reasons[0])}`];
  if (cluster.periods.length > 6) return ["Mixed references"];
  const lines = ["Reversed at:"];
  cluster.periods.forEach((period, i) => {
    const reason = cluster.reasons[i] ?? "";
    if (reason !== "") lines.push(`${period}: ${reason}`);
  });
  return lines;
}

/** Hover-card lines of a session extreme that a later period came back to. */
export function revisitedExtremeLines(type: RefSide): string[] {
  return [`Session ${sideWord(type)} revisited by a later period.`, "No clean tail."];
}

/** "A", "A & B", "A, B, & C". */
export function joinWithAnd(texts: readonly string[]): string {
  if (texts.length === 0) return "";
  if (texts.length === 1) return texts[0];
  if (texts.length === 2) return `${texts[0]} & ${texts[1]}`;
  return `${texts.slice(0, -1).join(", ")}, & ${texts[texts.length - 1]}`;
}

/** The largest end time of a period list (0 for none). */
export function latestEndTime(periods: readonly { readonly endTime: number }[]): number {
  let latest = 0;
  for (const p of periods) if (p.endTime > latest) latest = p.endTime;
  return latest;
}

/** A reference names its set only when that set is not the latest one. */
export function labelIfNotLatest(label: string | undefined | null, endTime: number, latest: number): string {
  if (endTime >= latest) return "";
  return label ?? "";
}
