// A chart's view and analysis settings (`ChartViewPrefs`): every field with the
// value it takes when a stored record lacks it or holds something unusable, the
// one-time resets the reading applies, and the record written back (exactly these
// fields: unknown and legacy fields are dropped at the first write). Pure: storage,
// marks and the boot record reach it as arguments.

import { crowsNestMaxWidth, crowsNestMinWidth, crowsNestWidth } from "../../chart/chartDefaults";
import {
  compositeStyleOf,
  isRecord,
  loadRangeOf,
  profileSetsOf,
  type ChartViewPrefs,
  type CumFamily,
  type CumulativeFields,
  type Scope,
} from "../../chart/chartViewPrefs";
import { isDateKey, normalizeCompositeExtras } from "../../chart/compositeRanges";
import { timezoneChoices, readingFonts } from "../../chart/displayChoices";
import { defaultPriorLevelSet } from "../../chart/priorLevels";
import { defaultDisplayOptions, type DisplayOptions } from "../../chart/style";
import { defaultPrefs } from "./chartPrefs";
import { withEquityIndexRoots, type FeedId } from "../../market/contracts";
import { normalizeWatchSymbols } from "../watchboard/watchList";

export type { ChartViewPrefs } from "../../chart/chartViewPrefs";

export type PrefKey = keyof ChartViewPrefs;

/** What the reading needs besides the stored record. */
export interface PrefsReadContext {
  /** The chart is the one labelled "main". */
  readonly isMain: boolean;
  /** The boot record's root and source, when one was found. */
  readonly bootRoot?: string | null;
  readonly bootSource?: FeedId | null;
  /** A window or tab other than main without a boot record. */
  readonly startsEmpty: boolean;
  /** The record read was the chart's own (not main's copy nor the all-off record). */
  readonly hadOwnRecord: boolean;
  /** The ticker and feed of an older tick-mode setting (main chart only). */
  readonly legacyTick?: { readonly ticker: string; readonly feed: FeedId } | null;
  /** Which one-time marks are already written. */
  readonly marks: {
    readonly volnumsRestore: boolean;
    readonly railCollapse: boolean;
    readonly continuousDefault: boolean;
  };
}

export interface PrefsReadResult {
  readonly prefs: ChartViewPrefs;
  /** The marks the reading applied and that are now to be written. */
  readonly writeMarks: {
    readonly volnumsRestore: boolean;
    readonly railCollapse: boolean;
    readonly continuousDefault: boolean;
  };
}

// ---------------------------------------------------------------------------
// Readers of one stored value

type Rec = Record<string, unknown>;
type Reader<T> = (v: unknown, rec: Rec, ctx: PrefsReadContext) => T;

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

const bool =
  (missing: boolean): Reader<boolean> =>
  (v) =>
    typeof v === "boolean" ? v : missing;

/** A finite number, clamped to [min, max] and rounded when `int`. */
const num =
  (missing: number, o: { min?: number; max?: number; int?: boolean } = {}): Reader<number> =>
  (v) => {
    if (!isNum(v)) return missing;
    const n = o.int ? Math.round(v) : v;
    return Math.min(o.max ?? Infinity, Math.max(o.min ?? -Infinity, n));
  };

const oneOf =
  <T extends string | number>(values: readonly T[], missing: T): Reader<T> =>
  (v) =>
    values.includes(v as T) ? (v as T) : missing;

const text =
  (missing: string): Reader<string> =>
  (v) =>
    typeof v === "string" ? v : missing;

const textOrNull: Reader<string | null> = (v) => (typeof v === "string" ? v : null);

const minute =
  (missing: number): Reader<number> =>
  (v) =>
    isNum(v) ? ((Math.round(v) % 1440) + 1440) % 1440 : missing;

const ids: Reader<readonly string[]> = (v) =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];

const idsOr =
  (missing: readonly string[]): Reader<readonly string[]> =>
  (v) =>
    Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : missing;

const scope: Reader<Scope> = oneOf<Scope>(["same", "any", "specific"], "same");

const map: Reader<Readonly<Record<string, unknown>>> = (v) => (isRecord(v) ? { ...v } : {});

function stringMap(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (isRecord(v)) for (const [k, x] of Object.entries(v)) if (typeof x === "string") out[k] = x;
  return out;
}

const overlaid =
  (defaults: Readonly<Record<string, string>>): Reader<Readonly<Record<string, string>>> =>
  (v) => ({ ...defaults, ...stringMap(v) });

const periods = [5, 15, 30, 60] as const;
const ticks = [1, 2, 4, 8] as const;
const modes = ["dark", "light", "grey"] as const;

const cumulative = <P extends CumFamily>(p: P) =>
  ({
    [`${p}On`]: bool(false),
    [`${p}Days`]: num(390, { min: 1, int: true }),
    [`${p}Range`]: bool(false),
    [`${p}Start`]: text(""),
    [`${p}End`]: text(""),
    [`${p}FromSets`]: ids,
    [`${p}NearColor`]: text("#e8b04b"),
    [`${p}FarColor`]: text("#7c4a10"),
    [`${p}WidthPct`]: num(0.13, { min: 0 }),
    [`${p}Opacity`]: num(1, { min: 0, max: 1 }),
    [`${p}VaShow`]: bool(false),
    [`${p}VaColor`]: text("#8ab4ff"),
    [`${p}VaPercent`]: num(0.7, { min: 0, max: 1 }),
    [`${p}VolFilterOn`]: bool(false),
    [`${p}VolThreshold`]: num(0, { min: 0 }),
  }) as { [K in keyof CumulativeFields<P>]: Reader<CumulativeFields<P>[K]> };

/** The roots, or "ES" with nothing usable stored. */
function tickerAtStart(v: unknown, rec: Rec, ctx: PrefsReadContext): string {
  if (ctx.bootRoot) return ctx.bootRoot;
  if (ctx.startsEmpty && !ctx.hadOwnRecord) return "";
  if (ctx.isMain && typeof rec.feed !== "string" && ctx.legacyTick) return ctx.legacyTick.ticker;
  return typeof v === "string" ? v.trim().toUpperCase() : "ES";
}

const feeds: readonly FeedId[] = ["ib", "databento", "rithmic"];

function feedAtStart(v: unknown, _rec: Rec, ctx: PrefsReadContext): FeedId {
  if (feeds.includes(v as FeedId)) return v as FeedId;
  if (ctx.bootSource) return ctx.bootSource;
  if (ctx.isMain && ctx.legacyTick) return ctx.legacyTick.feed;
  return "ib";
}

/** Every field's reader; the order is the order of the written record. */
const fields: { [K in PrefKey]-?: Reader<ChartViewPrefs[K]> } = {
  themeName: oneOf(["dark", "calm", "cb"], "dark"),
  view: oneOf(["multi", "composite"], "multi"),
  showComposite: bool(true),
  vaPercent: num(70, { min: 30, max: 95, int: true }),
  metric: oneOf(["tpo", "volume"], "tpo"),
  openFramework: oneOf(["tolvane", "traditional", "both"], "tolvane"),
  periodMinutes: oneOf(periods, 30),
  ticksPerLevel: oneOf(ticks, 1),
  sessionStart: minute(570),
  sessionEnd: minute(960),
  ibPeriods: num(2, { min: 1, max: 6, int: true }),
  timezone: oneOf(
    timezoneChoices.map((c) => c.id),
    "local",
  ),
  loadRange: loadRangeOf,
  afterCloseOn: bool(false),
  selIndex: num(999, { min: 0, int: true }),
  display: (v) => ({ ...defaultDisplayOptions, ...(isRecord(v) ? (v as DisplayOptions) : {}) }),
  styleOverrides: (v) => stringMap(v),
  profileSets: profileSetsOf,
  showSetLegend: bool(true),
  compositeStyle: compositeStyleOf,
  compositeAllDay: bool(true),
  compositeWinStart: minute(570),
  compositeWinEnd: minute(960),
  compositeRangeMode: oneOf(["custom", "week", "month", "year"], "custom"),
  compositeStartDate: (v) => (isDateKey(v) ? v : ""),
  compositeEndDate: (v) => (isDateKey(v) ? v : ""),
  compositeExtras: normalizeCompositeExtras,
  compositePeriod: oneOf(periods, 30),
  compositeTick: oneOf(ticks, 1),
  autoRefsOn: bool(true),
  virginGenSets: ids,
  virginScope: scope,
  virginRepairSets: ids,
  virginLineWidth: (v) => (isNum(v) && v >= 0.5 && v <= 5 ? v : 1.5),
  virginLineStyle: oneOf(["solid", "dashed", "dotted"], "solid"),
  weakRefsOn: bool(false),
  weakGenSets: ids,
  weakScope: scope,
  weakRepairSets: ids,
  weakSourceSets: map,
  poorRefsOn: bool(false),
  poorGenSets: ids,
  poorScope: scope,
  poorRepairSets: ids,
  sessionHiLoOn: bool(false),
  sessionHiLoGenSets: ids,
  sessionHiLoScope: scope,
  sessionHiLoRepairSets: ids,
  singlePrintsOn: bool(false),
  spGenSets: ids,
  spScope: scope,
  spRepairSets: ids,
  lvnOn: bool(false),
  lvnGenSets: ids,
  lvnScope: scope,
  lvnRepairSets: ids,
  lvnInteriorMax: num(200),
  lvnEdgeMax: num(100),
  gapsOn: bool(false),
  gapMode: oneOf(["rth", "true"], "rth"),
  gapGenSets: ids,
  gapIncludeRay: bool(false),
  cessationOn: bool(true),
  priorLevelsOn: bool(true),
  priorLevelSet: idsOr(defaultPriorLevelSet),
  priorCrossed: oneOf(["keep", "remove", "dim"], "keep"),
  priorLineWidth: num(1.5, { min: 0 }),
  priorSetId: textOrNull,
  priorSetKinds: idsOr(["high", "low"]),
  priorDaySetId: textOrNull,
  refLineColors: overlaid(defaultPrefs.refLineColors),
  refTextColors: overlaid(defaultPrefs.refTextColors),
  holdLevels: bool(false),
  carryLevels: bool(false),
  refAlerts: (v) => (isRecord(v) ? { ...v } : undefined),
  ibConeOn: bool(true),
  ibConeMode: (v) => (v === "program" || v === "complex" ? "program" : "default"),
  ibConeDays: (v) => (isNum(v) && v >= 1 ? Math.round(v) : null),
  ibZoneUpColor: textOrNull,
  ibZoneDownColor: textOrNull,
  ibZoneFillOpacity: num(0.09, { min: 0, max: 1 }),
  ibZoneLineWidth: num(1, { min: 0 }),
  liveTailOn: bool(true),
  balanceStripOn: bool(true),
  balanceOverlayOn: bool(true),
  bmShow: oneOf(["current", "plus1", "plus2", "plus3", "all"], "all"),
  bmFade: bool(false),
  bmFillColor: text(""),
  bmEdgeColor: text(""),
  bmRangeColor: text(""),
  bmFillOpacity: num(0.09, { min: 0, max: 1 }),
  bmEdgeWidth: num(0, { min: 0 }),
  bmRangeWidth: num(1, { min: 0 }),
  showVwap: bool(true),
  vwapSets: ids,
  vwapBandCount: (v, rec) => (isNum(v) ? Math.min(3, Math.max(0, Math.round(v))) : rec.vwapBandsOn === true ? 3 : 0),
  vwapBandColors: ids,
  vwapWidth: num(1, { min: 0 }),
  vwapBandWidth: num(1, { min: 0 }),
  cvdOn: bool(false),
  cvdPosColor: text("#00c853"),
  cvdNegColor: text("#ff1744"),
  cvdLineWidth: num(1.5, { min: 0 }),
  cvdStripHeight: num(64, { min: 0 }),
  cvdOpacity: num(1, { min: 0, max: 1 }),
  syncCrosshair: bool(false),
  autoCenter: bool(false),
  autoCenterBias: num(0.5, { min: 0, max: 1 }),
  autoCenterRightPct: num(0.12, { min: 0 }),
  ...cumulative("cum"),
  cumDock: oneOf(["left", "right"], "left"),
  ...cumulative("cum2"),
  ...cumulative("ccum"),
  ccumDock: oneOf(["left", "right"], "left"),
  ...cumulative("ccum2"),
  replaySpeed2: (v, rec) =>
    isNum(v)
      ? Math.min(5, Math.max(0, Math.round(v)))
      : isNum(rec.replaySpeed)
        ? Math.min(Math.round(rec.replaySpeed) + 2, 5)
        : 3,
  replaySmooth: bool(true),
  replayFast: bool(false),
  replayRealSpeed: num(5, { min: 0, max: 6, int: true }),
  shellMode: oneOf(modes, "dark"),
  chartMode: oneOf(modes, "dark"),
  readingFont: oneOf(
    readingFonts.map((f) => f.id),
    "standard",
  ),
  readingZoom: oneOf([1, 1.1, 1.25], 1),
  crowsNestZoom: oneOf([1, 1.1, 1.25, 1.5], 1.25),
  readingTracking: oneOf([0, 0.02, 0.05], 0),
  railCollapsed: bool(false),
  railGroup: text("chart"),
  openSections: (v) => {
    const out: Record<string, boolean> = {};
    if (isRecord(v)) for (const [k, x] of Object.entries(v)) if (typeof x === "boolean") out[k] = x;
    return out;
  },
  insightsOpen: bool(true),
  insightsW: num(crowsNestWidth, { min: crowsNestMinWidth, max: crowsNestMaxWidth, int: true }),
  hidePalette: bool(false),
  helpCards: bool(true),
  planOutcomesOn: bool(false),
  notesSnapOn: bool(false),
  crashReports: bool(false),
  symbolMemoryOn: bool(true),
  // Written with the record but never read: every chart starts with the ribbon shown.
  connectRibbonDismissed: () => false,
  ibContract: tickerAtStart,
  feed: feedAtStart,
  continuousRoots: ids,
  watchSymbols: (v) => normalizeWatchSymbols(v),
  watchboardOn: bool(false),
};

/** Every field of the record, in the order it is written. */
export const chartPrefKeys: readonly PrefKey[] = Object.freeze(Object.keys(fields) as PrefKey[]);

/**
 * A stored record (the chart's own, a copy of the main chart's, or the all-off
 * record at a first run) as the chart takes it, with the one-time resets whose
 * marks are absent.
 */
export function readChartPrefs(stored: unknown, ctx: PrefsReadContext): PrefsReadResult {
  const rec: Rec = isRecord(stored) ? stored : {};
  const out: Rec = {};
  for (const key of chartPrefKeys) {
    const value = (fields[key] as Reader<unknown>)(rec[key], rec, ctx);
    if (value !== undefined) out[key] = value;
  }
  const prefs = out as ChartViewPrefs;
  let display = prefs.display;
  if (!ctx.marks.volnumsRestore) display = { ...display, showVolumeNumbers: true };
  const openSections = ctx.marks.railCollapse ? prefs.openSections : {};
  const continuousRoots = ctx.marks.continuousDefault
    ? prefs.continuousRoots
    : withEquityIndexRoots(prefs.continuousRoots);
  return {
    prefs: { ...prefs, display, openSections, continuousRoots },
    writeMarks: {
      volnumsRestore: !ctx.marks.volnumsRestore,
      railCollapse: !ctx.marks.railCollapse,
      continuousDefault: !ctx.marks.continuousDefault,
    },
  };
}

/** The record written under the preference key: exactly the listed fields. */
export function storedRecordOf(prefs: ChartViewPrefs): Record<string, unknown> {
  const out: Rec = {};
  for (const key of chartPrefKeys) if (prefs[key] !== undefined) out[key] = prefs[key];
  return out;
}

/** The fields of a patch that the record holds; anything else is dropped. */
export function knownPrefsPatch(patch: Readonly<Record<string, unknown>>): Partial<ChartViewPrefs> {
  const out: Rec = {};
  for (const key of chartPrefKeys) if (key in patch) out[key] = patch[key];
  return out as Partial<ChartViewPrefs>;
}

const patchContext: PrefsReadContext = {
  isMain: false,
  startsEmpty: false,
  hadOwnRecord: true,
  marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
};

/**
 * The settings with a patch laid over them, each patched field read as a stored
 * value would be (so a control, a look or a workspace can never store a value the
 * chart would not read back); fields the record does not hold are dropped.
 */
export function patchedPrefs(prefs: ChartViewPrefs, patch: Readonly<Record<string, unknown>>): ChartViewPrefs {
  const ctx = patchContext;
  const out: Rec = { ...prefs };
  const rec: Rec = { ...prefs, ...patch };
  for (const key of chartPrefKeys) {
    if (!(key in patch) || key === "ibContract" || key === "feed" || key === "connectRibbonDismissed") continue;
    out[key] = (fields[key] as Reader<unknown>)(patch[key], rec, ctx);
  }
  if ("ibContract" in patch && typeof patch.ibContract === "string")
    out.ibContract = patch.ibContract.trim().toUpperCase();
  if ("feed" in patch && feeds.includes(patch.feed as FeedId)) out.feed = patch.feed;
  if ("connectRibbonDismissed" in patch) out.connectRibbonDismissed = patch.connectRibbonDismissed === true;
  return out as ChartViewPrefs;
}
