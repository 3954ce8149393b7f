// Everything a chart hands its canvas and its alerts besides the profile
// columns: the reference rays of every family, gap boxes, the level list, the
// held levels and their standing lines, the cumulative profiles, the VWAP and
// CVD views, and the swept references. One builder per chart; each step is a
// memo cell over exactly the values it reads, so a pointer move or a style
// change rebuilds no reference, and a live batch only what reads the newest day.

import type { AlertRef } from "../../analytics/alerts";
import type { LevelLine } from "../../analytics/levelLines";
import type { Profile } from "../../analytics/profile";
import { createSetCompositeBuilder, type CompositeProfile } from "../../analytics/setComposite";
import { setChains } from "../../analytics/setGaps";
import { cessationOf } from "../../analytics/statusChips";
import {
  clusterRefs,
  dropRefsMatchedBy,
  dropRefsMatchedByOwnPrice,
  dropRefsMatchingOwnPrice,
  type RefCluster,
  type Reference,
} from "../../analytics/weakRefs";
import { trackLvnRefs, trackSinglePrintRefs } from "../../analytics/carriedRefs";
import type { ChartDataset } from "../../chart/chartDefaults";
import type { ChartViewPrefs, CumFamily } from "../../chart/chartViewPrefs";
import type { ChartDerived } from "../../chart/derive/pipeline";
import { keepEqual, memoCell } from "../../chart/derive/memoCell";
import type { ProfileGroup, ProfileGroupColumn } from "../../chart/layout";
import type { CumulativeProfileView, CvdView, GapMark, ReferenceRay, VwapView } from "../../chart/paint/overlays";
import type { ProfileSet } from "../../chart/profileSets";
import { WeakMemo } from "../../analytics/profile";
import { HeldPruner, type HeldReference, type ManualZone, type SweepRef } from "../prefs/levelSets";
import type { WeakStackRef } from "../reads/chartReads";
import { createDayBases, type BaseDay } from "./dayBases";
import {
  createExtremeTracker,
  createWeakTracker,
  gapInputs,
  lvnInputs,
  poorInputs,
  sessionHiLoInputs,
  singlePrintInputs,
  weakInputs,
} from "./familyInputs";
import { cessationRay, levelList, nakedPocLines, priorRays, type VwapLineValue } from "./levelList";
import { createNakedVpocTracker, type VpocColumn } from "./nakedVpocs";
import {
  columnEnd,
  columnIndexOf,
  columnSetId,
  gapBoxes,
  gapFillRays,
  lvnRays,
  placeGaps,
  poorRays,
  sessionHiLoRays,
  singlePrintRays,
  virginRays,
  weakRays,
  weakStacksOf,
  type ColumnIndex,
  type RayLook,
  type VpocSourceDay,
} from "./referenceRays";
import {
  heldLines,
  nextHeldLevels,
  sessionExtremesOf,
  sweepLevelsOf,
  sweepRefsOfGaps,
  sweepRefsOfRays,
  uniqueRefs,
} from "./sweepRefs";
import {
  chartVwapValue,
  cumulativeFieldsOf,
  cumulativeInput,
  cumulativeSlots,
  cumulativeStyleOf,
  cumulativeView,
  type CumulativeFields,
  type CumulativeStyle,
  cvdViewOf,
  groupsHaveSides,
  liveVwapProfiles,
  vwapViewOf,
  type VwapAnchor,
} from "./volumeViews";

export interface ChartReferencesInput {
  readonly derived: ChartDerived;
  readonly prefs: ChartViewPrefs;
  /** For the held levels' session extremes: every dataset session inside the dataset's own window. */
  readonly dataset: Pick<ChartDataset, "sessions" | "window">;
  /** The levels store's held levels, switch and the user's lines and zones. */
  readonly held: readonly HeldReference[];
  readonly holdLevels: boolean;
  readonly manualLines: readonly LevelLine[];
  readonly manualZones: readonly ManualZone[];
  /** The level lines of armed and active plans. */
  readonly planLines: readonly LevelLine[];
  /** A live feed builds the newest session. */
  readonly feedLive: boolean;
  readonly nowMs: number;
  readonly vwapAnchor: VwapAnchor;
}

export interface ChartReferences {
  readonly virginRays: readonly ReferenceRay[];
  /** Every other ray: weak, poor, session high/low, single prints, LVN, gap fills, held lines, prior periods, cessation. */
  readonly weakRays: readonly ReferenceRay[];
  readonly gaps: readonly GapMark[];
  /** The chart's whole level list (naked POCs, VWAP, plans, the user's lines). */
  readonly levelLines: readonly LevelLine[];
  readonly zones: readonly ManualZone[];
  readonly cumulative: CumulativeProfileView | undefined;
  readonly cumulative2: CumulativeProfileView | undefined;
  readonly vwapView: VwapView | undefined;
  readonly cvdView: CvdView | undefined;
  readonly vwapValue: VwapLineValue | null;
  /** The references generated now (each key once). */
  readonly sweepRefs: readonly SweepRef[];
  /** The untested references: what the reads cluster and the alerts engine sweeps. The same list while its levels are. */
  readonly sweepLevels: readonly AlertRef[];
  /** The weak references as stacks: each one's anchor and the number of periods stacked there. */
  readonly weakStacks: readonly WeakStackRef[];
  /** The held levels after upkeep: `input.held` itself when nothing changed (or holding is off). */
  readonly held: readonly HeldReference[];
}

const none: readonly never[] = Object.freeze([]);

/** The nearest weak reference above and below a price (what the plan handles weakAbove and weakBelow read). */
export function nearestWeak(
  levels: readonly AlertRef[],
  price: number | undefined,
): { above?: number; below?: number } {
  const out: { above?: number; below?: number } = {};
  if (price === undefined || !Number.isFinite(price)) return out;
  for (const l of levels) {
    if (l.kind !== "weak") continue;
    if (l.price > price && (out.above === undefined || l.price < out.above)) out.above = l.price;
    if (l.price < price && (out.below === undefined || l.price > out.below)) out.below = l.price;
  }
  return out;
}

const vpocColumns = new WeakMemo<ProfileGroupColumn, VpocColumn>();

/** The naked-VPOC rule's days from the day groups: one record per column, the same while the column is. */
function vpocDaysOf(groups: readonly ProfileGroup[], genSets: readonly string[]): VpocSourceDay[] {
  const gen = new Set(genSets);
  const out: VpocSourceDay[] = [];
  for (const group of groups) {
    if (group.composite) continue;
    const columns = group.cols.map((col) => {
      const setId = columnSetId(col);
      const showVolume = col.style?.showVolume !== false && (gen.size === 0 || gen.has(setId));
      return vpocColumns.get(col, showVolume ? "1" : "0", () => ({
        setId,
        vpoc: col.profile.vpoc,
        rangeLow: col.profile.rangeLow,
        rangeHigh: col.profile.rangeHigh,
        showVolume,
        endTime: columnEnd(col),
      }));
    });
    out.push({ group, cols: group.cols, columns });
  }
  return out;
}

/** Two records with the same fields holding the same values. */
function sameShallow<T extends object>(a: T, b: T): boolean {
  const ka = Object.keys(a) as (keyof T)[];
  return ka.length === Object.keys(b).length && ka.every((k) => Object.is(a[k], b[k]));
}

const sameSet = <T>(a: ReadonlySet<T>, b: ReadonlySet<T>) => a.size === b.size && [...a].every((x) => b.has(x));

/** Two level lists naming the same levels in the same order (a colour change rebuilds the references, not their levels). */
function sameLevels(a: readonly AlertRef[], b: readonly AlertRef[]): boolean {
  return (
    a.length === b.length &&
    a.every((x, i) => {
      const y = b[i];
      return x.key === y.key && x.kind === y.kind && x.price === y.price && x.label === y.label;
    })
  );
}

const sameStacks = (a: readonly WeakStackRef[], b: readonly WeakStackRef[]) =>
  a.length === b.length && a.every((x, i) => x.anchor === b[i].anchor && x.periods === b[i].periods);

/** One builder per chart: its memo cells remember the chart's last inputs. */
export function createChartReferences(): (input: ChartReferencesInput) => ChartReferences {
  const enabledSets = memoCell((sets: readonly ProfileSet[]) => sets.filter((s) => s.enabled));
  const look = memoCell(
    (
      lineColors: Readonly<Record<string, string>>,
      textColors: Readonly<Record<string, string>>,
      up: string,
      down: string,
      mode: string,
      sets: readonly ProfileSet[],
    ): RayLook => ({ lineColors, textColors, up, down, mode, setNames: new Map(sets.map((s) => [s.id, s.name])) }),
  );
  const index = memoCell((groups: readonly ProfileGroup[]): ColumnIndex => columnIndexOf(groups));

  // Naked VPOCs
  const vpocDays = memoCell(vpocDaysOf);
  const vpocTracker = createNakedVpocTracker();
  const nakeds = memoCell(
    (days: readonly VpocSourceDay[], mode: ChartViewPrefs["virginScope"], ids: readonly string[]) =>
      vpocTracker(days, { mode, setIds: ids }),
  );
  const virgin = memoCell(
    (
      found: ReturnType<typeof vpocTracker>,
      days: readonly VpocSourceDay[],
      l: RayLook,
      lineWidth: number,
      lineStyle: ChartViewPrefs["virginLineStyle"],
    ) => virginRays(found, days, l, { lineWidth, lineStyle }),
  );

  // Day bases and the families over them
  const dayBases = createDayBases();
  const bases = memoCell(
    (
      sessions: ChartDerived["sessionsInRange"],
      sets: readonly ProfileSet[],
      vaPercent: number,
      metric: ChartViewPrefs["metric"],
      ibPeriods: number,
      tickMult: number,
      baseConfig: ChartDerived["baseConfig"],
      afterCloseOn: boolean,
    ) => dayBases({ sessions, sets, vaPercent, metric, ibPeriods, tickMult, baseConfig, afterCloseOn }),
  );
  const weakDays = memoCell(weakInputs);
  const weakTracker = createWeakTracker();
  const weakOpen = memoCell(
    (days: ReturnType<typeof weakInputs>, mode: ChartViewPrefs["weakScope"], ids: readonly string[]) =>
      weakTracker(days, { mode, setIds: ids }),
  );
  const poorCandidateTracker = createExtremeTracker("poor");
  const poorCandidates = memoCell(
    (days: ReturnType<typeof weakInputs>, mode: ChartViewPrefs["weakScope"], ids: readonly string[]) =>
      poorCandidateTracker(days, { mode, setIds: ids }),
  );
  const weakClusters = memoCell((open: readonly Reference[], poor: readonly Reference[]) =>
    dropRefsMatchedBy(clusterRefs(open), poor),
  );
  const poorDays = memoCell(poorInputs);
  const poorTracker = createExtremeTracker("poor");
  const poorOpen = memoCell(
    (days: ReturnType<typeof poorInputs>, mode: ChartViewPrefs["poorScope"], ids: readonly string[]) =>
      poorTracker(days, { mode, setIds: ids }),
  );
  const weakShown = memoCell((weak: readonly RefCluster[], poor: readonly Reference[]) =>
    dropRefsMatchedByOwnPrice(weak, poor),
  );
  const weakRayList = memoCell(weakRays);
  const poorRayList = memoCell(poorRays);
  const hiloDays = memoCell(sessionHiLoInputs);
  const hiloTracker = createExtremeTracker("sessionhilo");
  const hiloOpen = memoCell(
    (days: ReturnType<typeof sessionHiLoInputs>, mode: ChartViewPrefs["sessionHiLoScope"], ids: readonly string[]) =>
      hiloTracker(days, { mode, setIds: ids }),
  );
  const hiloShown = memoCell((hilo: readonly Reference[], weak: readonly RefCluster[]) =>
    dropRefsMatchingOwnPrice(hilo, weak),
  );
  const hiloRayList = memoCell(sessionHiLoRays);
  const spDays = memoCell(singlePrintInputs);
  const spOpen = memoCell(
    (days: ReturnType<typeof singlePrintInputs>, mode: ChartViewPrefs["spScope"], ids: readonly string[]) =>
      trackSinglePrintRefs(days, { mode, setIds: ids }),
  );
  const spRayList = memoCell(singlePrintRays);
  const lvnDays = memoCell((days: readonly BaseDay[], gen: readonly string[], interiorMax: number, edgeMax: number) =>
    lvnInputs(days, gen, { interiorMax, edgeMax }),
  );
  const lvnOpen = memoCell(
    (days: ReturnType<typeof lvnInputs>, mode: ChartViewPrefs["lvnScope"], ids: readonly string[]) =>
      trackLvnRefs(days, { mode, setIds: ids }),
  );
  const lvnRayList = memoCell(lvnRays);
  const gapDays = memoCell(gapInputs);
  const gapList = memoCell(setChains);
  const placedGaps = memoCell(placeGaps);
  const boxes = memoCell(gapBoxes);
  const fillRays = memoCell(gapFillRays);
  const gapSweep = memoCell(sweepRefsOfGaps);

  // Swept references and held levels
  const sweepRefs = memoCell((...rays: (readonly ReferenceRay[])[]) => rays.flatMap(sweepRefsOfRays));
  const allRefs = memoCell((fromRays: readonly SweepRef[], fromGaps: readonly SweepRef[]) =>
    uniqueRefs([...fromRays, ...fromGaps]),
  );
  const extremes = memoCell((sessions: ChartDataset["sessions"], window: ChartDataset["window"], tickSize: number) =>
    sessionExtremesOf({ sessions, window }, tickSize),
  );
  const pruner = new HeldPruner();
  const heldNext = memoCell(
    (held: readonly HeldReference[], refs: readonly SweepRef[], ex: ReturnType<typeof sessionExtremesOf>) => {
      const next = nextHeldLevels(held, refs as readonly HeldReference[], ex, (l, b) => pruner.prune(l, b));
      // An upkeep that changed nothing answers the stored list itself: nothing is written.
      return next.length === held.length && next.every((h, i) => h === held[i]) ? held : next;
    },
  );
  const heldLineList = memoCell(heldLines);
  const sweepLevels = memoCell(sweepLevelsOf);
  const levelsKept = keepEqual(sameLevels);
  const stacks = memoCell(weakStacksOf);
  const stacksKept = keepEqual(sameStacks);

  // Standing lines and the rest of the rays
  const prior = memoCell(priorRays);
  const cessation = memoCell(
    (
      focus: Profile | undefined,
      lineColors: Readonly<Record<string, string>>,
      textColors: Readonly<Record<string, string>>,
      mode: string,
    ) => cessationRay(focus === undefined ? null : cessationOf(focus), lineColors, textColors, mode),
  );
  const others = memoCell(
    (
      weak: readonly ReferenceRay[],
      poor: readonly ReferenceRay[],
      hilo: readonly ReferenceRay[],
      sp: readonly ReferenceRay[],
      lvn: readonly ReferenceRay[],
      fills: readonly ReferenceRay[],
      held: readonly ReferenceRay[],
      priorLines: readonly ReferenceRay[],
      cess: ReferenceRay | null,
    ) => [...weak, ...poor, ...hilo, ...sp, ...lvn, ...fills, ...held, ...priorLines, ...(cess === null ? [] : [cess])],
  );

  // Level list
  const nakedPocs = memoCell(nakedPocLines);
  const vwapValue = memoCell(
    (
      focus: Profile | undefined,
      composite: boolean,
      on: boolean,
      period: number,
      sessions: ChartDerived["sessionsInView"],
      focusIndex: number,
      window: ChartDerived["activeWindow"],
      afterCloseOn: boolean,
    ) => chartVwapValue({ focus, composite, anchor: { on, period }, sessions, focusIndex, window, afterCloseOn }),
  );
  const levels = memoCell(
    (
      pocs: readonly LevelLine[],
      vwap: VwapLineValue | null,
      plans: readonly LevelLine[],
      manual: readonly LevelLine[],
    ) => levelList({ nakedPocs: pocs, vwap, planLines: plans, manualLines: manual }),
  );

  // Volume overlays
  const compositeCell = () => {
    const build = createSetCompositeBuilder();
    const fieldsKept = keepEqual(sameShallow<CumulativeFields>);
    const cell = memoCell(
      (
        fields: CumulativeFields,
        sessions: ChartDerived["sessionsInView"],
        sets: readonly ProfileSet[],
        tickMult: number,
        baseConfig: ChartDerived["baseConfig"],
      ) => build(cumulativeInput(fields, sessions, sets, tickMult, baseConfig, baseConfig.tickSize ?? 0.25)),
    );
    return (
      fields: CumulativeFields,
      ...rest: [ChartDerived["sessionsInView"], readonly ProfileSet[], number, ChartDerived["baseConfig"]]
    ) => cell(fieldsKept(fields), ...rest);
  };
  const compositeOf: Record<CumFamily, ReturnType<typeof compositeCell>> = {
    cum: compositeCell(),
    cum2: compositeCell(),
    ccum: compositeCell(),
    ccum2: compositeCell(),
  };
  const viewCell = () => {
    const styleKept = keepEqual(sameShallow<CumulativeStyle>);
    const cell = memoCell(cumulativeView);
    return (c: CompositeProfile | null, style: CumulativeStyle, dock: "left" | "right", step: number, mode: string) =>
      cell(c, styleKept(style), dock, step, mode);
  };
  const views = [viewCell(), viewCell()];
  const liveKept = keepEqual(sameSet<Profile>);
  const vwapView = memoCell(
    (
      groups: readonly ProfileGroup[],
      sets: readonly string[],
      width: number,
      bandWidth: number,
      bandCount: number,
      bandColors: readonly string[],
      mode: string,
      themeVwap: string,
      live: ReadonlySet<Profile>,
    ) =>
      vwapViewOf(
        groups,
        {
          vwapSets: sets,
          vwapWidth: width,
          vwapBandWidth: bandWidth,
          vwapBandCount: bandCount,
          vwapBandColors: bandColors,
          chartMode: mode,
        },
        { vwap: themeVwap },
        live,
      ),
  );
  const sides = memoCell(groupsHaveSides);
  const cvd = memoCell(
    (
      on: boolean,
      pos: string,
      neg: string,
      width: number,
      height: number,
      opacity: number,
      mode: ChartViewPrefs["chartMode"],
      has: boolean,
    ) =>
      cvdViewOf(
        {
          cvdOn: on,
          cvdPosColor: pos,
          cvdNegColor: neg,
          cvdLineWidth: width,
          cvdStripHeight: height,
          cvdOpacity: opacity,
          chartMode: mode,
        },
        has,
      ),
  );

  return (input) => {
    const { derived: d, prefs: p } = input;
    const th = d.theme;
    const groups = d.dayGroups;
    const l = look(p.refLineColors, p.refTextColors, th.up, th.down, p.chartMode, p.profileSets);
    const ix = index(groups);
    const refsOn = groups.length > 0;

    // 2. Naked VPOC rays.
    let vRays: readonly ReferenceRay[] = none;
    if (p.autoRefsOn && refsOn) {
      const days = vpocDays(groups, p.virginGenSets);
      vRays = virgin(nakeds(days, p.virginScope, p.virginRepairSets), days, l, p.virginLineWidth, p.virginLineStyle);
    }

    // 3-11. The families over the day bases.
    const needBases = p.weakRefsOn || p.poorRefsOn || p.sessionHiLoOn || p.singlePrintsOn || p.lvnOn || p.gapsOn;
    const b: readonly BaseDay[] = needBases
      ? bases(
          d.sessionsInRange,
          enabledSets(p.profileSets),
          p.vaPercent,
          p.metric,
          p.ibPeriods,
          d.tickMult,
          d.baseConfig,
          p.afterCloseOn,
        )
      : none;
    let weak: readonly RefCluster[] = none;
    if (p.weakRefsOn) {
      const wd = weakDays(b, p.weakGenSets, p.weakSourceSets);
      weak = weakClusters(
        weakOpen(wd, p.weakScope, p.weakRepairSets),
        poorCandidates(wd, p.weakScope, p.weakRepairSets),
      );
    }
    const poor: readonly Reference[] = p.poorRefsOn
      ? poorOpen(poorDays(b, p.poorGenSets), p.poorScope, p.poorRepairSets)
      : none;
    const shownWeak = p.weakRefsOn ? weakShown(weak, poor) : none;
    const wRays = p.weakRefsOn ? weakRayList(shownWeak, ix, l) : none;
    const pRays = p.poorRefsOn ? poorRayList(poor, ix, l) : none;
    let hRays: readonly ReferenceRay[] = none;
    if (p.sessionHiLoOn) {
      const hd = hiloDays(b, p.sessionHiLoGenSets, p.poorRefsOn ? p.poorGenSets : null);
      hRays = hiloRayList(hiloShown(hiloOpen(hd, p.sessionHiLoScope, p.sessionHiLoRepairSets), weak), ix, l);
    }
    const sRays = p.singlePrintsOn ? spRayList(spOpen(spDays(b, p.spGenSets), p.spScope, p.spRepairSets), ix, l) : none;
    const lRays = p.lvnOn
      ? lvnRayList(
          lvnOpen(lvnDays(b, p.lvnGenSets, p.lvnInteriorMax, p.lvnEdgeMax), p.lvnScope, p.lvnRepairSets),
          ix,
          l,
        )
      : none;
    let gapMarks: readonly GapMark[] = none;
    let fills: readonly ReferenceRay[] = none;
    let gapRefs: readonly SweepRef[] = none;
    if (p.gapsOn) {
      const placed = placedGaps(gapList(gapDays(b, p.gapGenSets), p.gapMode), ix, l, p.gapMode);
      gapMarks = boxes(placed, p.gapIncludeRay);
      if (p.gapIncludeRay) fills = fillRays(placed, l, p.gapMode);
      gapRefs = gapSweep(placed, th.up, th.down);
    }

    // 12-16. Swept references, held levels and their lines.
    const refs = allRefs(sweepRefs(vRays, wRays, pRays, hRays, sRays, lRays), gapRefs);
    let held = input.held;
    let hLines: readonly ReferenceRay[] = none;
    if (input.holdLevels) {
      held = heldNext(
        input.held,
        refs,
        extremes(input.dataset.sessions, input.dataset.window, d.baseConfig.tickSize ?? 0.25),
      );
      hLines = heldLineList(held, refs);
    }
    const swept = levelsKept(sweepLevels(refs, input.holdLevels ? held : null));

    const rest = others(
      wRays,
      pRays,
      hRays,
      sRays,
      lRays,
      fills,
      hLines,
      prior(d.priorLevelLines()),
      p.cessationOn ? cessation(d.focusProfile, p.refLineColors, p.refTextColors, p.chartMode) : null,
    );

    // 17. The level list.
    const composite = p.view === "composite";
    const vwap = p.showVwap
      ? vwapValue(
          d.focusProfile,
          composite,
          input.vwapAnchor.on,
          input.vwapAnchor.period,
          d.sessionsInView,
          d.focusIndex,
          d.activeWindow,
          p.afterCloseOn,
        )
      : null;
    const pocs = p.autoRefsOn ? nakedPocs(d.mainProfiles, composite ? d.focusIndex : d.newestIndex) : none;
    const lines = levels(pocs, vwap, input.planLines, input.manualLines);

    // Cumulative profiles, VWAP and CVD.
    const step = (d.baseConfig.tickSize ?? 0.25) * d.tickMult;
    const slots = cumulativeSlots(p);
    const cum = slots.map((slot, i) => {
      if (slot === null) return undefined;
      const f = slot.family;
      const c = compositeOf[f](cumulativeFieldsOf(p, f), d.sessionsInView, p.profileSets, d.tickMult, d.baseConfig);
      return views[i](c, cumulativeStyleOf(p, f), slot.dock, step, p.chartMode);
    });
    const vwapShown =
      !composite && p.showVwap && refsOn
        ? vwapView(
            groups,
            p.vwapSets,
            p.vwapWidth,
            p.vwapBandWidth,
            p.vwapBandCount,
            p.vwapBandColors,
            p.chartMode,
            th.vwap,
            liveKept(liveVwapProfiles(groups, input.feedLive, input.nowMs)),
          )
        : undefined;

    return {
      virginRays: vRays,
      weakRays: rest,
      gaps: gapMarks,
      levelLines: lines,
      zones: input.manualZones,
      cumulative: cum[0],
      cumulative2: cum[1],
      vwapView: vwapShown,
      cvdView: cvd(
        p.cvdOn,
        p.cvdPosColor,
        p.cvdNegColor,
        p.cvdLineWidth,
        p.cvdStripHeight,
        p.cvdOpacity,
        p.chartMode,
        sides(groups),
      ),
      vwapValue: vwap,
      sweepRefs: refs,
      sweepLevels: swept,
      weakStacks: stacksKept(stacks(shownWeak, ix)),
      held,
    };
  };
}
