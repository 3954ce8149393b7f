// What the program's desktop self-check (and the browser tests through it) can ask
// of the grid in front: its layout as stored, and a drawing change of one cell,
// made as the chart's drawing tools make it (plain data through the window's
// layout undo).

import type { GridDrawing } from "./drawings/gridDrawing";
import type { GridLayout } from "./window/gridLayout";

export interface FrontGrid {
  label: string;
  layout(): GridLayout;
  patchDrawings(index: number, drawings: readonly GridDrawing[]): boolean;
}

let front: FrontGrid | null = null;

/** The active grid offers itself; answers the function that withdraws it. */
export function offerFrontGrid(grid: FrontGrid): () => void {
  front = grid;
  return () => {
    if (front === grid) front = null;
  };
}

/** The grid in front, or null when a chart (or nothing) is in front. */
export function frontGrid(): FrontGrid | null {
  return front;
}
