// The day groups of the multi-day chart: per session in range, one column per
// enabled set whose date groups show that day: a day set's profile of the
// session's bars inside the set's window, or, on the last session of its week,
// month or year, a span set's volume-only composite of that period. Pure: the
// profiles come from the analytics' memo and the span composites from theirs, so
// an unchanged session with unchanged settings reuses what was built.

import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { cachedProfile, rowOutlineOf, WeakMemo } from "../../analytics/profile";
import type { ProfileConfigInput } from "../../analytics/profileConfig";
import { showExpanded } from "../../analytics/profileSetRules";
import { sessionBars, type Session } from "../../analytics/sessions";
import { adaptStyle, shortUsDate } from "../chartDefaults";
import type { ProfileGroup, ProfileGroupColumn } from "../layout";
import { dateGroupOf, showsDateGroup, type ProfileSet } from "../profileSets";
import { groupSessionsBySpan, lastPeriodEnd, spanComposite, volumeOnlyStyle } from "../spanComposites";
import type { ProfileStyle } from "../style";
import { adaptColor, type ColorMode } from "../themes";

export interface DayGroupsInput {
  /** The sessions in range, oldest first. */
  readonly sessions: readonly Session[];
  readonly sets: readonly ProfileSet[];
  /** Value-area coverage in percent (70). */
  readonly vaPercent: number;
  readonly metric: "tpo" | "volume";
  readonly ibPeriods: number;
  readonly chartMode: ColorMode;
  /** The display's tick multiplier, rounded, at least 1. */
  readonly tickMult: number;
  /** "<set id>|<date>" -> shown or not, the user's per-day choice of the expanded part. */
  readonly expandOverrides: ReadonlyMap<string, boolean>;
  /** Tick size and price precision of the instrument (and the live volume-at-price source). */
  readonly baseConfig: ProfileConfigInput;
  readonly afterCloseOn: boolean;
}

const withExpanded = new WeakMemo<ProfileStyle, ProfileStyle>();

/** The style with `showExpanded` set as the day says, one object per style and value. */
function styleShowing(style: ProfileStyle, expanded: boolean): ProfileStyle {
  if ((style.showExpanded === true) === expanded) return style;
  return withExpanded.get(style, expanded ? "1" : "0", () => ({ ...style, showExpanded: expanded }));
}

/** The profile settings of a day set. */
export function setProfileConfig(set: ProfileSet, input: DayGroupsInput): ProfileConfigInput {
  return {
    ...input.baseConfig,
    periodMinutes: set.periodMinutes,
    ticksPerLevel: Math.max(1, set.ticksPerLevel) * input.tickMult,
    valueAreaPercent: input.vaPercent / 100,
    valueAreaMetric: set.style.valueAreaMetric ?? input.metric,
    valueAreaExpansion: "pair",
    initialBalancePeriods: input.ibPeriods,
    sessionStartMinuteUtc: set.sessionStart,
    sessionEndMinuteUtc: set.sessionEnd,
    sessionZone: exchangeTimeZone,
  };
}

/** A set's profile of one session: the bars inside the set's window. */
function setProfile(input: DayGroupsInput, set: ProfileSet, config: ProfileConfigInput, k: number) {
  const bars = sessionBars(input.sessions, k, set.sessionStart, set.sessionEnd, exchangeTimeZone, !input.afterCloseOn);
  return { bars, profile: cachedProfile(bars, config, set.name) };
}

/**
 * A span set's columns, by the index of the session each stands on (its period's
 * last); periods ending before `from` are left out (their sessions are reused).
 */
function spanColumns(
  input: DayGroupsInput,
  set: ProfileSet,
  config: ProfileConfigInput,
  from: number,
): Map<number, ProfileGroupColumn> {
  const out = new Map<number, ProfileGroupColumn>();
  const groups = groupSessionsBySpan(
    input.sessions.map((s) => s.key),
    set.span ?? "day",
  );
  for (const g of groups) {
    if (g.last < from) continue;
    const members = g.indices.map((k) => setProfile(input, set, config, k).profile).filter((p) => p.levels.length > 0);
    if (members.length === 0) continue;
    const profile = spanComposite(`${set.id}|${g.key}`, members, {
      valueAreaPercent: input.vaPercent / 100,
      metric: set.style.valueAreaMetric ?? input.metric,
      label: set.name,
    });
    out.set(g.last, {
      profile,
      color: adaptColor(set.color, input.chartMode),
      style: volumeOnlyStyle(adaptStyle(set.style, input.chartMode)),
      setId: set.id,
      span: set.span,
      endTime: lastPeriodEnd(members),
    });
  }
  return out;
}

/** The day groups of the multi view from the enabled sets, in list order within each day. */
export function buildDayGroups(input: DayGroupsInput): ProfileGroup[] {
  return groupsOf(daySlots(input, 0, []));
}

/** The groups of the sessions that have one. */
function groupsOf(slots: readonly (ProfileGroup | null)[]): ProfileGroup[] {
  return slots.filter((g): g is ProfileGroup => g !== null);
}

/**
 * One slot per session: its group, or null when it has no column. Slots before
 * `from` are taken from `kept` as they are.
 */
function daySlots(
  input: DayGroupsInput,
  from: number,
  kept: readonly (ProfileGroup | null)[],
): (ProfileGroup | null)[] {
  const { sessions, chartMode } = input;
  const n = sessions.length;
  const sets = input.sets.filter((s) => s.enabled);
  if (sets.length === 0) return new Array<ProfileGroup | null>(n).fill(null);
  const configs = sets.map((set) => setProfileConfig(set, input));
  const spans = sets.map((set, i) => (set.span === undefined ? null : spanColumns(input, set, configs[i], from)));
  const styles = sets.map((set) => adaptStyle(set.style, chartMode));
  const colors = sets.map((set) => adaptColor(set.color, chartMode));
  const groups: (ProfileGroup | null)[] = kept.slice(0, from);
  for (let k = from; k < n; k++) {
    const session = sessions[k];
    const age = n - 1 - k;
    const group = dateGroupOf(age);
    const date = shortUsDate(session.key);
    const cols: ProfileGroupColumn[] = [];
    sets.forEach((set, i) => {
      if (!showsDateGroup(set.display, group)) return;
      const span = spans[i];
      if (span !== null) {
        const col = span.get(k);
        if (col !== undefined) cols.push(col);
        return;
      }
      const { bars, profile } = setProfile(input, set, configs[i], k);
      if (rowOutlineOf(profile).rows === 0) return;
      const style = styles[i];
      const expanded = showExpanded({
        setShowExpanded: style.showExpanded,
        recentN: style.expandRecentDays,
        daysAgo: age,
        override: input.expandOverrides.get(`${set.id}|${date}`),
      });
      cols.push({
        profile,
        color: colors[i],
        style: styleShowing(style, expanded),
        setId: set.id,
        bars,
      });
    });
    groups.push(cols.length > 0 ? { label: session.label, date, composite: false, bars: session.bars, cols } : null);
  }
  return groups;
}

/**
 * `buildDayGroups` that answers the previous list while every input is the same
 * value as last time, so that the canvas's layout (memoised by the list) is kept.
 */
export function createDayGroupsMemo(): (input: DayGroupsInput) => ProfileGroup[] {
  let last: DayGroupsInput | null = null;
  let slots: (ProfileGroup | null)[] = [];
  let result: ProfileGroup[] = [];
  return (input) => {
    if (last !== null && sameInput(last, input, "sessions")) {
      if (last.sessions === input.sessions) return result;
      slots = daySlots(input, reusableSlots(last.sessions, input.sessions), slots);
    } else {
      slots = daySlots(input, 0, []);
    }
    const next = groupsOf(slots);
    // New inputs can still give the same columns (a preference that no day set
    // reads): keep the old list then, so the layout is not redone.
    if (!sameGroups(result, next)) result = next;
    last = input;
    return result;
  };
}

/**
 * How many leading sessions keep their groups when only the session list changed:
 * a session's columns read its own bars and its two neighbours' (windows that
 * start the evening before or run past 16:00), and its date group its age, so
 * the sessions before the one ahead of the first changed session, and only while
 * the count is the same (a live append to the newest session).
 */
function reusableSlots(before: readonly Session[], after: readonly Session[]): number {
  if (before.length !== after.length) return 0;
  let d = 0;
  while (d < after.length && before[d] === after[d]) d++;
  return Math.max(0, d - 1);
}

function sameInput(a: DayGroupsInput, b: DayGroupsInput, except?: keyof DayGroupsInput): boolean {
  for (const k of Object.keys(b) as (keyof DayGroupsInput)[]) if (k !== except && !Object.is(a[k], b[k])) return false;
  return true;
}

function sameGroups(a: readonly ProfileGroup[], b: readonly ProfileGroup[]): boolean {
  if (a.length !== b.length) return false;
  for (let g = 0; g < a.length; g++) {
    const x = a[g];
    const y = b[g];
    if (x.label !== y.label || x.date !== y.date || x.cols.length !== y.cols.length) return false;
    for (let c = 0; c < x.cols.length; c++) {
      const p = x.cols[c];
      const q = y.cols[c];
      if (p.profile !== q.profile || p.style !== q.style || p.color !== q.color || p.setId !== q.setId) return false;
    }
  }
  return true;
}
