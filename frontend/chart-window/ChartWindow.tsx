import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { datasetKeyOf, sampleDataset, type ChartDataset } from "../chart/chartDefaults";
import { TpoChartCanvas, type PaintInfo } from "../chart/TpoChartCanvas";
import { allOffPrefs } from "../feeds/chart-prefs";
import { currentWindowLabel } from "../feeds/core";
import { openChartWindow } from "../shell/tabs/open-window";
import type { BootRequest } from "../shell/tabs/tabs-model";
import { useMenuTable } from "../shell/tabs/use-menu";
import { chartFrameBack, noteChartPainted, noteChartTiming, subscribeChartFrame } from "./chartChecks";
import { chartOwner, chartPrefsKey } from "./keys";
import { createMultiView, type MultiViewPrefs } from "./multiView";

export interface ChartWindowProps {
  /** The chart's label; the window label when absent. */
  instanceLabel?: string;
  /** True while its tab is the visible one. */
  active?: boolean;
  /** The tabs shell's "+" counter: a change while active starts a new chart tab. */
  newChartSignal?: number;
  onNewChart?: (boot?: BootRequest) => void;
  /** The chart's symbol ("Chart" when it has none) and its feed. */
  onSymbol?: (symbol: string, feed: string | undefined) => void;
}

/** The seed of the sample a chart starts with. */
const SAMPLE_SEED = 42;

const DAY_MS = 86_400_000;
let sharedSample: { seed: number; day: number; dataset: ChartDataset } | null = null;

/**
 * The sample of a seed as of today. The same seed on the same UTC day gives the
 * same sessions, so every chart of the page shares one dataset (and with it the
 * profiles built from it).
 */
function todaysSample(seed: number, nowMs: number): ChartDataset {
  const day = Math.floor(nowMs / DAY_MS);
  if (sharedSample === null || sharedSample.seed !== seed || sharedSample.day !== day) {
    const t = performance.now();
    sharedSample = { seed, day, dataset: sampleDataset(seed, nowMs) };
    noteChartTiming("sampleMs", performance.now() - t);
  }
  return sharedSample.dataset;
}

/**
 * The TPO chart of one tab or window: for now the sample (seed 42) with the
 * first-start profile sets, drawn as the multi-day chart; its keys, its menu items
 * for new charts and its symbol report.
 */
export function ChartWindow({
  instanceLabel,
  active = true,
  newChartSignal = 0,
  onNewChart,
  onSymbol,
}: ChartWindowProps) {
  const windowLabel = currentWindowLabel();
  const label = instanceLabel ?? windowLabel;
  const prefsKey = chartPrefsKey(label);
  const owner = chartOwner(windowLabel, label);

  // A chart in a tab that was never shown builds nothing yet.
  const [shown, setShown] = useState(active);
  useEffect(() => {
    if (active) setShown(true);
  }, [active]);
  const dataset = useMemo(() => (shown ? todaysSample(SAMPLE_SEED, Date.now()) : null), [shown]);
  const multiView = useMemo(() => createMultiView(), []);
  const view = useMemo(() => {
    if (dataset === null) return null;
    const t = performance.now();
    const v = multiView(allOffPrefs as unknown as MultiViewPrefs, dataset);
    noteChartTiming("dayGroupsMs", performance.now() - t);
    return v;
  }, [dataset, multiView]);
  // The desktop self-check may ask for a day to be framed; otherwise none is.
  const frameBack = useSyncExternalStore(subscribeChartFrame, chartFrameBack);
  const frameDay = view !== null && frameBack > 0 ? view.groups[view.groups.length - frameBack]?.date : undefined;
  const onPaint = useCallback((info: PaintInfo) => noteChartPainted(info.result?.columns ?? 0, Date.now()), []);

  const symbolReport = useRef(onSymbol);
  symbolReport.current = onSymbol;
  useEffect(() => {
    // No symbol is loaded yet, so the report is "Chart" without a feed, once.
    symbolReport.current?.("Chart", undefined);
  }, []);

  // Without a symbol picker the new chart opens without a boot request.
  useMenuTable(
    {
      "new-chart-tab": () => onNewChart?.(),
      "new-chart-window": () => void openChartWindow(),
    },
    active,
  );

  const activeNow = useRef(active);
  activeNow.current = active;
  const seenSignal = useRef(newChartSignal);
  useEffect(() => {
    if (newChartSignal === seenSignal.current) return;
    seenSignal.current = newChartSignal;
    if (newChartSignal !== 0 && activeNow.current) onNewChart?.();
  }, [newChartSignal, onNewChart]);

  return (
    <section
      aria-label="TPO chart"
      data-chart-label={label}
      data-prefs-key={prefsKey}
      data-owner={owner}
      style={{ position: "absolute", inset: 0, background: view?.theme.bg }}
    >
      {view !== null && dataset !== null && (
        <TpoChartCanvas
          groups={view.groups}
          options={view.options}
          theme={view.theme}
          camKey="multi"
          datasetKey={datasetKeyOf(dataset)}
          frameDay={frameDay}
          onPaint={onPaint}
        />
      )}
    </section>
  );
}
