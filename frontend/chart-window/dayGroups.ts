// The day groups of the multi-day chart: per session in range, one column per
// enabled day set whose date groups show that day, each holding the set's profile
// of the session's bars inside the set's window. Pure: the profiles come from the
// analytics' memo, so an unchanged session with unchanged settings reuses the
// profile already built.

import { exchangeTimeZone } from "../analytics/exchangeTime";
import { cachedProfile, WeakMemo } from "../analytics/profile";
import type { ProfileConfigInput } from "../analytics/profileConfig";
import { showExpanded } from "../analytics/profileSetRules";
import { sessionBars, type Session } from "../analytics/sessions";
import { adaptStyle, shortUsDate } from "../chart/chartDefaults";
import type { ProfileGroup, ProfileGroupColumn } from "../chart/layout";
import { dateGroupOf, showsDateGroup, type ProfileSet } from "../chart/profileSets";
import type { ProfileStyle } from "../chart/style";
import { adaptColor, type ColorMode } from "../chart/themes";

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

/**
 * The day groups of the multi view from the enabled day sets. Sets with a span
 * (week, month, year composites) give no day columns here.
 */
export function buildDayGroups(input: DayGroupsInput): ProfileGroup[] {
  const { sessions, sets, chartMode } = input;
  const daySets = sets.filter((s) => s.enabled && s.span === undefined);
  if (daySets.length === 0) return [];
  const skipClosed = !input.afterCloseOn;
  const configs = daySets.map((set) => setProfileConfig(set, input));
  const n = sessions.length;
  const groups: ProfileGroup[] = [];
  for (let k = 0; k < n; k++) {
    const session = sessions[k];
    const age = n - 1 - k;
    const group = dateGroupOf(age);
    const date = shortUsDate(session.key);
    const cols: ProfileGroupColumn[] = [];
    daySets.forEach((set, i) => {
      if (!showsDateGroup(set.display, group)) return;
      const bars = sessionBars(sessions, k, set.sessionStart, set.sessionEnd, exchangeTimeZone, skipClosed);
      const profile = cachedProfile(bars, configs[i], set.name);
      if (profile.levels.length === 0) return;
      const style = adaptStyle(set.style, chartMode);
      const expanded = showExpanded({
        setShowExpanded: style.showExpanded,
        recentN: style.expandRecentDays,
        daysAgo: age,
        override: input.expandOverrides.get(`${set.id}|${date}`),
      });
      cols.push({
        profile,
        color: adaptColor(set.color, chartMode),
        style: styleShowing(style, expanded),
        setId: set.id,
        bars,
      });
    });
    if (cols.length > 0) groups.push({ label: session.label, date, composite: false, bars: session.bars, cols });
  }
  return groups;
}

/**
 * `buildDayGroups` that answers the previous list while every input is the same
 * value as last time, so that the canvas's layout (memoised by the list) is kept.
 */
export function createDayGroupsMemo(): (input: DayGroupsInput) => ProfileGroup[] {
  let last: DayGroupsInput | null = null;
  let result: ProfileGroup[] = [];
  return (input) => {
    if (last !== null && sameInput(last, input)) return result;
    const next = buildDayGroups(input);
    // New inputs can still give the same columns (a preference that no day set
    // reads): keep the old list then, so the layout is not redone.
    if (!sameGroups(result, next)) result = next;
    last = input;
    return result;
  };
}

function sameInput(a: DayGroupsInput, b: DayGroupsInput): boolean {
  for (const k of Object.keys(b) as (keyof DayGroupsInput)[]) if (!Object.is(a[k], b[k])) return false;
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
