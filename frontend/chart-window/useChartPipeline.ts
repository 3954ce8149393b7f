// The chart pipeline for a component: one pipeline per chart, run whenever one of
// its inputs changes; the expand choices of the day columns; and the selection that
// follows the newest session when a new one arrives.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { VapSource } from "../analytics/profileConfig";
import type { ChartDataset } from "../chart/chartDefaults";
import { noteChartDerived, noteChartTiming } from "./chartChecks";
import { keepExpand, noExpandChoices, toggleExpand, undoExpand, type PendingExpand } from "./expandOverrides";
import {
  createChartPipeline,
  keptSelIndex,
  type ChartDerived,
  type LivePrice,
  type ReplayView,
} from "../chart/derive/pipeline";
import type { ChartViewPrefs } from "./prefs/viewPrefs";

export interface UseChartPipelineArgs {
  /** Null while the chart builds nothing yet (a tab never shown). */
  readonly dataset: ChartDataset | null;
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  readonly replay?: ReplayView | null;
  readonly livePrice?: LivePrice | null;
  readonly vap?: VapSource;
}

export interface ChartPipelineApi {
  readonly derived: ChartDerived | null;
  readonly pendingExpand: PendingExpand | null;
  /** Flips a day column's expanded part (`shown`: what the column shows now). */
  readonly toggleExpand: (setId: string, date: string, shown: boolean) => void;
  readonly keepExpand: () => void;
  readonly undoExpand: () => void;
}

export function useChartPipeline(args: UseChartPipelineArgs): ChartPipelineApi {
  const { dataset, prefs, setPrefs, replay, livePrice, vap } = args;
  const pipeline = useMemo(() => createChartPipeline(), []);
  const [expand, setExpand] = useState(noExpandChoices);
  const derived = useMemo(() => {
    if (dataset === null) return null;
    const t = performance.now();
    const d = pipeline({ dataset, prefs, replay, livePrice, vap, expandOverrides: expand.overrides, now: Date.now });
    // The first build of the page, for the desktop check's start timing; every build for its bench mode.
    noteChartTiming("dayGroupsMs", performance.now() - t);
    noteChartDerived(performance.now() - t);
    return d;
  }, [pipeline, dataset, prefs, replay, livePrice, vap, expand.overrides]);

  // A new newest session: a selection of the former newest follows the newest again.
  const newest = useRef<{ day: string | undefined; index: number } | null>(null);
  const selIndex = prefs.selIndex;
  useEffect(() => {
    if (derived === null) return;
    const next = keptSelIndex(selIndex, newest.current, { day: derived.newestDay });
    newest.current = { day: derived.newestDay, index: derived.newestIndex };
    if (next !== selIndex) setPrefs({ selIndex: next });
  }, [derived, selIndex, setPrefs]);

  return {
    derived,
    pendingExpand: expand.pending,
    toggleExpand: useCallback((setId, date, shown) => setExpand((s) => toggleExpand(s, setId, date, shown)), []),
    keepExpand: useCallback(() => setExpand(keepExpand), []),
    undoExpand: useCallback(() => setExpand(undoExpand), []),
  };
}
