// The grid window's undo of drawing changes: whole layouts taken before each
// drawing change, so an undo brings back the board exactly as it was then (with
// any other change made since). Pure.

import type { GridLayout } from "./gridLayout";

export const undoStepsKept = 60;

export interface LayoutHistory {
  /** Oldest first. */
  readonly undo: readonly GridLayout[];
  readonly redo: readonly GridLayout[];
}

export const emptyHistory: LayoutHistory = Object.freeze({ undo: [], redo: [] });

/** Before a drawing change: the current layout goes on the undo stack (60 kept), the redo stack empties. */
export function recordBeforeDrawingChange(history: LayoutHistory, current: GridLayout): LayoutHistory {
  const undo = [...history.undo, current];
  if (undo.length > undoStepsKept) undo.splice(0, undo.length - undoStepsKept);
  return { undo, redo: [] };
}

export interface HistoryStep {
  readonly history: LayoutHistory;
  /** The layout to load whole. */
  readonly layout: GridLayout;
}

/** One step back: null when there is nothing to undo. */
export function undoLayout(history: LayoutHistory, current: GridLayout): HistoryStep | null {
  if (history.undo.length === 0) return null;
  const layout = history.undo[history.undo.length - 1];
  return { layout, history: { undo: history.undo.slice(0, -1), redo: [...history.redo, current] } };
}

/** One step forward again: null when there is nothing to redo. */
export function redoLayout(history: LayoutHistory, current: GridLayout): HistoryStep | null {
  if (history.redo.length === 0) return null;
  const layout = history.redo[history.redo.length - 1];
  return { layout, history: { undo: [...history.undo, current], redo: history.redo.slice(0, -1) } };
}
