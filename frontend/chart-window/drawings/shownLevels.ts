// The chart's reference lines and manual zones as the canvas gets them, under the
// switch that hides all drawings: the user's own lines and zones are drawings too.
//
// The chart window hands its level list and its zones to the drawing area
// (`DrawingArea`'s `levels`); what comes out goes to the canvas's `references` and
// `zones`.

import type { LevelLine } from "../../analytics/levelLines";

/** The chart views that draw reference lines. */
export type LevelView = "multi" | "composite";

export type LevelOf = Pick<LevelLine, "source" | "kind">;

/**
 * The reference lines the canvas draws: every line, or only the automatic ones while
 * all drawings are hidden. The multi-day view leaves out the naked-POC lines (it draws
 * naked POCs as rays); the composite view keeps them. The list comes back unchanged
 * (the same array) when nothing is left out.
 */
export function shownReferences<L extends LevelOf>(
  levels: readonly L[],
  o: { readonly allHidden: boolean; readonly view: LevelView },
): readonly L[] {
  const keep = (l: L) => !(o.allHidden && l.source === "manual") && !(o.view === "multi" && l.kind === "nakedPoc");
  return levels.every(keep) ? levels : levels.filter(keep);
}

const noZones: readonly never[] = Object.freeze([]);

/** The manual zones the canvas draws: none while all drawings are hidden. */
export function shownZones<Z>(zones: readonly Z[], allHidden: boolean): readonly Z[] {
  return allHidden ? noZones : zones;
}

export interface ChartLevels<L extends LevelOf, Z> {
  /** The chart's level list: automatic and manual lines. */
  readonly references: readonly L[];
  /** The chart's manual zones. */
  readonly zones: readonly Z[];
  readonly view: LevelView;
}
