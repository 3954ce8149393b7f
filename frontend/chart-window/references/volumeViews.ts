// The chart's volume overlays as the canvas takes them: the cumulative volume
// profiles docked at the plot's edges, the VWAP of each day column with its
// bands, the chart's VWAP value (plain or anchored) and the CVD strip. Pure.

import { exchangeTimeZone } from "../../analytics/exchangeTime";
import { WeakMemo, type Profile } from "../../analytics/profile";
import type { ProfileConfigInput } from "../../analytics/profileConfig";
import { compositeView, type CompositeProfile } from "../../analytics/setComposite";
import type { SetCompositeInput } from "../../analytics/setComposite";
import { sessionBars, type Session } from "../../analytics/sessions";
import type { ProfileSetWindow, SessionWindow } from "../../analytics/sessionWindows";
import type { Bar } from "../../analytics/types";
import { periodVwapSteps, vwapBandMultiples, vwapFromPeriod, type VwapSteps } from "../../analytics/vwapSteps";
import type { ChartViewPrefs, CumFamily } from "../../chart/chartViewPrefs";
import type { ProfileGroup } from "../../chart/layout";
import {
  oppositeDock,
  type CumulativeDock,
  type CumulativeProfileView,
  type CvdView,
  type VwapSeries,
  type VwapView,
} from "../../chart/paint/overlays";
import { adaptColor, type ChartTheme } from "../../chart/themes";

// ---------------------------------------------------------------------------
// Cumulative profiles

export interface CumulativeSlot {
  readonly family: CumFamily;
  readonly dock: CumulativeDock;
}

/**
 * Which families show, and where: the multi view's cum (and cum2 only with cum),
 * the composite view's ccum (and ccum2 only with ccum); the second docks on the
 * side the first leaves free.
 */
export function cumulativeSlots(
  prefs: Pick<ChartViewPrefs, "view" | "cumOn" | "cum2On" | "ccumOn" | "ccum2On" | "cumDock" | "ccumDock">,
): [CumulativeSlot | null, CumulativeSlot | null] {
  if (prefs.view === "composite") {
    if (!prefs.ccumOn) return [null, null];
    const second = prefs.ccum2On ? { family: "ccum2" as const, dock: oppositeDock(prefs.ccumDock) } : null;
    return [{ family: "ccum", dock: prefs.ccumDock }, second];
  }
  if (!prefs.cumOn) return [null, null];
  const second = prefs.cum2On ? { family: "cum2" as const, dock: oppositeDock(prefs.cumDock) } : null;
  return [{ family: "cum", dock: prefs.cumDock }, second];
}

/** What a family's set composite reads of its preferences. */
export interface CumulativeFields {
  readonly fromSets: readonly string[];
  readonly days: number;
  readonly range: boolean;
  readonly start: string;
  readonly end: string;
  readonly vaPercent: number;
}

/** What a family's drawn view reads of its preferences besides its composite. */
export interface CumulativeStyle {
  readonly nearColor: string;
  readonly farColor: string;
  readonly widthPct: number;
  readonly opacity: number;
  readonly vaShow: boolean;
  readonly vaColor: string;
  readonly volFilterOn: boolean;
  readonly volThreshold: number;
}

function field<T>(prefs: ChartViewPrefs, family: CumFamily, suffix: string): T {
  return (prefs as unknown as Record<string, T>)[`${family}${suffix}`];
}

export function cumulativeFieldsOf(prefs: ChartViewPrefs, f: CumFamily): CumulativeFields {
  return {
    fromSets: field(prefs, f, "FromSets"),
    days: field(prefs, f, "Days"),
    range: field(prefs, f, "Range"),
    start: field(prefs, f, "Start"),
    end: field(prefs, f, "End"),
    vaPercent: field(prefs, f, "VaPercent"),
  };
}

export function cumulativeStyleOf(prefs: ChartViewPrefs, f: CumFamily): CumulativeStyle {
  return {
    nearColor: field(prefs, f, "NearColor"),
    farColor: field(prefs, f, "FarColor"),
    widthPct: field(prefs, f, "WidthPct"),
    opacity: field(prefs, f, "Opacity"),
    vaShow: field(prefs, f, "VaShow"),
    vaColor: field(prefs, f, "VaColor"),
    volFilterOn: field(prefs, f, "VolFilterOn"),
    volThreshold: field(prefs, f, "VolThreshold"),
  };
}

/** The set composite's input for a family: an empty range date counts as absent, both empty as no range. */
export function cumulativeInput(
  fields: CumulativeFields,
  sessions: readonly Session[],
  sets: readonly ProfileSetWindow[],
  tickMult: number,
  baseCfg: ProfileConfigInput,
  tickSize: number,
): SetCompositeInput {
  const { start, end } = fields;
  const ranged = fields.range && (start !== "" || end !== "");
  return {
    sessions,
    sets,
    fromSetIds: fields.fromSets,
    days: fields.days,
    ...(ranged ? { range: { ...(start !== "" ? { start } : {}), ...(end !== "" ? { end } : {}) } } : {}),
    vaPercent: fields.vaPercent,
    tickMult,
    baseCfg,
    sessionZone: exchangeTimeZone,
    tickSize,
  };
}

/** The drawn form of a family's composite, its colours in the chart's mode. */
export function cumulativeView(
  composite: CompositeProfile | null,
  style: CumulativeStyle,
  dock: CumulativeDock,
  priceStep: number,
  mode: string,
): CumulativeProfileView | undefined {
  const v = compositeView(composite, {
    priceStep,
    dock,
    nearColor: adaptColor(style.nearColor, mode),
    farColor: adaptColor(style.farColor, mode),
    widthPct: style.widthPct,
    opacity: style.opacity,
    vaShow: style.vaShow,
    vaColor: adaptColor(style.vaColor, mode),
    volFilterOn: style.volFilterOn,
    volThreshold: style.volThreshold,
  });
  return v ?? undefined;
}

// ---------------------------------------------------------------------------
// VWAP

/** A newest column's VWAP is live while a feed runs and its last period ended at most this long ago. */
export const vwapLiveMs = 90_000;

const stepsMemo = new WeakMemo<Profile, VwapSteps>();

/** A column's VWAP steps: once per profile object (its bars and periods are the profile's own). */
export function profileVwapSteps(profile: Profile, bars: readonly Bar[] | undefined): VwapSteps | null {
  const periods = profile.periods;
  if (periods.length === 0 || bars === undefined) return null;
  return stepsMemo.get(profile, "steps", () => {
    const from = periods[0].startTime;
    const to = periods[periods.length - 1].endTime;
    const inside = bars.filter((b) => b.time >= from && b.time < to);
    return periodVwapSteps(inside, periods, profile.config);
  });
}

function lastEnd(p: Profile): number {
  const periods = p.periods;
  return periods.length === 0 ? 0 : periods[periods.length - 1].endTime;
}

/** The newest group's columns whose VWAP is marked live at `nowMs`. */
export function liveVwapProfiles(
  groups: readonly ProfileGroup[],
  feedLive: boolean,
  nowMs: number,
): ReadonlySet<Profile> {
  const live = new Set<Profile>();
  if (!feedLive || groups.length === 0) return live;
  for (const c of groups[groups.length - 1].cols) if (nowMs - lastEnd(c.profile) <= vwapLiveMs) live.add(c.profile);
  return live;
}

/** The band list: the first min(3, count) multiples, each its colour or the theme's VWAP colour. */
export function vwapBands(
  count: number,
  colors: readonly string[],
  themeVwap: string,
  mode: string,
): { mult: number; color: string }[] {
  const n = Math.max(0, Math.min(3, Math.floor(count) || 0));
  return vwapBandMultiples.slice(0, n).map((mult, i) => {
    const c = colors[i];
    return { mult, color: typeof c === "string" && c !== "" ? adaptColor(c, mode) : themeVwap };
  });
}

export interface VwapViewPrefs {
  readonly vwapSets: readonly string[];
  readonly vwapWidth: number;
  readonly vwapBandWidth: number;
  readonly vwapBandCount: number;
  readonly vwapBandColors: readonly string[];
  readonly chartMode: string;
}

/**
 * The VWAP of every day column of the multi view that qualifies (not a span
 * column, of a set in `vwapSets` unless it is empty, with periods and bars); none
 * when no column does.
 */
export function vwapViewOf(
  groups: readonly ProfileGroup[],
  prefs: VwapViewPrefs,
  theme: Pick<ChartTheme, "vwap">,
  live: ReadonlySet<Profile>,
): VwapView | undefined {
  const byProfile = new Map<Profile, VwapSeries>();
  for (const g of groups) {
    for (const c of g.cols) {
      if (c.span !== undefined) continue;
      if (prefs.vwapSets.length > 0 && (c.setId === undefined || !prefs.vwapSets.includes(c.setId))) continue;
      const steps = profileVwapSteps(c.profile, c.bars ?? g.bars);
      if (steps === null || (steps.steps.length === 0 && steps.current === null)) continue;
      byProfile.set(c.profile, {
        steps: steps.steps,
        ...(steps.current !== null ? { current: steps.current } : {}),
        ...(steps.sd !== null ? { sd: steps.sd } : {}),
        live: live.has(c.profile),
      });
    }
  }
  if (byProfile.size === 0) return undefined;
  return {
    byProfile,
    color: theme.vwap,
    width: prefs.vwapWidth,
    bandWidth: prefs.vwapBandWidth,
    bands: vwapBands(prefs.vwapBandCount, prefs.vwapBandColors, theme.vwap, prefs.chartMode),
  };
}

/** The anchored-VWAP switch and its period (window state, not stored). */
export interface VwapAnchor {
  readonly on: boolean;
  readonly period: number;
}

export interface VwapValueInput {
  readonly focus: Profile | undefined;
  readonly composite: boolean;
  readonly anchor: VwapAnchor;
  readonly sessions: readonly Session[];
  readonly focusIndex: number;
  readonly window: SessionWindow;
  readonly afterCloseOn: boolean;
}

/**
 * The chart's VWAP: none without a finite VWAP of the focus profile; anchored at
 * the chosen period outside the composite view (the plain VWAP when that gives none).
 */
export function chartVwapValue(input: VwapValueInput): { price: number; anchoredPeriod: number | null } | null {
  const focus = input.focus;
  if (focus === undefined || !Number.isFinite(focus.vwap)) return null;
  if (!input.anchor.on || input.composite) return { price: focus.vwap, anchoredPeriod: null };
  const w = input.window;
  const bars = sessionBars(input.sessions, input.focusIndex, w.start, w.end, exchangeTimeZone, !input.afterCloseOn);
  const anchored = vwapFromPeriod(bars, focus.periods, input.anchor.period, focus.config);
  return anchored === null
    ? { price: focus.vwap, anchoredPeriod: null }
    : { price: anchored, anchoredPeriod: Math.max(1, Math.floor(input.anchor.period) || 1) };
}

// ---------------------------------------------------------------------------
// CVD

/** Whether the shown volume carries aggressor sides: some column's profile knows them. */
export function groupsHaveSides(groups: readonly ProfileGroup[]): boolean {
  return groups.some((g) => g.cols.some((c) => c.profile.hasSide === true));
}

export function cvdViewOf(
  prefs: Pick<
    ChartViewPrefs,
    "cvdOn" | "cvdPosColor" | "cvdNegColor" | "cvdLineWidth" | "cvdStripHeight" | "cvdOpacity" | "chartMode"
  >,
  hasSides: boolean,
): CvdView | undefined {
  if (!prefs.cvdOn || !hasSides) return undefined;
  return {
    pos: adaptColor(prefs.cvdPosColor, prefs.chartMode),
    neg: adaptColor(prefs.cvdNegColor, prefs.chartMode),
    width: prefs.cvdLineWidth,
    height: prefs.cvdStripHeight,
    opacity: prefs.cvdOpacity,
  };
}
