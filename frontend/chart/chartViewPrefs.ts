// The record of a chart's persisted settings (`ChartViewPrefs`), field by field,
// and the readers of the values in it that the chart itself defines (the load
// range, the composite style, the profile sets) from a stored record. The chart's
// derivation takes the record as it is; the chart window's reading gives every
// field its value when a stored record lacks it. Pure.

import { loadRangeModes, type LoadRange, type LoadRangeMode } from "../analytics/sessionWindows";
import type { FeedId } from "../market/contracts";
import { isDateKey, type CompositeRange, type CompositeRangeMode } from "./compositeRanges";
import { applyColorMode, defaultProfileSets, defaultSetStyle, loadProfileSets, type ProfileSet } from "./profileSets";
import type { DisplayOptions, ProfileStyle } from "./style";

export type Scope = "same" | "any" | "specific";
export type CumFamily = "cum" | "cum2" | "ccum" | "ccum2";
export type CumulativeFields<P extends CumFamily> = Record<
  `${P}On` | `${P}Range` | `${P}VaShow` | `${P}VolFilterOn`,
  boolean
> &
  Record<`${P}Days` | `${P}WidthPct` | `${P}Opacity` | `${P}VaPercent` | `${P}VolThreshold`, number> &
  Record<`${P}Start` | `${P}End` | `${P}NearColor` | `${P}FarColor` | `${P}VaColor`, string> &
  Record<`${P}FromSets`, readonly string[]>;

type ReferenceFamily<G extends string, S extends string, R extends string> = Record<G | R, readonly string[]> &
  Record<S, Scope>;

/** A chart's persisted settings. */
export type ChartViewPrefs = {
  // View and analysis
  themeName: "dark" | "calm" | "cb";
  view: "multi" | "composite";
  showComposite: boolean;
  vaPercent: number;
  metric: "tpo" | "volume";
  openFramework: "tolvane" | "traditional" | "both";
  periodMinutes: number;
  ticksPerLevel: number;
  sessionStart: number;
  sessionEnd: number;
  ibPeriods: number;
  timezone: string;
  loadRange: LoadRange;
  afterCloseOn: boolean;
  selIndex: number;
  display: DisplayOptions;
  styleOverrides: Readonly<Record<string, string>>;
  profileSets: readonly ProfileSet[];
  showSetLegend: boolean;
  // Composite view
  compositeStyle: ProfileStyle;
  compositeAllDay: boolean;
  compositeWinStart: number;
  compositeWinEnd: number;
  compositeRangeMode: CompositeRangeMode;
  compositeStartDate: string;
  compositeEndDate: string;
  compositeExtras: readonly CompositeRange[];
  compositePeriod: number;
  compositeTick: number;
  // References and levels
  autoRefsOn: boolean;
  virginLineWidth: number;
  virginLineStyle: "solid" | "dashed" | "dotted";
  weakRefsOn: boolean;
  weakSourceSets: Readonly<Record<string, unknown>>;
  poorRefsOn: boolean;
  sessionHiLoOn: boolean;
  singlePrintsOn: boolean;
  lvnOn: boolean;
  lvnInteriorMax: number;
  lvnEdgeMax: number;
  gapsOn: boolean;
  gapMode: "rth" | "true";
  gapGenSets: readonly string[];
  gapIncludeRay: boolean;
  cessationOn: boolean;
  priorLevelsOn: boolean;
  priorLevelSet: readonly string[];
  priorCrossed: "keep" | "remove" | "dim";
  priorLineWidth: number;
  priorSetId: string | null;
  priorSetKinds: readonly string[];
  priorDaySetId: string | null;
  refLineColors: Readonly<Record<string, string>>;
  refTextColors: Readonly<Record<string, string>>;
  holdLevels: boolean;
  carryLevels: boolean;
  refAlerts?: Readonly<Record<string, unknown>>;
  // Overlays
  ibConeOn: boolean;
  ibConeMode: "default" | "program";
  ibConeDays: number | null;
  ibZoneUpColor: string | null;
  ibZoneDownColor: string | null;
  ibZoneFillOpacity: number;
  ibZoneLineWidth: number;
  liveTailOn: boolean;
  balanceStripOn: boolean;
  balanceOverlayOn: boolean;
  bmShow: "current" | "plus1" | "plus2" | "plus3" | "all";
  bmFade: boolean;
  bmFillColor: string;
  bmEdgeColor: string;
  bmRangeColor: string;
  bmFillOpacity: number;
  bmEdgeWidth: number;
  bmRangeWidth: number;
  showVwap: boolean;
  vwapSets: readonly string[];
  vwapBandCount: number;
  vwapBandColors: readonly string[];
  vwapWidth: number;
  vwapBandWidth: number;
  cvdOn: boolean;
  cvdPosColor: string;
  cvdNegColor: string;
  cvdLineWidth: number;
  cvdStripHeight: number;
  cvdOpacity: number;
  syncCrosshair: boolean;
  autoCenter: boolean;
  autoCenterBias: number;
  autoCenterRightPct: number;
  // Replay
  replaySpeed2: number;
  replaySmooth: boolean;
  replayFast: boolean;
  replayRealSpeed: number;
  // Panels, reading and chrome
  shellMode: "dark" | "light" | "grey";
  chartMode: "dark" | "light" | "grey";
  readingFont: string;
  readingZoom: number;
  crowsNestZoom: number;
  readingTracking: number;
  railCollapsed: boolean;
  railGroup: string;
  openSections: Readonly<Record<string, boolean>>;
  insightsOpen: boolean;
  insightsW: number;
  hidePalette: boolean;
  helpCards: boolean;
  planOutcomesOn: boolean;
  notesSnapOn: boolean;
  crashReports: boolean;
  symbolMemoryOn: boolean;
  connectRibbonDismissed: boolean;
  // Data and symbols
  ibContract: string;
  feed: FeedId;
  continuousRoots: readonly string[];
  watchSymbols: readonly string[];
  watchboardOn: boolean;
} & ReferenceFamily<"virginGenSets", "virginScope", "virginRepairSets"> &
  ReferenceFamily<"weakGenSets", "weakScope", "weakRepairSets"> &
  ReferenceFamily<"poorGenSets", "poorScope", "poorRepairSets"> &
  ReferenceFamily<"sessionHiLoGenSets", "sessionHiLoScope", "sessionHiLoRepairSets"> &
  ReferenceFamily<"spGenSets", "spScope", "spRepairSets"> &
  ReferenceFamily<"lvnGenSets", "lvnScope", "lvnRepairSets"> &
  CumulativeFields<"cum"> &
  CumulativeFields<"cum2"> &
  CumulativeFields<"ccum"> &
  CumulativeFields<"ccum2"> &
  Record<"cumDock" | "ccumDock", "left" | "right">;

// ---------------------------------------------------------------------------
// Readers of the chart's own values

/** A stored object (not an array, not null). */
export const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** The load range: everything when no known mode is stored; only date keys are kept. */
export function loadRangeOf(v: unknown): LoadRange {
  if (!isRecord(v) || !loadRangeModes.includes(v.mode as LoadRangeMode)) return { mode: "all" };
  const out: { mode: LoadRangeMode; start?: string; end?: string } = { mode: v.mode as LoadRangeMode };
  if (isDateKey(v.start)) out.start = v.start;
  if (isDateKey(v.end)) out.end = v.end;
  return out;
}

/** The composite style: the set base overlaid with the stored style (block mode when none is stored). */
export function compositeStyleOf(v: unknown): ProfileStyle {
  const stored = isRecord(v) ? (v as ProfileStyle) : { blockMode: true };
  return applyColorMode({ ...defaultSetStyle, ...stored });
}

/** The profile sets, or the default sets when no list is stored. */
export function profileSetsOf(v: unknown): readonly ProfileSet[] {
  if (!Array.isArray(v)) return defaultProfileSets;
  return loadProfileSets(v.filter(isRecord) as unknown as ProfileSet[]);
}
