// The object tree's name of a drawing and its drop-slot arithmetic.
//
// Pure: no React, no DOM.

import type { GridDrawing } from "./gridDrawing";
import { gridToolDef } from "./gridDrawingTools";

/** The tool's own label (the id when unknown), then ": " and the text cut to 17 characters and "…" past 18. */
export function drawingLabel(d: GridDrawing): string {
  const name = gridToolDef(d.tool)?.label ?? d.tool;
  const text = (d.text ?? "").trim();
  if (!text) return name;
  return `${name}: ${text.length > 18 ? `${text.slice(0, 17)}…` : text}`;
}

/** The drop slot under the pointer: the number of rows whose middle lies above it. */
export function dropSlot(rowMiddles: readonly number[], pointerY: number): number {
  return rowMiddles.filter((m) => m < pointerY).length;
}

/**
 * The list index a dragged row lands on: the slot among the other rows (one less
 * past the dragged row), clamped, counted from the top of the list (the last drawing).
 */
export function dropIndex(slot: number, draggedRow: number, count: number): number {
  const pos = Math.max(0, Math.min(count - 1, slot > draggedRow ? slot - 1 : slot));
  return count - 1 - pos;
}
