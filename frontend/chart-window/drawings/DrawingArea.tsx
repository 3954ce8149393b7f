// The part of a chart area that follows the drawings: it hands the canvas its
// drawing inputs and callbacks (the canvas itself comes from the chart window, as a
// function of them) and shows the drawing toolbar and the drawing menu.
//
// The chart's reference lines and manual zones come in through `levels` and go to the
// canvas as they are shown under the hide-all switch; without `levels` the canvas
// gets neither from here.

import { useMemo, type ReactNode } from "react";
import type { LevelLine } from "../../analytics/levelLines";
import type { PriceZone } from "../../chart/paint/overlays";
import { ChartDrawingControls } from "./ChartDrawingControls";
import type { ChartDrawingsStore } from "./drawings-store";
import { shownReferences, shownZones, type ChartLevels } from "./shownLevels";
import { useChartDrawings, type CanvasDrawingProps } from "./useChartDrawings";

/** What the canvas gets from the drawing area. */
export interface AreaCanvasProps extends CanvasDrawingProps {
  readonly references?: readonly LevelLine[];
  readonly zones?: readonly PriceZone[];
}

export interface DrawingAreaProps {
  readonly store: ChartDrawingsStore;
  readonly hasProfiles: boolean;
  readonly toolbarHidden: boolean;
  readonly onShowToolbar: () => void;
  readonly onExport?: () => void;
  /** The chart's level list and manual zones, with the view that draws them. */
  readonly levels?: ChartLevels<LevelLine, PriceZone>;
  readonly children: (drawing: AreaCanvasProps) => ReactNode;
}

export function DrawingArea({
  store,
  hasProfiles,
  toolbarHidden,
  onShowToolbar,
  onExport,
  levels,
  children,
}: DrawingAreaProps) {
  const drawings = useChartDrawings(store);
  const { allHidden } = drawings.state;
  const references = levels?.references;
  const zones = levels?.zones;
  const view = levels?.view ?? "multi";
  const shown = useMemo(
    () =>
      references === undefined || zones === undefined
        ? null
        : { references: shownReferences(references, { allHidden, view }), zones: shownZones(zones, allHidden) },
    [references, zones, view, allHidden],
  );
  const canvas: AreaCanvasProps = shown === null ? drawings.canvasProps : { ...drawings.canvasProps, ...shown };
  return (
    <>
      {children(canvas)}
      <ChartDrawingControls
        drawings={drawings}
        hasProfiles={hasProfiles}
        toolbarHidden={toolbarHidden}
        onShowToolbar={onShowToolbar}
        onExport={onExport}
      />
    </>
  );
}
