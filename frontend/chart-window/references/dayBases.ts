// The per-set day bases the reference trackers read: for every session in range
// and every enabled set, the set's profile of the session reduced to what the
// trackers need (range, open and close, periods, single-print bases, weak turns,
// the earlier sets of the same day and the set's previous day). A base is kept
// per profile object and a day per its sets' bases, so a live batch, which
// rebuilds the newest session's profiles only, makes one new day.

import { findSinglePrintRuns } from "../../analytics/composite";
import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { cachedProfile, WeakMemo, type Profile } from "../../analytics/profile";
import type { ProfileConfigInput } from "../../analytics/profileConfig";
import { sessionBars, type Session } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";
import {
  earlierSetsIndex,
  findWeakExtremes,
  latestEndTime,
  type EarlierSet,
  type RefPeriod,
  type RefSet,
  type TimedSet,
  type WeakTurn,
} from "../../analytics/weakRefs";
import { shortUsDate } from "../../chart/chartDefaults";
import type { ProfileSet } from "../../chart/profileSets";

export interface DayBasesInput {
  /** The sessions in range, oldest first. */
  readonly sessions: readonly Session[];
  /** Every enabled profile set, of every span, in list order. */
  readonly sets: readonly ProfileSet[];
  readonly vaPercent: number;
  readonly metric: "tpo" | "volume";
  readonly ibPeriods: number;
  readonly tickMult: number;
  readonly baseConfig: ProfileConfigInput;
  readonly afterCloseOn: boolean;
}

/** One set's day as every tracker reads it; `generates` is false until a family sets it. */
export interface SetDayBase extends RefSet {
  readonly profile: Profile;
  readonly close: number;
  readonly tickSize: number;
  /** Anchors of the profile's single-print runs, with their letters and directions. */
  readonly singleRuns: ReturnType<typeof findSinglePrintRuns>;
  readonly turns: readonly WeakTurn[];
}

export interface BaseDay {
  /** The day group's date, M/D/YY. */
  readonly date: string;
  readonly sets: readonly SetDayBase[];
}

/** What a base keeps of its profile, before the day's other sets and the previous day are known. */
interface SetCore {
  readonly setId: string;
  readonly profile: Profile;
  readonly base: SetDayBase;
  readonly timed: TimedSet;
}

/** A set's profile settings as the references read it: the chart's value-area metric, not the set style's. */
function referenceConfig(set: ProfileSet, input: DayBasesInput): ProfileConfigInput {
  return {
    ...input.baseConfig,
    periodMinutes: set.periodMinutes,
    ticksPerLevel: Math.max(1, set.ticksPerLevel) * input.tickMult,
    valueAreaPercent: input.vaPercent / 100,
    valueAreaMetric: input.metric,
    valueAreaExpansion: "pair",
    initialBalancePeriods: input.ibPeriods,
    sessionStartMinuteUtc: set.sessionStart,
    sessionEndMinuteUtc: set.sessionEnd,
    sessionZone: exchangeTimeZone,
  };
}

const cores = new WeakMemo<Profile, SetCore>();

function coreOf(setId: string, profile: Profile, bars: readonly Bar[]): SetCore {
  return cores.get(profile, setId, () => {
    const cfg = profile.config;
    const tickSize = cfg.tickSize;
    const periods: RefPeriod[] = profile.periods.map((p) => ({ high: p.high, low: p.low, letter: p.letter }));
    const singleRuns = findSinglePrintRuns(profile.levels, profile.poc);
    const base: SetDayBase = {
      setId,
      generates: false,
      letter: tickSize * Math.max(1, cfg.ticksPerLevel),
      open: profile.open,
      high: profile.rangeHigh,
      low: profile.rangeLow,
      close: profile.close,
      endTime: latestEndTime(profile.periods),
      periods,
      singleBases: singleRuns.map((r) => r.anchor),
      profile,
      tickSize,
      singleRuns,
      turns: findWeakExtremes(bars, profile.periods, profile.rangeHigh, profile.rangeLow, tickSize, "weak"),
    };
    const first = profile.periods[0];
    const timed: TimedSet = {
      setId,
      startTime: first?.startTime ?? 0,
      endTime: base.endTime,
      periods: profile.periods.map((p) => ({ high: p.high, low: p.low, startTime: p.startTime, endTime: p.endTime })),
    };
    return { setId, profile, base, timed };
  });
}

const GAP_EPS = 1e-9;

/** The base with the day's earlier sets and the same set's previous base laid on. */
function withDay(core: SetCore, earlier: readonly EarlierSet[] | undefined, prior: SetCore | undefined): SetDayBase {
  const b = core.base;
  if (earlier === undefined && prior === undefined) return b;
  const out: { -readonly [K in keyof SetDayBase]: SetDayBase[K] } = { ...b };
  if (earlier !== undefined) out.earlierSets = earlier;
  if (prior !== undefined) {
    const p = prior.base;
    out.priorOpen = p.open;
    out.priorHigh = p.high;
    out.priorLow = p.low;
    out.priorClose = p.close;
    if (b.open > p.high + GAP_EPS) out.gapLevel = p.high;
    else if (b.open < p.low - GAP_EPS) out.gapLevel = p.low;
  }
  return out;
}

interface KeptDay {
  /** The sessions before and after this one when its cores were read: a set's bars may reach into them. */
  readonly around: readonly [Session | undefined, Session | undefined];
  readonly cores: readonly SetCore[];
  readonly priors: readonly (SetCore | undefined)[];
  /** Absent for a session where no set has a profile with levels. */
  readonly day: BaseDay | undefined;
}

const sameList = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** Two profile settings with the same fields, each the same value (volume rows by their key, as the profile cache reads them). */
function sameConfig(a: ProfileConfigInput, b: ProfileConfigInput): boolean {
  const ka = Object.keys(a) as (keyof ProfileConfigInput)[];
  return (
    ka.length === Object.keys(b).length &&
    ka.every((k) => k in b && (k === "vap" ? a.vap?.key === b.vap?.key : Object.is(a[k], b[k])))
  );
}

/**
 * One builder per chart: the day bases of its sessions in range, in order; days
 * where no set has a profile with levels are left out. A day whose sets' bases
 * and previous bases are the ones of the last call is the same object again.
 * Under the same sets and settings, a session whose neighbours are the ones of
 * the last call keeps its cores without asking for its bars and profiles again:
 * a set's bars depend only on the session and the two beside it.
 */
export function createDayBases(): (input: DayBasesInput) => readonly BaseDay[] {
  let kept = new Map<Session, KeptDay>();
  let keptSets: readonly ProfileSet[] = [];
  let keptConfigs: readonly ProfileConfigInput[] = [];
  let keptSkip = false;
  return (input) => {
    const { sessions, sets } = input;
    const configs = sets.map((s) => referenceConfig(s, input));
    const skipClosed = !input.afterCloseOn;
    const settled =
      skipClosed === keptSkip && sameList(sets, keptSets) && configs.every((c, i) => sameConfig(c, keptConfigs[i]));
    const latest = new Map<string, SetCore>();
    const next = new Map<Session, KeptDay>();
    const out: BaseDay[] = [];
    sessions.forEach((session, k) => {
      const was = kept.get(session);
      const around = [sessions[k - 1], sessions[k + 1]] as const;
      let dayCores: readonly SetCore[];
      if (settled && was !== undefined && was.around[0] === around[0] && was.around[1] === around[1]) {
        dayCores = was.cores;
      } else {
        const found: SetCore[] = [];
        sets.forEach((set, i) => {
          const bars = sessionBars(sessions, k, set.sessionStart, set.sessionEnd, exchangeTimeZone, skipClosed);
          const profile = cachedProfile(bars, configs[i], set.name);
          if (profile.levels.length > 0) found.push(coreOf(set.id, profile, bars));
        });
        dayCores = found;
      }
      if (dayCores.length === 0) {
        next.set(session, { around, cores: dayCores, priors: [], day: undefined });
        return;
      }
      const priors = dayCores.map((c) => latest.get(c.setId));
      for (const c of dayCores) latest.set(c.setId, c);
      if (was?.day !== undefined && sameList(was.cores, dayCores) && sameList(was.priors, priors)) {
        next.set(session, { ...was, around });
        out.push(was.day);
        return;
      }
      const earlier = earlierSetsIndex(dayCores.map((c) => c.timed));
      const day: BaseDay = {
        date: shortUsDate(session.key),
        sets: dayCores.map((c, i) => withDay(c, earlier.get(c.setId), priors[i])),
      };
      next.set(session, { around, cores: dayCores, priors, day });
      out.push(day);
    });
    kept = next;
    keptSets = sets;
    keptConfigs = configs;
    keptSkip = skipClosed;
    return out;
  };
}
