// The records the column pass shares with the painters it calls (the marks and the
// split columns): what one paint hands down, one column as that paint sees it, and
// the footer's rows (with their captions) and per-bucket totals that the split
// columns collect for it.

import type { Profile } from "../../analytics/profile";
import type { PeriodVolume, ProfileLevel } from "../../analytics/rawProfile";
import type { LaidOutColumn } from "../layout";
import type { ProfileStyle } from "../style";
import type { ChartTheme } from "../themes";
import type { ColumnLook } from "./columnLook";
import type { PaintContext } from "./context";
import type { Frame } from "./frame";
import type { GapMark, IbExtensionView, LiveTail, VwapView } from "./overlays";
import type { ProfileStats } from "./profileStats";
import type { RectBatch } from "./rectBatch";
import type { ShapeBatch } from "./shapeBatch";
import type { TextPainter } from "./text";

export interface ColumnPassContext {
  readonly ctx: PaintContext;
  readonly frame: Frame;
  readonly theme: ChartTheme;
  readonly text: TextPainter;
  readonly fills: RectBatch;
  readonly shapes: ShapeBatch;
  /** The squeeze (0.25..1). */
  readonly v: number;
  readonly nowMs: number;
  readonly livePrice?: number;
  readonly vwapView?: VwapView;
  readonly gaps?: readonly GapMark[];
  readonly ibCone?: IbExtensionView;
  readonly liveTail?: LiveTail;
  /** Where the split columns leave their per-bucket totals for the footer. */
  readonly footer?: FooterCollector;
}

/** One column as this paint sees it: its screen geometry, look and visible rows. */
export interface ColumnView {
  readonly col: LaidOutColumn;
  readonly profile: Profile;
  readonly style: ProfileStyle;
  readonly levels: readonly ProfileLevel[];
  readonly stats: ProfileStats;
  readonly look: ColumnLook;
  /** Row height in world px and on screen. */
  readonly rowWorld: number;
  readonly rh: number;
  readonly tiny: boolean;
  /** Screen x of the column's edges and of its letter part's edges (the whole column without one). */
  readonly x0: number;
  readonly x1: number;
  readonly letterL: number;
  readonly letterR: number;
  /** Letter advance, letter font and number font on screen. */
  readonly adv: number;
  readonly letterPx: number;
  readonly numberPx: number;
  /** Visible rows: levels[lo] .. levels[hi - 1]. */
  readonly lo: number;
  readonly hi: number;
  readonly lastPeriod: PeriodVolume | undefined;
}

export type FooterRowKind = "delta" | "vol" | "cum";

export const footerCaptions: Readonly<Record<FooterRowKind, string>> = Object.freeze({
  delta: "Delta",
  vol: "Volume",
  cum: "Day delta",
});

export interface FooterText {
  readonly text: string;
  readonly color: string;
}

export interface FooterCell {
  /** World x range of the bucket's cell. */
  readonly x0: number;
  readonly x1: number;
  readonly texts: Readonly<Partial<Record<FooterRowKind, FooterText>>>;
}

/** What the column pass collects for the footer: the rows fixed by the first column with one, and the cells. */
export interface FooterCollector {
  rows: readonly FooterRowKind[] | null;
  readonly cells: FooterCell[];
}
