// A chart's references as a hook: the levels store of its symbol (lines, zones,
// held levels, hold and carry) and the reference builder run over the chart's
// derived data. The builder's memo cells keep every ray and view the same object
// while its inputs are, so the canvas repaints only what changed.

import { useEffect, useMemo, useRef, useState } from "react";
import type { AlertRef } from "../analytics/alerts";
import type { LevelLine } from "../analytics/levelLines";
import type { ChartDataset } from "../chart/chartDefaults";
import type { ChartDerived } from "../chart/derive/pipeline";
import { storeTicker } from "../store/tickerNames";
import type { ToastFn } from "../shell/ui/toast";
import type { ChartViewPrefs } from "./prefs/viewPrefs";
import { createChartReferences, nearestWeak, type ChartReferences } from "./references/chartReferences";
import { vwapLiveMs, type VwapAnchor } from "./references/volumeViews";
import { useLevelsStore, type LevelsApi } from "./useLevelsStore";

export interface UseChartReferencesArgs {
  readonly derived: ChartDerived | null;
  readonly prefs: ChartViewPrefs;
  readonly dataset: ChartDataset;
  /** The chart's owner, for the store's writer token. */
  readonly owner: string;
  readonly toast: ToastFn;
  /** The level lines of armed and active plans. */
  readonly planLines?: readonly LevelLine[];
  /** A live feed builds the newest session. */
  readonly feedLive?: boolean;
  readonly vwapAnchor?: VwapAnchor;
}

export interface ChartReferencesApi {
  readonly levels: LevelsApi;
  /** Null while the chart builds nothing yet. */
  readonly refs: ChartReferences | null;
  /** What the alerts engine checks price against, read when it checks. */
  readonly sweepLevels: () => readonly AlertRef[];
  /** The nearest weak reference above and below the current price. */
  readonly weakRef: { readonly current: { above?: number; below?: number } | null };
}

const noLines: readonly LevelLine[] = Object.freeze([]);
const noAnchor: VwapAnchor = Object.freeze({ on: false, period: 1 });
const noLevels: readonly AlertRef[] = Object.freeze([]);

/** The store root of a dataset's levels: none for a dataset without a name (nothing is kept for it). */
export function levelsRootOf(dataset: Pick<ChartDataset, "source" | "name">): string | null {
  return dataset.source === "sample" || dataset.name !== "" ? storeTicker(dataset.source, dataset.name) : null;
}

export function useChartReferences(args: UseChartReferencesArgs): ChartReferencesApi {
  const { derived, prefs, dataset } = args;
  const planLines = args.planLines ?? noLines;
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
            planLines,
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
      planLines,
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

  const latest = useRef(refs);
  latest.current = refs;
  const weakRef = useRef<{ above?: number; below?: number } | null>(null);
  weakRef.current = refs === null ? null : nearestWeak(refs.sweepLevels, derived?.currentPrice);
  const sweepLevels = useMemo(() => () => latest.current?.sweepLevels ?? noLevels, []);
  return { levels, refs, sweepLevels, weakRef };
}
