// What lies over and around the chart canvas in the chart area: the wheel,
// double-click and pan of the plain layout's price range, the zoom cluster, the
// sample watermark, the CSV drop target, and the replay transport and the
// debrief card handed in by the chart window.

import { memo, useEffect, useRef, useState, type DragEvent, type ReactNode } from "react";
import { plotMargins } from "../../chart/layout";
import { type PriceRange } from "../../chart/priceRange";
import type { DisplayOptions } from "../../chart/style";
import { HelpTip } from "../../shell/ui/HelpTip";
import { helpCards } from "../../shell/ui/help-cards";
import { IconButton } from "../../shell/ui/IconButton";
import { firstDroppedFile } from "./areaRules";
import "./area.css";

export interface ChartAreaProps {
  readonly view: "multi" | "composite";
  /** The canvas draws day groups: its camera takes the wheel and the zoom. */
  readonly hasGroups: boolean;
  readonly hasProfiles: boolean;
  readonly isSample: boolean;
  readonly dateAxis: DisplayOptions["dateAxis"];
  /** The explicit range, null while automatic. */
  readonly priceRange: PriceRange | null;
  /** One wheel step at a fraction of the plot's height (0 top); `out` zooms out. */
  readonly onWheelRange: (fraction: number, out: boolean) => void;
  readonly onDropRange: () => void;
  readonly onZoomIn: () => void;
  readonly onZoomOut: () => void;
  readonly onFit: () => void;
  readonly autoCenter: boolean;
  readonly onAutoCenter: () => void;
  /** Imports a dropped file; without it the area is no drop target. */
  readonly onDropFile?: (file: File) => void;
  readonly transport?: ReactNode;
  readonly quizCard?: ReactNode;
  /** The canvas (and its drawing layer). */
  readonly children: ReactNode;
}

const plotFraction = (el: HTMLElement, clientY: number, dateAxis: DisplayOptions["dateAxis"]): number => {
  const r = el.getBoundingClientRect();
  const m = plotMargins(dateAxis);
  const h = r.height - m.top - m.bottom;
  return h > 0 ? Math.min(1, Math.max(0, (clientY - r.top - m.top) / h)) : 0.5;
};

export function ChartArea(p: ChartAreaProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState(false);
  const latest = useRef(p);
  latest.current = p;

  // The wheel of the plain layout: a listener of our own, not passive, so the page does not scroll.
  useEffect(() => {
    const el = ref.current;
    if (el === null) return;
    const onWheel = (e: WheelEvent) => {
      const a = latest.current;
      // With day groups the canvas's camera has taken the wheel.
      if (a.hasGroups || !a.hasProfiles || e.defaultPrevented || e.deltaY === 0) return;
      e.preventDefault();
      a.onWheelRange(plotFraction(el, e.clientY, a.dateAxis), e.deltaY > 0);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  const dropTarget = p.onDropFile !== undefined;
  const onDragOver = (e: DragEvent) => {
    if (!dropTarget || !Array.from(e.dataTransfer.types).includes("Files")) return;
    e.preventDefault();
    if (!dragging) setDragging(true);
  };
  const onDragLeave = (e: DragEvent) => {
    // Leaving for a child of the area is no leave.
    if (e.relatedTarget instanceof Node && ref.current?.contains(e.relatedTarget)) return;
    setDragging(false);
  };
  const onDrop = (e: DragEvent) => {
    if (!dropTarget) return;
    e.preventDefault();
    setDragging(false);
    const file = firstDroppedFile(e.dataTransfer.files);
    if (file !== null) p.onDropFile?.(file);
  };

  return (
    <div
      ref={ref}
      className="vm-area"
      data-price-range={p.priceRange ? `${p.priceRange.min}:${p.priceRange.max}` : ""}
      onDoubleClick={() => {
        if (!p.hasGroups && p.priceRange !== null) p.onDropRange();
      }}
      onDragOver={onDragOver}
      onDragEnter={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      {p.children}
      {p.isSample && p.hasProfiles ? (
        <div className="vm-area-watermark" aria-hidden="true">
          Sample data
        </div>
      ) : null}
      {p.hasProfiles ? (
        <ZoomCluster
          view={p.view}
          ranged={p.priceRange !== null}
          autoCenter={p.autoCenter}
          onZoomIn={p.onZoomIn}
          onZoomOut={p.onZoomOut}
          onFit={p.onFit}
          onAutoCenter={p.onAutoCenter}
        />
      ) : null}
      {p.transport}
      {p.quizCard}
      {dragging ? (
        <div className="vm-area-drop" data-drop-overlay="">
          <span>Drop CSV to import</span>
        </div>
      ) : null}
    </div>
  );
}

/** The zoom buttons: memoised, as a live minute changes none of what they show. */
const ZoomCluster = memo(function ZoomCluster(p: {
  view: ChartAreaProps["view"];
  /** An explicit price range is set. */
  ranged: boolean;
  autoCenter: boolean;
  onZoomIn: () => void;
  onZoomOut: () => void;
  onFit: () => void;
  onAutoCenter: () => void;
}) {
  return (
    <HelpTip card={helpCards.zoomCluster} className="vm-zoom-cluster">
      <IconButton icon="plus" label="Zoom in (+)" onClick={p.onZoomIn} />
      <IconButton icon="minus" label="Zoom out (−)" onClick={p.onZoomOut} />
      <IconButton
        icon="refresh"
        label="Fit recent days (0 / double-click). Shift+double-click fits all history."
        active={p.ranged}
        onClick={p.onFit}
      />
      {p.view === "multi" ? (
        <HelpTip card={helpCards.autoCenter}>
          <IconButton
            icon="anchor"
            label={
              p.autoCenter
                ? "Auto center: on (drag the chart to release)"
                : "Auto center: keep the current price parked vertically"
            }
            active={p.autoCenter}
            onClick={p.onAutoCenter}
          />
        </HelpTip>
      ) : null}
    </HelpTip>
  );
});
