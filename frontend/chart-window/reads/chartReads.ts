// How a chart feeds the market-profile reads: which profiles and bars each read
// gets, with which settings, when it is withheld, and the shape its result takes
// for the view that shows it (the read panel, the header chips, the balance
// strip, the canvas overlays, the alerts engine). Pure: every function takes the
// chart's values as arguments; `useChartReads` memoises them per input.

import {
  computeBaseRates,
  previousProfile,
  statKeysForDay,
  type BaseRateCache,
  type BaseRateResult,
  type RateRow,
} from "../../analytics/baseRates";
import {
  balanceSentence,
  bracketPosition,
  bracketStats,
  findBalanceAreas,
  recentBrackets,
  type BalanceDay,
  type BalancePosition,
  type BalanceResult,
  type Bracket,
} from "../../analytics/balanceAreas";
import { findNakedPocs } from "../../analytics/carriedRefs";
import { computeCompass, type CompassRead } from "../../analytics/compass";
import {
  confluenceClusters,
  confluenceLabel,
  magnetConfluenceRefs,
  type ConfluenceRef,
  type ConfluenceReport,
} from "../../analytics/confluence";
import { classifyDayType, type DayTypeRead, type OpenFramework } from "../../analytics/dayType";
import { findDataGaps } from "../../analytics/dataGaps";
import { exchangeTimeZone, minuteOfDay } from "../../analytics/exchangeTime";
import {
  ibExtensionStats,
  ibExtensionZones,
  ibRetraceStats,
  ibZonesLabel,
  latestIbProfile,
  type IbStatRow,
} from "../../analytics/ibStats";
import type { ReadKnobs, TempoKnobs } from "../../analytics/knobs";
import { magnetLadder, type MagnetLadder, type WeakStack } from "../../analytics/magnets";
import { classifyGap } from "../../analytics/openType";
import type { Profile } from "../../analytics/profile";
import { rowHeightOf } from "../../analytics/profileConfig";
import type { PhaseResult } from "../../analytics/sessionPhase";
import { sessionAnomalies } from "../../analytics/anomalies";
import {
  cessationOf,
  cessationText,
  dataGapChips,
  otfChips,
  phaseOf,
  rotationalBreakoutChips,
  tempoChips,
  type RotationalMemo,
  type StatusChip,
} from "../../analytics/statusChips";
import { computeTempo } from "../../analytics/tempo";
import type { Bar } from "../../analytics/types";
import { shortUsDate } from "../../chart/chartDefaults";
import type { ProfileGroup } from "../../chart/layout";
import type { BalanceArea, BalanceStyle, IbExtensionView } from "../../chart/paint/overlays";
import type { PriorLevelLine, WeeklyReference } from "../../chart/priorLevels";
import { adaptColor, type ChartTheme } from "../../chart/themes";
import { roundToTick } from "../../market/contracts";
import type { ChartViewPrefs } from "../prefs/viewPrefs";

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const hasLevels = (p: Profile | null | undefined): p is Profile => p != null && p.levels.length > 0;

/** The chart's untested references (Part of the chart's references): what the reads take of them. */
export interface UntestedRef {
  readonly key: string;
  readonly kind: string;
  readonly price: number;
  readonly label: string;
}

/** A stack of weak references: its anchor price and how many periods it spans. */
export interface WeakStackRef {
  readonly anchor: number;
  readonly periods: number;
}

/** The index of the newest profile with levels, -1 without one. */
export function lastWithLevels(profiles: readonly (Profile | undefined)[]): number {
  for (let i = profiles.length - 1; i >= 0; i--) if (hasLevels(profiles[i])) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// The day read

export interface DayReadInput {
  readonly composite: boolean;
  readonly profiles: readonly Profile[];
  readonly focusIndex: number;
  /** The focused session's bars inside the session window. */
  readonly focusBars: readonly Bar[];
  /** The focused session's overnight profile. */
  readonly overnight: Profile | undefined;
  readonly precision: number;
  readonly tickSize: number;
  readonly replayOn: boolean;
  readonly live: boolean;
  readonly openFramework: OpenFramework;
  readonly readKnobs: Pick<ReadKnobs, "singlesFreshTpo" | "singlesRevertLetters">;
}

/** The focused session's day-type read: none in the composite view or without a focused profile with levels. */
export function dayReadOf(a: DayReadInput): DayTypeRead | null {
  const focus = a.profiles[a.focusIndex];
  if (a.composite || !hasLevels(focus)) return null;
  const lastIndex = a.profiles.length - 1;
  const prior = previousProfile(a.profiles, a.focusIndex);
  const naked = findNakedPocs(a.profiles);
  const nakedAbove = naked.filter((l) => l.price > focus.rangeHigh).map((l) => l.price);
  const nakedBelow = naked.filter((l) => l.price < focus.rangeLow).map((l) => l.price);
  const gap =
    prior !== null
      ? classifyGap(a.focusBars, {
          open: focus.open,
          prevHigh: prior.rangeHigh,
          prevLow: prior.rangeLow,
          tick: a.tickSize,
          ibPeriods: focus.config.initialBalancePeriods || 2,
          periodMinutes: focus.config.periodMinutes,
          sessionOver: !a.replayOn && a.focusIndex !== lastIndex,
        })
      : null;
  const on = hasLevels(a.overnight) ? a.overnight : null;
  return classifyDayType(focus, {
    prior,
    nakedAbove,
    nakedBelow,
    precision: a.precision,
    gap,
    openFramework: a.openFramework,
    developing: a.replayOn || (a.live && a.focusIndex === lastIndex),
    singlesFreshTpo: a.readKnobs.singlesFreshTpo,
    singlesRevertLetters: a.readKnobs.singlesRevertLetters,
    onHigh: on !== null && isNum(on.rangeHigh) ? on.rangeHigh : null,
    onLow: on !== null && isNum(on.rangeLow) ? on.rangeLow : null,
  });
}

// ---------------------------------------------------------------------------
// Base rates and magnets

export function baseRatesOf(
  profiles: readonly Profile[],
  windowBars: readonly (readonly Bar[])[],
  live: boolean,
  prefs: Pick<ChartViewPrefs, "lvnInteriorMax" | "lvnEdgeMax">,
  pushawayLetters: number | undefined,
  cache: BaseRateCache,
): BaseRateResult {
  return computeBaseRates(
    profiles,
    {
      bars: windowBars,
      lastIsDeveloping: live,
      lvnThresholds: { interiorMax: prefs.lvnInteriorMax, edgeMax: prefs.lvnEdgeMax },
      pushawayLetters,
    },
    cache,
  );
}

/** What follows days like the focused one: withheld in the composite view and without a day read. */
export function whatNextOf(
  rates: BaseRateResult,
  focusIndex: number,
  read: DayTypeRead | null,
  composite: boolean,
  openFramework: OpenFramework,
): { rows: readonly RateRow[]; sessions: number } | null {
  if (composite || read === null) return null;
  let rows = statKeysForDay(rates, focusIndex);
  // The framework's own open reads replace the traditional "held" rows.
  if (openFramework === "tolvane") rows = rows.filter((r) => !r.id.endsWith("-held"));
  return { rows, sessions: rates.sessions };
}

export const magnetOddsIds: readonly string[] = Object.freeze([
  "vpoc-touch-3",
  "poor-high-repaired-3",
  "poor-low-repaired-3",
  "gap-filled-3",
  "lvn-int-touch-3",
  "lvn-edge-touch-3",
]);

export function magnetOddsOf(rates: BaseRateResult): RateRow[] {
  return rates.rows.filter((r) => magnetOddsIds.includes(r.id) && r.n > 0);
}

/** The phase of the newest profile with levels, null without one. */
export function livePhaseOf(profiles: readonly Profile[]): PhaseResult | null {
  const i = lastWithLevels(profiles);
  return i < 0 ? null : phaseOf(profiles[i]);
}

/** The weak stacks as the magnet ladder and the Morning Brief take them: the number of periods is the size. */
export function stackSizes(weakStacks: readonly WeakStackRef[]): WeakStack[] {
  return weakStacks.map((w) => ({ anchor: w.anchor, size: w.periods }));
}

export function magnetsOf(
  profiles: readonly Profile[],
  phase: PhaseResult | null,
  prefs: Pick<ChartViewPrefs, "lvnInteriorMax" | "lvnEdgeMax">,
  knobs: Pick<ReadKnobs, "evidenceLetters" | "weakStackMin">,
  weakStacks: readonly WeakStackRef[],
): MagnetLadder {
  return magnetLadder(profiles, {
    lvn: { interiorMax: prefs.lvnInteriorMax, edgeMax: prefs.lvnEdgeMax },
    weakStacks: stackSizes(weakStacks),
    travelDir: phase?.phase === "trend" && phase.dir !== null ? phase.dir : undefined,
    evidenceLetters: knobs.evidenceLetters,
    weakStackMin: knobs.weakStackMin,
  });
}

// ---------------------------------------------------------------------------
// Confluence and the alerts engine's levels

export function confluenceOf(
  profiles: readonly Profile[],
  ladder: MagnetLadder,
  periodRefs: readonly WeeklyReference[],
  untested: readonly UntestedRef[],
  precision: number,
): ConfluenceReport | null {
  const last = profiles[profiles.length - 1];
  if (!hasLevels(last)) return null;
  const members: ConfluenceRef[] = [
    ...magnetConfluenceRefs([...ladder.above, ...ladder.below], precision),
    ...periodRefs.filter((r) => isNum(r.price)),
    ...untested.filter((r) => (r.kind === "weak" || r.kind === "singleprint") && isNum(r.price)),
  ];
  const tick = isNum(last.config.tickSize) && last.config.tickSize > 0 ? last.config.tickSize : 0.25;
  return confluenceClusters(members, last.close, tick);
}

export interface SweepLevel {
  readonly key: string;
  readonly kind: string;
  readonly price: number;
  readonly label: string;
  readonly span?: { readonly lo: number; readonly hi: number };
}

/** The levels the alerts engine sweeps: the untested references, the confluence centres, the prior-period levels. */
export function sweepLevelsOf(
  untested: readonly UntestedRef[],
  confluence: ConfluenceReport | null,
  prior: readonly PriorLevelLine[],
  precision: number,
): SweepLevel[] {
  const out: SweepLevel[] = untested.map((r) => ({ key: r.key, kind: r.kind, price: r.price, label: r.label }));
  for (const c of confluence?.clusters ?? []) {
    out.push({
      key: c.key,
      kind: "confluence",
      price: c.center,
      label: confluenceLabel(c, precision),
      span: { lo: c.lo, hi: c.hi },
    });
  }
  for (const l of prior) out.push({ key: l.key, kind: "prior", price: l.price, label: l.label });
  return out;
}

// ---------------------------------------------------------------------------
// Balance areas

export const balanceReadKnobs = Object.freeze({ overlapMin: 0.25, minDays: 2, testTolLetters: 1 });

/** The sessions the brackets are built from: every one with a value area, the newest left out while live. */
export function completedSessions(
  profiles: readonly Profile[],
  keys: readonly (string | undefined)[],
  live: boolean,
): BalanceDay[] {
  const upTo = live ? profiles.length - 1 : profiles.length;
  const out: BalanceDay[] = [];
  for (let i = 0; i < upTo; i++) {
    const p = profiles[i];
    if (!hasLevels(p) || !isNum(p.vah) || !isNum(p.val)) continue;
    out.push({ day: keys[i] ?? String(i), vah: p.vah, val: p.val, high: p.rangeHigh, low: p.rangeLow, close: p.close });
  }
  return out;
}

export interface BalanceReads {
  readonly completed: readonly BalanceDay[];
  readonly result: BalanceResult;
  readonly position: BalancePosition;
  readonly letterSize: number;
}

export function balanceReadsOf(
  completed: readonly BalanceDay[],
  letterSize: number,
  live: boolean,
  price: number | undefined,
): BalanceReads {
  const result = findBalanceAreas(completed, { ...balanceReadKnobs, letterSize });
  return { completed, result, position: bracketPosition(result, live, price ?? null), letterSize };
}

const box = (b: Bracket | null | undefined) =>
  b ? { areaLow: b.valueLow, areaHigh: b.valueHigh, rangeLow: b.priceLow, rangeHigh: b.priceHigh } : null;

/** The panel's boxes: the active bracket and the last closed one; none in the composite view. */
export function balanceAreasOf(reads: BalanceReads, composite: boolean) {
  if (composite) return null;
  const { brackets, active } = reads.result;
  const closed = brackets.filter((b) => b !== active);
  return { current: box(active), previous: box(closed[closed.length - 1]) };
}

/** The bracket sentence and statistics: only for the newest session, or the one before it while live. */
export function bracketPanelOf(
  reads: BalanceReads,
  focusIndex: number,
  lastIndex: number,
  live: boolean,
  fmt: (v: number) => string,
) {
  const shown = focusIndex === lastIndex || (live && focusIndex === lastIndex - 1);
  if (!shown) return { bracketLine: null, bracketStats: null };
  return {
    bracketLine: balanceSentence(reads.position, fmt),
    bracketStats: bracketStats(reads.completed, { ...balanceReadKnobs, letterSize: reads.letterSize }),
  };
}

/** The brackets drawn behind the profiles (multi view, switch on). */
export function balanceOverlayOf(
  reads: BalanceReads,
  composite: boolean,
  prefs: Pick<ChartViewPrefs, "balanceOverlayOn" | "bmShow">,
): BalanceArea[] | undefined {
  const { brackets, active } = reads.result;
  if (composite || !prefs.balanceOverlayOn || brackets.length === 0) return undefined;
  const shown = recentBrackets(brackets, prefs.bmShow);
  const closed = brackets.filter((b) => b !== active);
  return shown.map((b) => {
    const at = closed.indexOf(b);
    return {
      dates: b.days.map(shortUsDate),
      valueLow: b.valueLow,
      valueHigh: b.valueHigh,
      priceLow: b.priceLow,
      priceHigh: b.priceHigh,
      topTestDates: b.tests.filter((t) => t.side === "top").map((t) => shortUsDate(t.day)),
      bottomTestDates: b.tests.filter((t) => t.side === "bottom").map((t) => shortUsDate(t.day)),
      active: b === active,
      closedRank: at < 0 ? 0 : closed.length - 1 - at,
    };
  });
}

/** The balance map's look: unset colours take the theme's muted text colour, every colour adapted to the chart mode. */
export function balanceStyleOf(
  prefs: Pick<
    ChartViewPrefs,
    | "bmFillColor"
    | "bmFillOpacity"
    | "bmEdgeColor"
    | "bmEdgeWidth"
    | "bmRangeColor"
    | "bmRangeWidth"
    | "bmFade"
    | "chartMode"
  >,
  theme: Pick<ChartTheme, "textMuted">,
): BalanceStyle {
  const colour = (c: string) => (c ? adaptColor(c, prefs.chartMode) : theme.textMuted);
  return {
    fillColor: colour(prefs.bmFillColor),
    fillOpacity: prefs.bmFillOpacity,
    edgeColor: colour(prefs.bmEdgeColor),
    edgeWidth: prefs.bmEdgeWidth,
    rangeColor: colour(prefs.bmRangeColor),
    rangeWidth: prefs.bmRangeWidth,
    fade: prefs.bmFade,
  };
}

// ---------------------------------------------------------------------------
// The compass

export interface CompassInputs {
  readonly profiles: readonly Profile[];
  readonly currentPrice: number | undefined;
  readonly position: BalancePosition;
  readonly confluence: ConfluenceReport | null;
  readonly ladder: MagnetLadder;
  readonly phase: PhaseResult | null;
  /** Replay, debrief or a live IB feed: an elongating day reads as it develops. */
  readonly developing: boolean;
  readonly nowMs: number;
}

export function compassOf(a: CompassInputs): CompassRead | null {
  const i = lastWithLevels(a.profiles);
  if (i < 0) return null;
  const p = a.profiles[i];
  const before = previousProfile(a.profiles, i);
  const price = isNum(a.currentPrice) ? a.currentPrice : p.close;
  if (!isNum(price)) return null;
  const isLast = i === a.profiles.length - 1;
  const ibPeriods = p.config.initialBalancePeriods || 2;
  const stats = ibExtensionStats(a.profiles);
  let elongationDir: "up" | "down" | null = null;
  if (isLast && a.developing) {
    const dev = classifyDayType(p, { precision: p.config.pricePrecision, developing: true });
    if (dev.dayTypeTag === "trend") elongationDir = dev.dayTypeDir;
  }
  return computeCompass({
    price,
    dayRange: p.rangeHigh > p.rangeLow ? { high: p.rangeHigh, low: p.rangeLow } : null,
    developingVa: p.vah > p.val ? { vah: p.vah, val: p.val } : null,
    priorVa: before !== null && before.vah > before.val ? { vah: before.vah, val: before.val } : null,
    bracket: a.position,
    ib: p.ibHigh > p.ibLow ? { high: p.ibHigh, low: p.ibLow, complete: p.periods.length > ibPeriods } : null,
    cone: stats,
    clusters: (a.confluence?.clusters ?? []).map((c) => ({ price: c.center })),
    magnets: [...a.ladder.above, ...a.ladder.below].map((m) => ({ price: m.price })),
    otfDir: isLast && a.phase?.phase === "trend" ? a.phase.dir : null,
    elongationDir,
    minuteEt: minuteOfDay(a.nowMs, exchangeTimeZone),
    overnight: !isLast,
  });
}

// ---------------------------------------------------------------------------
// The VWAP sentence

export function vwapLineOf(profile: Profile | undefined, composite: boolean, precision: number): string | null {
  if (composite || profile === undefined || !isNum(profile.vwap) || !isNum(profile.poc)) return null;
  const vwap = profile.vwap.toFixed(precision);
  const d = profile.vwap - profile.poc;
  const level = rowHeightOf(profile.config);
  if (Math.abs(d) <= level + 1e-9) return `VWAP ${vwap} sits on the POC: two sided, symmetric business so far.`;
  if (d > 0)
    return `VWAP ${vwap} sits ${d.toFixed(precision)} above the POC: the day's business paid above the time price.`;
  return `VWAP ${vwap} sits ${(-d).toFixed(precision)} below the POC: the day's business paid below the time price.`;
}

// ---------------------------------------------------------------------------
// Status chips

/** The chips that describe the day's character: the panel shows them as rows, the header the rest. */
export const dayCharacterIds: readonly string[] = Object.freeze([
  "inside",
  "value",
  "anom-range",
  "anom-volume",
  "anom-vaw",
  "anom-ibw",
  "tempo-pace",
]);

export interface ChipInputs {
  readonly profiles: readonly Profile[];
  readonly focusIndex: number;
  readonly focusBars: readonly Bar[];
  readonly live: boolean;
  readonly tempoKnobs: TempoKnobs;
  readonly readKnobs: Pick<ReadKnobs, "rotEdgeLetters" | "rotEdgeReleaseLetters">;
  /** The newest session's overnight bars. */
  readonly priorBars: readonly Bar[] | undefined;
  readonly phase: PhaseResult | null;
}

export interface RotationalChips {
  readonly memo: RotationalMemo | null;
  readonly chips: readonly StatusChip[];
}

/** The rotational-breakout chips, reusing the last answer while nothing they read changed. */
export interface RotationalCache {
  key: string;
  session: string;
  result: RotationalChips;
}

export function statusChipsOf(
  a: ChipInputs,
  rot: RotationalCache | null,
  session: string,
): {
  chips: StatusChip[];
  rotational: RotationalCache | null;
} {
  const lastIndex = a.profiles.length - 1;
  const last = a.profiles[lastIndex];
  const onLast = a.focusIndex === lastIndex;
  const chips: StatusChip[] = [];
  if (onLast) chips.push(...dataGapChips(findDataGaps(a.focusBars)));
  chips.push(...otfChips(last, previousProfile(a.profiles, lastIndex)));
  chips.push(...sessionAnomalies(a.profiles, { lastIsDeveloping: a.live }));
  if (onLast && hasLevels(last) && a.focusBars.length > 0) {
    const tempo = computeTempo(a.focusBars, {
      letterHeight: rowHeightOf(last.config),
      periods: last.periods,
      knobs: a.tempoKnobs,
      priorBars: a.priorBars,
    });
    chips.push(...tempoChips(tempo));
  }
  let rotational = rot;
  if (hasLevels(last) && a.phase !== null) {
    const letterHeight = rowHeightOf(last.config);
    const s = a.phase;
    const key = [
      s.phase,
      s.range?.high,
      s.range?.low,
      s.brokeOutBy,
      s.brokeOutDir,
      s.ceasedBy,
      last.close,
      letterHeight,
      a.readKnobs.rotEdgeLetters,
      a.readKnobs.rotEdgeReleaseLetters,
    ].join("|");
    if (rot === null || rot.session !== session || rot.key !== key) {
      const memo = rot !== null && rot.session === session ? rot.result.memo : null;
      const result = rotationalBreakoutChips(memo, {
        state: s,
        close: last.close,
        letterHeight,
        armLetters: a.readKnobs.rotEdgeLetters,
        releaseLetters: a.readKnobs.rotEdgeReleaseLetters,
      });
      rotational = { key, session, result };
    }
    chips.push(...(rotational?.result.chips ?? []));
  }
  return { chips, rotational };
}

/** The chips not in the previous set, each published once per appearance. */
export function newChips(previous: ReadonlySet<string>, chips: readonly StatusChip[]): StatusChip[] {
  return chips.filter((c) => !previous.has(c.id));
}

// ---------------------------------------------------------------------------
// IB extension zones and the live tail

export interface IbConeRead {
  readonly view: IbExtensionView;
  readonly n: number;
  readonly rows: readonly IbStatRow[];
  readonly available: number;
}

export function ibConeOf(
  groups: readonly ProfileGroup[],
  composite: boolean,
  prefs: Pick<
    ChartViewPrefs,
    | "ibConeOn"
    | "ibConeMode"
    | "ibConeDays"
    | "ibZoneUpColor"
    | "ibZoneDownColor"
    | "ibZoneFillOpacity"
    | "ibZoneLineWidth"
  >,
): IbConeRead | null {
  if (composite || !prefs.ibConeOn) return null;
  const latest = latestIbProfile(groups as readonly { cols: readonly { profile: Profile }[] }[]);
  if (latest === null) return null;
  const { target, available } = latest;
  const sample =
    prefs.ibConeMode === "program" && prefs.ibConeDays !== null
      ? latest.sample.slice(-Math.max(8, Math.min(prefs.ibConeDays, available)))
      : latest.sample;
  const stats = ibExtensionStats([...sample, target]);
  const zones = ibExtensionZones(target, stats);
  if (stats === null || zones === null) return null;
  return {
    view: {
      profile: target,
      up: zones.up,
      down: zones.down,
      label: ibZonesLabel(stats.n),
      fillColorUp: prefs.ibZoneUpColor,
      fillColorDown: prefs.ibZoneDownColor,
      fillOpacity: prefs.ibZoneFillOpacity,
      lineWidth: prefs.ibZoneLineWidth,
    },
    n: stats.n,
    rows: ibRetraceStats(sample),
    available,
  };
}

/** The newest column of the last group while its last period ended within 90 s of now. */
export function liveTailProfileOf(groups: readonly ProfileGroup[], nowMs: number): Profile | null {
  const g = groups[groups.length - 1];
  const col = g?.cols[g.cols.length - 1];
  const p = col?.profile;
  const period = p?.periods[p.periods.length - 1];
  if (p === undefined || period === undefined) return null;
  return nowMs - period.endTime <= 90_000 ? p : null;
}

// ---------------------------------------------------------------------------
// Lines added from a level

export interface ManualLineDraft {
  readonly id: string;
  readonly price: number;
  readonly label: string;
  readonly color: string;
  readonly style: "solid";
  readonly source: "manual";
  readonly kind: "custom";
  readonly createdAt: number;
  readonly scope?: "both";
  readonly note?: string;
}

export const manualLineColor = "#35c5d8";

/** A manual line at a price rounded to the tick; null for a price that is not a number. */
export function manualLineAt(
  price: number,
  tickSize: number,
  nowMs: number,
  label = "Line",
  note?: string,
): ManualLineDraft | null {
  if (!isNum(price)) return null;
  const line: ManualLineDraft = {
    id: `m:${nowMs}`,
    price: roundToTick(price, isNum(tickSize) && tickSize > 0 ? tickSize : 0.25),
    label,
    color: manualLineColor,
    style: "solid",
    source: "manual",
    kind: "custom",
    createdAt: nowMs,
  };
  const trimmed = note?.trim();
  return label === "Line" && note === undefined
    ? line
    : { ...line, scope: "both", ...(trimmed ? { note: trimmed } : {}) };
}

/** The trend cessation of the focused profile, as the read panel's line. */
export function cessationLineOf(profile: Profile | undefined, precision: number): string | null {
  return hasLevels(profile) ? cessationText(cessationOf(profile), precision) : null;
}
