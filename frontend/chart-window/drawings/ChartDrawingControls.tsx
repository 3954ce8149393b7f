// The drawing controls of a chart area: the drawing toolbar (while the chart has
// profiles) and the open drawing's menu, wired to the chart's drawing edits.

import { useCallback } from "react";
import { findDrawing } from "../../chart/drawings/edits";
import { DrawingContextMenu } from "./DrawingContextMenu";
import { DrawingToolbar } from "./DrawingToolbar";
import type { ChartDrawings } from "./useChartDrawings";

export interface ChartDrawingControlsProps {
  readonly drawings: ChartDrawings;
  readonly hasProfiles: boolean;
  /** `hidePalette` and the action that shows the toolbar again. */
  readonly toolbarHidden: boolean;
  readonly onShowToolbar: () => void;
  /** The chart's PNG export; without one the toolbar offers none. */
  readonly onExport?: () => void;
}

export function ChartDrawingControls({
  drawings,
  hasProfiles,
  toolbarHidden,
  onShowToolbar,
  onExport,
}: ChartDrawingControlsProps) {
  const { store, state } = drawings;
  const menu = state.menu;
  const open = menu === null ? undefined : findDrawing(state, menu.id);
  const close = useCallback(() => store.closeDrawingMenu(), [store]);
  // Kept across renders so the memoised toolbar skips a live minute.
  const select = useCallback((tool: string) => store.selectDrawTool(tool), [store]);
  const { allHidden } = state;
  const toggleHidden = useCallback(() => store.setAllHidden(!allHidden), [store, allHidden]);
  return (
    <>
      {hasProfiles && (
        <DrawingToolbar
          tool={drawings.toolbarTool}
          onSelect={select}
          allHidden={state.allHidden}
          onToggleHidden={toggleHidden}
          onExport={onExport}
          hidden={toolbarHidden}
          onShow={onShowToolbar}
        />
      )}
      {menu !== null && open !== undefined && (
        <DrawingContextMenu
          drawing={open}
          x={menu.x}
          y={menu.y}
          onUpdate={(patch) => store.updateDrawing(open.id, patch)}
          onRemove={() => store.deleteDrawing(open.id)}
          onRemoveAll={() => store.clearDrawings()}
          onClose={close}
        />
      )}
    </>
  );
}
