// The series a grid chart type draws: the bars as they are, or items derived from
// them (bricks, lines, columns, turns, rows).

import type { Price } from "../../analytics/profileUnits";
import type { Bar } from "../../analytics/types";

/** A bar still being built (an output bar of a timeframe, an open range bar). */
export type OpenBar = { -readonly [K in keyof Bar]: Bar[K] };

export interface RenkoBrick {
  readonly dir: 1 | -1;
  readonly lo: Price;
  readonly hi: Price;
}

export interface BreakLine {
  readonly dir: 1 | -1;
  readonly open: Price;
  readonly close: Price;
}

export interface FigureColumn {
  readonly up: boolean;
  readonly bottom: Price;
  readonly top: Price;
}

export interface GridSeries {
  /** Slots the series occupies. */
  readonly count: number;
  /** Slot i is bar i: only such series carry overlay indicators, pane data, drawings and time labels. */
  readonly timeAligned: boolean;
  /** Bar-shaped items: the bars themselves, Heikin Ashi or range bars; the input bars for the other types. */
  readonly bars: readonly Bar[];
  /** Largest volume of `bars` (0 without bars), for volume candles. */
  readonly barVolumeMax: number;
  /** Base price of "baseline": the first close, 0 without bars. */
  readonly base?: Price;
  readonly bricks?: readonly RenkoBrick[];
  readonly lines?: readonly BreakLine[];
  readonly cols?: readonly FigureColumn[];
  /** Box size (renko, range, point and figure, kagi) or row height (TPO, volume profile). */
  readonly box?: Price;
  readonly kagiTurns?: readonly Price[];
  /** Per turn: whether the segment ending at it is drawn thick. */
  readonly kagiThick?: readonly boolean[];
  /** Row index (floor of price / row height) → sorted period numbers marked in that row. */
  readonly tpoRows?: ReadonlyMap<number, readonly number[]>;
  readonly tpoMax?: number;
  /** Row index → volume spread into that row. */
  readonly volRows?: ReadonlyMap<number, number>;
  readonly volMax?: number;
}
