// Each reference family's tracker input, made from the day bases with the
// family's own generating sets (and, for weak references, sources). A day's input
// is kept per day base and settings, so a live batch makes one new day per
// family, and the weak tracker resumes from the last unchanged day.

import { findLvnZones, type LvnRefDay, type SinglePrintRefDay } from "../../analytics/carriedRefs";
import { WeakMemo } from "../../analytics/profile";
import type { SetSessionDay } from "../../analytics/setGaps";
import {
  extremeFoldRefs,
  extremeFoldStart,
  foldExtremeDay,
  foldWeakDay,
  keepPoor,
  keepSessionHiLo,
  weakFoldRefs,
  weakFoldStart,
  type RefDay,
  type Reference,
  type RepairScope,
} from "../../analytics/weakRefs";
import type { BaseDay, SetDayBase } from "./dayBases";

/** A generating-set list as a text key and a lookup. */
function genOf(ids: readonly string[]): { key: string; has: (id: string) => boolean } {
  const set = new Set(ids);
  return { key: ids.join("\u0000"), has: (id) => set.has(id) };
}

const refDays = new WeakMemo<BaseDay, RefDay>();

/**
 * The weak references' days: the bases with `generates` from `weakGenSets` and
 * `sources` from `weakSourceSets` (a set without an entry reads every set).
 */
export function weakInputs(
  days: readonly BaseDay[],
  genSets: readonly string[],
  sourceSets: Readonly<Record<string, unknown>>,
): RefDay[] {
  const gen = genOf(genSets);
  const sources = new Map<string, readonly string[]>();
  for (const [id, v] of Object.entries(sourceSets))
    if (Array.isArray(v))
      sources.set(
        id,
        v.filter((x): x is string => typeof x === "string"),
      );
  const key = `w\u0001${gen.key}\u0001${JSON.stringify([...sources])}`;
  return days.map((d) =>
    refDays.get(d, key, () => ({
      date: d.date,
      sets: d.sets.map((b) => {
        const own = sources.get(b.setId);
        const s: SetDayBase = { ...b, generates: gen.has(b.setId) };
        return own === undefined ? s : { ...s, sources: own };
      }),
    })),
  );
}

/** The poor references' days: the bases with `generates` from `poorGenSets` and no turns. */
export function poorInputs(days: readonly BaseDay[], genSets: readonly string[]): RefDay[] {
  const gen = genOf(genSets);
  return days.map((d) =>
    refDays.get(d, `p\u0001${gen.key}`, () => ({
      date: d.date,
      sets: d.sets.map((b) => ({ ...b, generates: gen.has(b.setId), turns: [] })),
    })),
  );
}

/** Session extremes' days; `markPoor` where the set's poor references are not tracked on their own. */
export function sessionHiLoInputs(
  days: readonly BaseDay[],
  genSets: readonly string[],
  poorTracked: readonly string[] | null,
): RefDay[] {
  const gen = genOf(genSets);
  const poor = genOf(poorTracked ?? []);
  const key = `h\u0001${gen.key}\u0001${poorTracked === null ? "-" : poor.key}`;
  return days.map((d) =>
    refDays.get(d, key, () => ({
      date: d.date,
      sets: d.sets.map((b) => ({ ...b, generates: gen.has(b.setId), turns: [], markPoor: !poor.has(b.setId) })),
    })),
  );
}

const spDays = new WeakMemo<BaseDay, SinglePrintRefDay>();

export function singlePrintInputs(days: readonly BaseDay[], genSets: readonly string[]): SinglePrintRefDay[] {
  const gen = genOf(genSets);
  return days.map((d) =>
    spDays.get(d, gen.key, () => ({
      date: d.date,
      sets: d.sets.map((b) => ({
        setId: b.setId,
        generates: gen.has(b.setId),
        bases: b.singleRuns,
        high: b.high,
        low: b.low,
      })),
    })),
  );
}

const lvnDays = new WeakMemo<BaseDay, LvnRefDay>();

export function lvnInputs(
  days: readonly BaseDay[],
  genSets: readonly string[],
  thresholds: { readonly interiorMax: number; readonly edgeMax: number },
): LvnRefDay[] {
  const gen = genOf(genSets);
  const key = `${gen.key}\u0001${thresholds.interiorMax}\u0001${thresholds.edgeMax}`;
  return days.map((d) =>
    lvnDays.get(d, key, () => ({
      date: d.date,
      sets: d.sets.map((b) => ({
        setId: b.setId,
        generates: gen.has(b.setId),
        nodes: findLvnZones(b.profile.levels, thresholds),
        high: b.high,
        low: b.low,
      })),
    })),
  );
}

const gapDays = new WeakMemo<BaseDay, SetSessionDay>();

export function gapInputs(days: readonly BaseDay[], genSets: readonly string[]): SetSessionDay[] {
  const gen = genOf(genSets);
  return days.map((d) =>
    gapDays.get(d, gen.key, () => ({
      date: d.date,
      sets: d.sets.map((b) => ({
        setId: b.setId,
        date: d.date,
        open: b.open,
        high: b.high,
        low: b.low,
        close: b.close,
        endTime: b.endTime,
        generates: gen.has(b.setId),
      })),
    })),
  );
}

/**
 * A day-by-day tracker that keeps its fold state after every day: a call whose
 * first k days are the same objects as last time resumes from the state after
 * them, so a live batch, which makes a new newest day only, folds one day.
 */
function resumableTracker<S>(
  start: (scope: RepairScope) => S,
  fold: (state: S, day: RefDay) => S,
  result: (state: S, days: readonly RefDay[]) => Reference[],
): (days: readonly RefDay[], scope: RepairScope) => Reference[] {
  let scopeKey = "";
  let seen: readonly RefDay[] = [];
  let states: S[] = [];
  return (days, scope) => {
    const key = `${scope.mode}\u0000${(scope.setIds ?? []).join("\u0000")}`;
    if (key !== scopeKey) {
      scopeKey = key;
      seen = [];
      states = [];
    }
    let same = 0;
    while (same < days.length && same < seen.length && days[same] === seen[same]) same++;
    const next = states.slice(0, same);
    let state = same === 0 ? start(scope) : next[same - 1];
    for (let i = same; i < days.length; i++) {
      state = fold(state, days[i]);
      next.push(state);
    }
    seen = days;
    states = next;
    return result(state, days);
  };
}

/** `trackWeakRefs`, resumed from the days that did not change. */
export function createWeakTracker(): (days: readonly RefDay[], scope: RepairScope) => Reference[] {
  return resumableTracker(weakFoldStart, foldWeakDay, weakFoldRefs);
}

/** `trackPoorRefs` ("poor") or `trackSessionHiLoRefs` ("sessionhilo"), resumed from the days that did not change. */
export function createExtremeTracker(
  which: "poor" | "sessionhilo",
): (days: readonly RefDay[], scope: RepairScope) => Reference[] {
  const keep = which === "poor" ? keepPoor : keepSessionHiLo;
  return resumableTracker(extremeFoldStart, (state, day) => foldExtremeDay(state, day, keep), extremeFoldRefs);
}
