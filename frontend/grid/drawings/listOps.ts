// The edits of a chart's drawing list that the object tree and the style bar make.
// Each gives the list unchanged (the same value) when the id is not in it or
// nothing would change, so that no save and no undo step follow.
//
// Pure: no React, no DOM.

import type { GridDrawing } from "./gridDrawing";

export type ReorderDirection = "front" | "back" | "forward" | "backward";

const indexOf = (list: readonly GridDrawing[], id: string) => list.findIndex((d) => d.id === id);

/** "front": to the end (painted last, on top); "back": to the start; "forward"/"backward": one place. */
export function reorderDrawing(
  list: readonly GridDrawing[],
  id: string,
  direction: ReorderDirection,
): readonly GridDrawing[] {
  const i = indexOf(list, id);
  if (i < 0) return list;
  const to =
    direction === "front" ? list.length - 1 : direction === "back" ? 0 : direction === "forward" ? i + 1 : i - 1;
  return moveDrawingTo(list, id, to);
}

/** Takes the drawing out and puts it at `index` (clamped to the list). */
export function moveDrawingTo(list: readonly GridDrawing[], id: string, index: number): readonly GridDrawing[] {
  const i = indexOf(list, id);
  if (i < 0) return list;
  const to = Math.max(0, Math.min(list.length - 1, Math.round(index)));
  if (to === i) return list;
  const out = list.slice();
  const [d] = out.splice(i, 1);
  out.splice(to, 0, d);
  return out;
}

export function setDrawingFlag(
  list: readonly GridDrawing[],
  id: string,
  flag: "hidden" | "locked",
  on: boolean,
): readonly GridDrawing[] {
  const i = indexOf(list, id);
  if (i < 0 || (list[i][flag] === true) === on) return list;
  const d = { ...list[i] };
  if (on) d[flag] = true;
  else delete d[flag];
  const out = list.slice();
  out[i] = d;
  return out;
}

export function removeDrawing(list: readonly GridDrawing[], id: string): readonly GridDrawing[] {
  const i = indexOf(list, id);
  return i < 0 ? list : list.filter((d) => d.id !== id);
}

/** The list with one drawing replaced by id (the same list when it is not there). */
export function replaceDrawing(list: readonly GridDrawing[], next: GridDrawing): readonly GridDrawing[] {
  const i = indexOf(list, next.id);
  if (i < 0) return list;
  const out = list.slice();
  out[i] = next;
  return out;
}
