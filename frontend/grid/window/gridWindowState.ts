// A grid window's board and its undo history of drawing changes, changed by the
// layout actions and by the window's own: a preset or a saved layout (both clear
// the history), undo and redo, removing every drawing and removing a CSV feed.
// Pure: the same state comes back when nothing changes.

import { defaultGridSymbol, gridReducer, type GridAction, type GridCellState, type GridLayout } from "./gridLayout";
import { emptyHistory, recordBeforeDrawingChange, redoLayout, undoLayout, type LayoutHistory } from "./layoutHistory";

export interface GridWindowState {
  readonly layout: GridLayout;
  readonly history: LayoutHistory;
}

export type GridWindowAction =
  | GridAction
  /** A preset button: the history is cleared. */
  | { readonly type: "applyPreset"; readonly rows: number; readonly cols: number }
  /** A saved layout: the history is cleared. */
  | { readonly type: "loadSaved"; readonly layout: GridLayout }
  | { readonly type: "undo" }
  | { readonly type: "redo" }
  /** Every cell with drawings gets an empty list; not recorded for undo. */
  | { readonly type: "removeAllDrawings" }
  /** Cells showing that CSV return to feed "ib" and the default symbol of their slot. */
  | { readonly type: "removeCsv"; readonly name: string };

export function initialWindowState(layout: GridLayout): GridWindowState {
  return { layout, history: emptyHistory };
}

const withLayout = (state: GridWindowState, layout: GridLayout): GridWindowState =>
  layout === state.layout ? state : { ...state, layout };

function mapCells(layout: GridLayout, f: (c: GridCellState, i: number) => GridCellState): GridLayout {
  let changed = false;
  const cells = layout.cells.map((c, i) => {
    const next = f(c, i);
    if (next !== c) changed = true;
    return next;
  });
  return changed ? { ...layout, cells } : layout;
}

export function gridWindowReducer(state: GridWindowState, action: GridWindowAction): GridWindowState {
  const { layout, history } = state;
  switch (action.type) {
    case "applyPreset":
      return {
        layout: gridReducer(layout, { type: "preset", rows: action.rows, cols: action.cols }),
        history: emptyHistory,
      };
    case "loadSaved":
      return { layout: action.layout, history: emptyHistory };
    case "undo": {
      const step = undoLayout(history, layout);
      return step === null ? state : { layout: step.layout, history: step.history };
    }
    case "redo": {
      const step = redoLayout(history, layout);
      return step === null ? state : { layout: step.layout, history: step.history };
    }
    case "removeAllDrawings":
      return withLayout(
        state,
        mapCells(layout, (c) => (c.drawings && c.drawings.length > 0 ? { ...c, drawings: [] } : c)),
      );
    case "removeCsv":
      return withLayout(
        state,
        mapCells(layout, (c, i) =>
          c.feedId === "csv" && c.symbol === action.name ? { ...c, feedId: "ib", symbol: defaultGridSymbol(i) } : c,
        ),
      );
    case "patchCell": {
      const next = gridReducer(layout, action);
      if (next === layout) return state;
      // A drawing change is one undo step: the whole board as it was before it.
      return "drawings" in action.patch
        ? { layout: next, history: recordBeforeDrawingChange(history, layout) }
        : { layout: next, history };
    }
    default:
      return withLayout(state, gridReducer(layout, action));
  }
}
