// Everything a chart derives from its dataset and its settings: the sessions in
// view and in range, the active session window, one main profile per session, the
// day groups of the multi view (day and span sets), the composite groups of the
// composite view, the focused session, the overnight, prior-day and full-day
// profiles with the prior-period levels, the current price and the key bounds.
//
// Each value is a memo cell over the values it reads (compared by identity), so a
// change of one setting rebuilds only what reads it, and profiles come from the
// analytics' memo: a live append rebuilds the last session's profiles only, and a
// style or theme change builds none. Values that only some views or features read
// are methods, computed on first use.

import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { buildCompositeProfile } from "../../analytics/composite";
import { cachedProfile, type Profile } from "../../analytics/profile";
import type { ProfileConfigInput, VapSource } from "../../analytics/profileConfig";
import {
  clipSessionsAt,
  filterSessionsByRange,
  fullDayWindow,
  lastBarTime,
  resolveSessionWindow,
  type SessionWindow,
} from "../../analytics/sessionWindows";
import { isClosedDaySession, sessionBars, type Session } from "../../analytics/sessions";
import type { Bar } from "../../analytics/types";
import { windowBarsCached } from "../../analytics/windowBars";
import { adaptStyle, type ChartDataset } from "../chartDefaults";
import {
  compositeRangeLabel,
  compositeRangeOf,
  compositeRangesOf,
  loneCompositeLabel,
  type CompositeRange,
} from "../compositeRanges";
import type { ProfileGroup } from "../layout";
import {
  priorDaySetFor,
  priorLevelLines,
  priorLevels,
  priorPeriodRefs,
  setScopedPriorLevels,
  type PriorLevelLine,
  type WeeklyReference,
} from "../priorLevels";
import type { ProfileSet } from "../profileSets";
import { spanComposite } from "../spanComposites";
import { tickMultOf, type DisplayOptions } from "../style";
import { adaptColor, effectiveChartTheme, type ChartTheme } from "../themes";
import { instrumentOf } from "../../market/contracts";
import { createDayGroupsMemo, setProfileConfig, type DayGroupsInput } from "./dayGroups";
import { keepEqual, memoCell } from "./memoCell";
import type { ChartViewPrefs } from "../chartViewPrefs";

/** A replay in progress: the sessions are seen as at `instant` once both are known. */
export interface ReplayView {
  readonly clipStart?: number;
  readonly instant?: number;
}

export interface LivePrice {
  readonly price: number;
  readonly atMs: number;
}

/** A live price older than this gives way to the last bar's close. */
export const livePriceMaxAgeMs = 60_000;

export interface ChartPipelineInput {
  readonly dataset: ChartDataset;
  readonly prefs: ChartViewPrefs;
  /** Present while a replay runs. */
  readonly replay?: ReplayView | null;
  readonly livePrice?: LivePrice | null;
  /** "<set id>|<M/D/YY>" -> the user's choice of a day column's expanded part. */
  readonly expandOverrides?: ReadonlyMap<string, boolean>;
  /** The live volume-at-price source of a tick feed. */
  readonly vap?: VapSource;
  /** The clock: "today" of the load range, the age of the live price. */
  readonly now: () => number;
}

/** A composite range and the keys it covers. */
export interface CoveredRange {
  readonly entry: CompositeRange;
  readonly lo: string | undefined;
  readonly hi: string | undefined;
}

export interface ChartDerived {
  readonly options: DisplayOptions;
  readonly theme: ChartTheme;
  readonly tickMult: number;
  readonly baseConfig: ProfileConfigInput;
  readonly sessionsInView: readonly Session[];
  readonly sessionsInRange: readonly Session[];
  readonly activeWindow: SessionWindow;
  /** One per session in view (indices stay aligned, empty profiles included). */
  readonly mainProfiles: readonly Profile[];
  readonly newestIndex: number;
  readonly focusIndex: number;
  readonly dayFocusProfile: Profile | undefined;
  /** The newest composite in the composite view, else the day focus profile. */
  readonly focusProfile: Profile | undefined;
  /** The key of the newest session with a non-empty profile. */
  readonly newestDay: string | undefined;
  readonly dayGroups: readonly ProfileGroup[];
  readonly compositeRanges: readonly CoveredRange[];
  /** What the canvas draws, and the camera key it is remembered under. */
  readonly groups: readonly ProfileGroup[];
  readonly camKey: "multi" | "composite";
  readonly currentPrice: number | undefined;
  /** Keys of the first and last dataset session: the limits of the date inputs. */
  readonly keyBounds: { readonly min: string; readonly max: string };
  /** The composite of every main profile (the automatic price range's `showComposite`). */
  allComposite(): Profile | undefined;
  compositeGroups(): readonly ProfileGroup[];
  newestComposite(): Profile | undefined;
  overnightProfiles(): readonly (Profile | undefined)[];
  focusOvernight(): Profile | undefined;
  priorDayProfiles(): readonly Profile[];
  fullDayProfiles(): readonly Profile[];
  priorLevelLines(): readonly PriorLevelLine[];
  weeklyRefs(): readonly WeeklyReference[];
}

const zone = exchangeTimeZone;
const noOverrides: ReadonlyMap<string, boolean> = new Map();
const noLines: readonly PriorLevelLine[] = Object.freeze([]);

/** A session's key, or undefined when it has no bars. */
function keyOf(s: Session | undefined): string | undefined {
  return s !== undefined && s.bars.length > 0 ? s.key : undefined;
}

const sameWindow = (a: SessionWindow, b: SessionWindow) =>
  a.setId === b.setId && a.start === b.start && a.end === b.end && a.period === b.period && a.ticks === b.ticks;

/** The profile settings of the active window's period and ticks, with the chart's value area. */
function windowConfig(
  base: ProfileConfigInput,
  w: SessionWindow,
  vaPercent: number,
  metric: string,
): ProfileConfigInput {
  return {
    ...base,
    periodMinutes: w.period,
    ticksPerLevel: w.ticks,
    valueAreaPercent: vaPercent / 100,
    valueAreaMetric: metric,
    valueAreaExpansion: "pair",
  };
}

/** A session's overnight bars: its own when it carries them, else its bars outside the window. */
export function overnightBarsOf(s: Session, w: Pick<SessionWindow, "start" | "end">): readonly Bar[] {
  return s.overnight !== undefined && s.overnight.length > 0
    ? s.overnight
    : windowBarsCached(s.bars, w.end, w.start, zone);
}

/**
 * The selection after the newest day changed: one that pointed at the former
 * newest index follows the newest again (999); any other stays.
 */
export function keptSelIndex(
  selIndex: number,
  before: { readonly day: string | undefined; readonly index: number } | null,
  now: { readonly day: string | undefined },
): number {
  if (before === null || before.day === now.day) return selIndex;
  return selIndex === before.index ? 999 : selIndex;
}

/** One pipeline per chart: its cells remember the chart's last inputs. */
export function createChartPipeline(): (input: ChartPipelineInput) => ChartDerived {
  const options = memoCell((display: DisplayOptions, mode: string): DisplayOptions =>
    typeof display.currentPriceLineColor === "string"
      ? { ...display, currentPriceLineColor: adaptColor(display.currentPriceLineColor, mode) }
      : display,
  );
  const theme = memoCell(effectiveChartTheme);
  const baseConfig = memoCell((instrument: string, vap: VapSource | undefined): ProfileConfigInput => {
    const { tickSize, pricePrecision } = instrumentOf(instrument);
    return vap === undefined ? { tickSize, pricePrecision } : { tickSize, pricePrecision, vap };
  });
  const inView = memoCell(
    (sessions: readonly Session[], replayOn: boolean, clipStart: number | undefined, instant: number | undefined) =>
      replayOn && clipStart !== undefined && instant !== undefined
        ? clipSessionsAt(sessions, clipStart, instant)
        : sessions,
  );
  const inRange = memoCell((sessions: readonly Session[], range: ChartViewPrefs["loadRange"], now: () => number) =>
    filterSessionsByRange(sessions, range, now()),
  );
  const daySets = memoCell((sets: readonly ProfileSet[]) => sets.filter((s) => s.enabled && s.span === undefined));
  const keptWindow = keepEqual(sameWindow);
  const mainProfiles = memoCell(
    (
      sessions: readonly Session[],
      vaPercent: number,
      metric: string,
      w: SessionWindow,
      ibPeriods: number,
      base: ProfileConfigInput,
      afterCloseOn: boolean,
    ): readonly Profile[] => {
      const config: ProfileConfigInput = {
        ...windowConfig(base, w, vaPercent, metric),
        sessionStartMinuteUtc: w.start,
        sessionEndMinuteUtc: w.end,
        sessionZone: zone,
        initialBalancePeriods: ibPeriods,
      };
      return sessions.map((s, i) =>
        cachedProfile(sessionBars(sessions, i, w.start, w.end, zone, !afterCloseOn), config, s.label),
      );
    },
  );
  const allComposite = memoCell((profiles: readonly Profile[], vaPercent: number, metric: string) =>
    profiles.length === 0
      ? undefined
      : buildCompositeProfile(profiles, { valueAreaPercent: vaPercent / 100, valueAreaMetric: metric }),
  );
  const dayGroups = createDayGroupsMemo();
  const covered = memoCell(
    (
      view: readonly Session[],
      dataset: readonly Session[],
      mode: ChartViewPrefs["compositeRangeMode"],
      start: string,
      end: string,
      extras: readonly CompositeRange[],
    ): readonly CoveredRange[] => {
      const firstKey = view.length > 0 ? keyOf(view[0]) : keyOf(dataset[0]);
      let lastKey: string | undefined;
      for (let i = view.length - 1; i >= 0 && lastKey === undefined; i--) {
        if (!isClosedDaySession(view[i])) lastKey = keyOf(view[i]);
      }
      if (view.length === 0) lastKey = keyOf(dataset[dataset.length - 1]);
      const ranges = compositeRangesOf({
        compositeRangeMode: mode,
        compositeStartDate: start,
        compositeEndDate: end,
        compositeExtras: extras,
      });
      return ranges.map((entry) => ({ entry, ...compositeRangeOf(entry, firstKey, lastKey) }));
    },
  );
  const compositeGroups = memoCell(
    (
      view: readonly Session[],
      ranges: readonly CoveredRange[],
      config: ProfileConfigInput,
      window: { start: number; end: number },
      style: ChartViewPrefs["compositeStyle"],
      poc: string,
      mode: string,
    ): readonly ProfileGroup[] => {
      const groups: { lo: string; group: ProfileGroup }[] = [];
      for (const r of ranges) {
        const members: Profile[] = [];
        view.forEach((s, i) => {
          if ((r.lo !== undefined && s.key < r.lo) || (r.hi !== undefined && s.key > r.hi)) return;
          const p = cachedProfile(sessionBars(view, i, window.start, window.end, zone, false), config);
          if (p.levels.length > 0) members.push(p);
        });
        if (members.length === 0) continue;
        const profile = spanComposite(`composite|${r.lo ?? ""}|${r.hi ?? ""}`, members, {
          valueAreaPercent: config.valueAreaPercent ?? 0.7,
          metric: config.valueAreaMetric === "volume" ? "volume" : "tpo",
          label: "Composite",
        });
        const lo = r.lo ?? "";
        const label =
          ranges.length > 1 ? compositeRangeLabel(lo, r.hi ?? lo, members.length) : loneCompositeLabel(members.length);
        groups.push({
          lo,
          group: { label, composite: true, cols: [{ profile, color: poc, style: adaptStyle(style, mode) }] },
        });
      }
      // A stable sort: equal first days keep the order of the ranges.
      return groups.sort((a, b) => (a.lo < b.lo ? -1 : a.lo > b.lo ? 1 : 0)).map((g) => g.group);
    },
  );
  const compositeConfig = memoCell(
    (
      base: ProfileConfigInput,
      period: number,
      tick: number,
      tickMult: number,
      vaPercent: number,
      metric: string,
      style: ChartViewPrefs["compositeStyle"],
      ibPeriods: number,
      allDay: boolean,
      winStart: number,
      winEnd: number,
    ) => {
      const window = allDay ? { start: 0, end: 1440 } : { start: winStart, end: winEnd };
      const config: ProfileConfigInput = {
        ...base,
        periodMinutes: period,
        ticksPerLevel: Math.max(1, tick) * tickMult,
        valueAreaPercent: vaPercent / 100,
        valueAreaMetric: style.valueAreaMetric ?? metric,
        valueAreaExpansion: "pair",
        initialBalancePeriods: ibPeriods,
        sessionStartMinuteUtc: window.start,
        sessionEndMinuteUtc: window.end,
        sessionZone: zone,
      };
      return { config, window };
    },
  );
  const overnight = memoCell(
    (sessions: readonly Session[], vaPercent: number, metric: string, w: SessionWindow, base: ProfileConfigInput) => {
      const config = windowConfig(base, w, vaPercent, metric);
      return sessions.map((s) => {
        const bars = overnightBarsOf(s, w);
        return bars.length === 0 ? undefined : cachedProfile(bars, config, "overnight");
      });
    },
  );
  const priorInputs = memoCell(
    (
      set: ProfileSet | null,
      view: readonly Session[],
      groupsInput: DayGroupsInput,
      w: SessionWindow,
      main: readonly Profile[],
    ): { day: readonly Profile[]; full: readonly Profile[] } => {
      const skip = !groupsInput.afterCloseOn;
      const dayConfig: ProfileConfigInput =
        set !== null
          ? setProfileConfig(set, groupsInput)
          : {
              ...windowConfig(groupsInput.baseConfig, w, groupsInput.vaPercent, groupsInput.metric),
              initialBalancePeriods: groupsInput.ibPeriods,
              sessionZone: zone,
            };
      const day =
        set === null
          ? main
          : view.map((_, k) =>
              cachedProfile(sessionBars(view, k, set.sessionStart, set.sessionEnd, zone, skip), dayConfig, set.name),
            );
      const fullConfig: ProfileConfigInput = {
        ...dayConfig,
        sessionStartMinuteUtc: fullDayWindow.start,
        sessionEndMinuteUtc: fullDayWindow.end,
      };
      const full = view.map((_, k) =>
        cachedProfile(
          sessionBars(view, k, fullDayWindow.start, fullDayWindow.end, zone, skip),
          fullConfig,
          fullDayWindow.name,
        ),
      );
      return { day, full };
    },
  );
  // The prior-day inputs are redone on every new settings record; while their
  // profiles are the same ones, the lists are kept, and so is all read from them.
  const sameProfiles = (a: readonly Profile[], b: readonly Profile[]) =>
    a.length === b.length && a.every((p, i) => p === b[i]);
  const priorKept = keepEqual(
    (a: { day: readonly Profile[]; full: readonly Profile[] }, b: typeof a) =>
      sameProfiles(a.day, b.day) && sameProfiles(a.full, b.full),
  );
  const levels = memoCell((day: readonly Profile[], full: readonly Profile[]) => priorLevels(day, full));
  const scopedLevels = memoCell(
    (groups: readonly ProfileGroup[], sets: readonly ProfileSet[], setId: string | null, kinds: readonly string[]) => {
      const set = setId === null ? undefined : sets.find((s) => s.id === setId);
      if (set === undefined) return [];
      const drawn = groups.flatMap((g) => g.cols.filter((c) => c.setId === set.id).map((c) => c.profile));
      return setScopedPriorLevels(set, drawn, kinds);
    },
  );
  const lines = memoCell(
    (
      all: ReturnType<typeof priorLevels>,
      scoped: ReturnType<typeof priorLevels>,
      priorLevelSet: readonly string[],
      priorCrossed: ChartViewPrefs["priorCrossed"],
      priorLineWidth: number,
      refLineColors: Readonly<Record<string, string>>,
    ) =>
      priorLevelLines(all, scoped, { priorLevelsOn: true, priorLevelSet, priorCrossed, priorLineWidth, refLineColors }),
  );
  const weekly = memoCell((full: readonly Profile[]) => priorPeriodRefs(full));
  const currentPrice = memoCell(
    (sessions: readonly Session[], live: LivePrice | null | undefined, now: () => number) => {
      if (live && Number.isFinite(live.price) && now() - live.atMs < livePriceMaxAgeMs) return live.price;
      for (let i = sessions.length - 1; i >= 0; i--) {
        const bars = sessions[i].bars;
        if (bars.length > 0) return bars[bars.length - 1].close;
      }
      return undefined;
    },
  );
  const keyBounds = memoCell((sessions: readonly Session[]) => ({
    min: keyOf(sessions[0]) ?? "",
    max: keyOf(sessions[sessions.length - 1]) ?? "",
  }));

  return (input) => {
    const { dataset, prefs } = input;
    const replayOn = input.replay !== undefined && input.replay !== null;
    const opts = options(prefs.display, prefs.chartMode);
    const th = theme(prefs.themeName, prefs.styleOverrides, prefs.chartMode);
    const tickMult = tickMultOf(opts);
    const base = baseConfig(dataset.instrument, input.vap);
    const view = inView(dataset.sessions, replayOn, input.replay?.clipStart, input.replay?.instant);
    const range = inRange(view, prefs.loadRange, input.now);

    // The instant the active window is chosen at: a replay that has not started
    // decides at the end of the data (closed), otherwise at the newest real bar.
    const closed = replayOn && input.replay?.instant === undefined;
    const instant = closed ? lastBarTime(dataset.sessions) : lastBarTime(view, isClosedDaySession);
    const active = keptWindow(
      resolveSessionWindow({
        single: {
          start: prefs.sessionStart,
          end: prefs.sessionEnd,
          period: prefs.periodMinutes,
          ticks: prefs.ticksPerLevel,
        },
        mode: closed ? "closed" : "live",
        sets: daySets(prefs.profileSets),
        nowMs: instant,
        zone,
        tickMult,
      }),
    );
    const main = mainProfiles(view, prefs.vaPercent, prefs.metric, active, prefs.ibPeriods, base, prefs.afterCloseOn);

    let newestIndex = main.length - 1;
    while (newestIndex > 0 && main[newestIndex].levels.length === 0) newestIndex--;
    if (newestIndex >= 0 && main[newestIndex].levels.length === 0) newestIndex = main.length - 1;
    const follow = (prefs.view === "multi" && !replayOn) || prefs.selIndex >= main.length;
    const focusIndex = follow ? newestIndex : Math.min(prefs.selIndex, main.length - 1);
    const dayFocusProfile = main[focusIndex];

    const groupsInput: DayGroupsInput = {
      sessions: range,
      sets: prefs.profileSets,
      vaPercent: prefs.vaPercent,
      metric: prefs.metric,
      ibPeriods: prefs.ibPeriods,
      chartMode: prefs.chartMode,
      tickMult,
      expandOverrides: input.expandOverrides ?? noOverrides,
      baseConfig: base,
      afterCloseOn: prefs.afterCloseOn,
    };
    const days = dayGroups(groupsInput);
    const ranges = covered(
      view,
      dataset.sessions,
      prefs.compositeRangeMode,
      prefs.compositeStartDate,
      prefs.compositeEndDate,
      prefs.compositeExtras,
    );
    const composites = () => {
      const c = compositeConfig(
        base,
        prefs.compositePeriod,
        prefs.compositeTick,
        tickMult,
        prefs.vaPercent,
        prefs.metric,
        prefs.compositeStyle,
        prefs.ibPeriods,
        prefs.compositeAllDay,
        prefs.compositeWinStart,
        prefs.compositeWinEnd,
      );
      return compositeGroups(view, ranges, c.config, c.window, prefs.compositeStyle, th.poc, prefs.chartMode);
    };
    const newestComposite = () => {
      const g = composites();
      return g[g.length - 1]?.cols[0]?.profile;
    };
    const isComposite = prefs.view === "composite";
    const prior = () =>
      priorKept(priorInputs(priorDaySetFor(prefs.profileSets, prefs.priorDaySetId), view, groupsInput, active, main));
    const overnightProfiles = () => overnight(dataset.sessions, prefs.vaPercent, prefs.metric, active, base);

    return {
      options: opts,
      theme: th,
      tickMult,
      baseConfig: base,
      sessionsInView: view,
      sessionsInRange: range,
      activeWindow: active,
      mainProfiles: main,
      newestIndex,
      focusIndex,
      dayFocusProfile,
      focusProfile: isComposite ? newestComposite() : dayFocusProfile,
      newestDay: main[newestIndex]?.levels.length ? view[newestIndex]?.key : undefined,
      dayGroups: days,
      compositeRanges: ranges,
      groups: isComposite ? composites() : days,
      camKey: isComposite ? "composite" : "multi",
      currentPrice: currentPrice(dataset.sessions, input.livePrice, input.now),
      keyBounds: keyBounds(dataset.sessions),
      allComposite: () => allComposite(main, prefs.vaPercent, prefs.metric),
      compositeGroups: composites,
      newestComposite,
      overnightProfiles,
      focusOvernight: () => overnightProfiles()[focusIndex],
      priorDayProfiles: () => prior().day,
      fullDayProfiles: () => prior().full,
      priorLevelLines: () =>
        prefs.priorLevelsOn
          ? lines(
              levels(prior().day, prior().full),
              scopedLevels(days, prefs.profileSets, prefs.priorSetId, prefs.priorSetKinds),
              prefs.priorLevelSet,
              prefs.priorCrossed,
              prefs.priorLineWidth,
              prefs.refLineColors,
            )
          : noLines,
      weeklyRefs: () => weekly(prior().full),
    };
  };
}
