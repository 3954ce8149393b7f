// Dragging a pane divider: the divider above the first pane resizes that pane
// alone; one between two panes moves their common border and keeps their sum.

import { paneGap, paneMinPx } from "./geometry";

export interface PaneDragStart {
  /** Pane ids, top to bottom. */
  readonly ids: readonly string[];
  /** Each pane's height at the press as a fraction of the area. */
  readonly fractions: readonly number[];
  /** Plot top to axisBottom, px. */
  readonly area: number;
}

/** The fractions of every pane after the divider above pane `k` moved by dy px (downwards positive). */
export function dragPaneDivider(start: PaneDragStart, k: number, dy: number): Record<string, number> {
  const { ids, fractions, area } = start;
  const out = [...fractions];
  const delta = dy / area;
  const min = paneMinPx / area;
  if (k === 0) {
    const others = fractions.reduce((a, b) => a + b, 0) - fractions[0];
    const max = 0.7 - (paneGap * ids.length) / area - others;
    out[0] = Math.max(min, Math.min(Math.max(max, min), fractions[0] - delta));
  } else {
    const sum = fractions[k - 1] + fractions[k];
    const upper = Math.max(min, Math.min(sum - min, fractions[k - 1] + delta));
    out[k - 1] = upper;
    out[k] = sum - upper;
  }
  return Object.fromEntries(ids.map((id, i) => [id, out[i]]));
}
