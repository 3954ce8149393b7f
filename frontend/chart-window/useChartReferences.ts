// A chart's references as a hook: the levels store of its symbol (lines, zones,
// held levels, hold and carry) and the reference builder run over the chart's
// derived data. The builder's memo cells keep every ray and view the same object
// while its inputs are, so the canvas repaints only what changed.

import { useEffect, useMemo, useState } from "react";
import type { GamePlan } from "../analytics/gamePlans";
import type { ChartDataset } from "../chart/chartDefaults";
import type { ChartDerived } from "../chart/derive/pipeline";
import { storeTicker } from "../store/tickerNames";
import type { ToastFn } from "../shell/ui/toast";
import { planLines } from "./chartPlans";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import { createChartReferences, type ChartReferences } from "./references/chartReferences";
import { vwapLiveMs, type VwapAnchor } from "./references/volumeViews";
import { useLevelsStore, type LevelsApi } from "./useLevelsStore";

export interface UseChartReferencesArgs {
  readonly derived: ChartDerived | null;
  readonly prefs: ChartViewPrefs;
  readonly dataset: ChartDataset;
  /** The chart's owner, for the store's writer token. */
  readonly owner: string;
  readonly toast: ToastFn;
  /** The chart's game plans: the armed and active ones draw their level lines. */
  readonly plans?: readonly GamePlan[];
  /** A live feed builds the newest session. */
  readonly feedLive?: boolean;
  readonly vwapAnchor?: VwapAnchor;
}

export interface ChartReferencesApi {
  readonly levels: LevelsApi;
  /** Null while the chart builds nothing yet. */
  readonly refs: ChartReferences | null;
}

const noPlans: readonly GamePlan[] = Object.freeze([]);
const noAnchor: VwapAnchor = Object.freeze({ on: false, period: 1 });

/** The store root of a dataset's levels: none for a dataset without a name (nothing is kept for it). */
export function levelsRootOf(dataset: Pick<ChartDataset, "source" | "name">): string | null {
  return dataset.source === "sample" || dataset.name !== "" ? storeTicker(dataset.source, dataset.name) : null;
}

export function useChartReferences(args: UseChartReferencesArgs): ChartReferencesApi {
  const { derived, prefs, dataset } = args;
  const plans = args.plans ?? noPlans;
  const feedLive = args.feedLive === true;
  const anchor = args.vwapAnchor ?? noAnchor;
  const storeSymbol = levelsRootOf(dataset);
  const levels = useLevelsStore({
    symbolKey: storeSymbol ?? dataset.instrument,
    storeSymbol,
    toast: args.toast,
    storeToken: `chart:${args.owner}`,
    initialHoldLevels: prefs.holdLevels,
    initialCarryLevels: prefs.carryLevels,
  });

  // The store's hold and carry switches follow the preferences that keep them.
  const { setHoldLevels, setCarryLevels } = levels;
  useEffect(() => setHoldLevels(prefs.holdLevels), [setHoldLevels, prefs.holdLevels]);
  useEffect(() => setCarryLevels(prefs.carryLevels), [setCarryLevels, prefs.carryLevels]);

  // The live VWAP mark goes out a while after the last trade: a clock tick then
  // rebuilds it even when no batch comes.
  const [clock, setClock] = useState(() => Date.now());
  useEffect(() => {
    if (!feedLive) return;
    const t = setTimeout(() => setClock(Date.now()), vwapLiveMs + 1000);
    return () => clearTimeout(t);
  }, [feedLive, derived, clock]);

  // Plan prices print with the day focus profile's precision.
  const theme = derived?.theme;
  const precision = derived?.dayFocusProfile?.config.pricePrecision ?? null;
  const plansShown = useMemo(
    () =>
      theme === undefined
        ? []
        : planLines(plans, {
            colors: { muted: theme.textMuted, down: theme.down, up: theme.up },
            precision,
            now: Date.now(),
          }),
    [plans, theme, precision],
  );

  const [build] = useState(createChartReferences);
  const { heldLevels, holdLevels, manualLines, manualZones } = levels;
  const refs = useMemo(
    () =>
      derived === null
        ? null
        : build({
            derived,
            prefs,
            dataset,
            held: heldLevels,
            holdLevels,
            manualLines,
            manualZones,
            planLines: plansShown,
            feedLive,
            // The clock state stands for "now" of the latest batch or tick.
            nowMs: Math.max(clock, Date.now()),
            vwapAnchor: anchor,
          }),
    [
      build,
      derived,
      prefs,
      dataset,
      heldLevels,
      holdLevels,
      manualLines,
      manualZones,
      plansShown,
      feedLive,
      clock,
      anchor,
    ],
  );

  // The held levels after upkeep (new references held, traded-through ones gone) are stored.
  const { setHeldLevels } = levels;
  const nextHeld = refs?.held;
  useEffect(() => {
    if (nextHeld !== undefined && nextHeld !== heldLevels) setHeldLevels(nextHeld);
  }, [nextHeld, heldLevels, setHeldLevels]);

  return { levels, refs };
}
