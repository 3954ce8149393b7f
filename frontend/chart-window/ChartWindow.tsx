import { useEffect, useRef } from "react";
import { currentWindowLabel } from "../feeds/core";
import { openChartWindow } from "../shell/tabs/open-window";
import type { BootRequest } from "../shell/tabs/tabs-model";
import { useMenuTable } from "../shell/tabs/use-menu";
import { ChartDialogs, chartCanvasPng } from "./ChartDialogs";
import { chartOwner, chartPrefsKey } from "./keys";
import "../shell/placeholder.css";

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

/**
 * The TPO chart of one tab or window. Until the chart itself is mounted here it holds
 * the chart's place: its keys, its menu items for new charts and its symbol report.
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

  const area = useRef<HTMLElement>(null);
  return (
    <section
      ref={area}
      className="vm-placeholder"
      aria-label="TPO chart"
      data-chart-label={label}
      data-prefs-key={prefsKey}
      data-owner={owner}
    >
      <div className="vm-placeholder-card">
        <p className="vm-placeholder-title">TPO chart</p>
        <p className="vm-placeholder-line">The chart opens here.</p>
        <p className="vm-placeholder-meta">
          {label} · {prefsKey}
        </p>
      </div>
      <ChartDialogs
        label={label}
        active={active}
        capturePng={() => chartCanvasPng(area.current)}
        context={{ view: "multi", symbol: "Chart", feedStatus: "none" }}
      />
    </section>
  );
}
