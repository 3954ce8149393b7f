// What one grid indicator is, as its registry entry: the definition the menu shows,
// the editor's parameter fields, the wiring of its calculation (a fold that resumes
// after a live tail change), the default style of each of its lines and its painter
// (over the price plot or in a pane of its own), and the pens its painter draws
// with. The instance record a cell stores and the field records are here too, with
// the few constructors and readers the entries share.

import type { Bar } from "../../analytics/types";
import type { ChartTheme } from "../../chart/themes";
import type { DeltaSeries } from "../series/timeframes";
import type { SessionRefLine } from "./sessionLevels";

export type LineDash = "solid" | "dashed" | "dotted";

/** Per-line overrides of an instance; each field falls back separately. */
export interface LineStyle {
  readonly color?: string;
  readonly dash?: LineDash;
  readonly width?: number;
}

export interface ResolvedLineStyle {
  readonly color: string;
  readonly dash: LineDash;
  readonly width: number;
}

export interface IndicatorInstance {
  /** The type for single types; "<type>-<n>" for repeatable ones. */
  readonly id: string;
  readonly type: string;
  readonly length?: number;
  readonly params?: Readonly<Record<string, number>>;
  /** Main colour, "#rrggbb". */
  readonly color?: string;
  readonly styles?: Readonly<Record<string, LineStyle>>;
  /** VWAP: σ multiples shown, 1..5, ascending. */
  readonly bands?: readonly number[];
  /** Session levels shown, in table order. */
  readonly levels?: readonly string[];
}

export type IndicatorKind = "overlay" | "pane";

export interface IndicatorTypeDef {
  readonly type: string;
  readonly label: string;
  readonly short: string;
  readonly kind: IndicatorKind;
  readonly repeatable: boolean;
  readonly defaultLength: number | null;
  readonly hint: string | null;
}

// ---------------------------------------------------------------------------
// Parameter fields

export interface NumberField {
  readonly kind: "number";
  readonly key: string;
  readonly label: string;
  readonly min: number;
  readonly max: number;
  readonly default: number;
  readonly step: number;
}

export interface LineField {
  readonly kind: "line";
  readonly key: string;
  readonly label: string;
  readonly color: string;
  readonly dash: LineDash;
}

export interface SigmaField {
  readonly kind: "sigma";
  readonly key: "bands";
  readonly label: string;
  readonly max: number;
}

export interface LevelSetField {
  readonly kind: "levelset";
  readonly key: "levels";
  readonly label: string;
  readonly options: readonly SessionRefLine[];
}

export type IndicatorParamField = NumberField | LineField | SigmaField | LevelSetField;

export const numberParam = (
  key: string,
  label: string,
  min: number,
  max: number,
  dflt: number,
  step = 1,
): NumberField => Object.freeze({ kind: "number", key, label, min, max, default: dflt, step });

export const lineParam = (key: string, label: string, color: string, dash: LineDash = "solid"): LineField =>
  Object.freeze({ kind: "line", key, label, color, dash });

/** The overbought and oversold guides of the oscillators. */
export const guideParam: LineField = lineParam("guide", "OB / OS guides", "#5a6472", "dashed");

/** The default style of the guides. */
export const guideLine: LineDefault = ["#5a6472", "dashed", 1];

// ---------------------------------------------------------------------------
// The entry

/** A line's default colour, dash and width. */
export type LineDefault = readonly [color: string, dash: LineDash, width: number];

/** A fold over a cell's bars and delta candles whose answer is valid until its next update. */
export interface IndicatorFold<V> {
  /** The values for the bars, of which those before `changedFrom` are the same as in the previous update. */
  update(bars: readonly Bar[], deltas: DeltaSeries, changedFrom: number): V;
}

export interface IndicatorCalculation<V> {
  /** The parameters the calculation reads, with the values it takes when the instance lacks them. */
  settings(param: (key: string, fallback: number) => number): number[];
  fold(settings: readonly number[]): IndicatorFold<V>;
  /** Computed on intraday timeframes only. */
  readonly intradayOnly?: boolean;
}

/** What a pane indicator may read besides its own values. */
export interface PaneData {
  readonly bars: readonly Bar[];
  readonly deltas: DeltaSeries;
}

export interface OverlayPainter<V> {
  /** Draws the values over the price plot (clipped to it). */
  paint(pen: OverlayPen, values: V, inst: IndicatorInstance): void;
  /** The status line names the instance in the colour of this line. */
  readonly statusLine?: string;
  /** Named before the other overlays. */
  readonly statusFirst?: boolean;
}

/** A pane's value at the hovered bar: a tag on the pane's axis and a part of the bar's readout. */
export interface PaneReadout<V> {
  /** The part's name in the readout ("V", "Δ", "CVD"). */
  readonly label: string;
  /** Shown with its sign in the up or down colour; else plainly in the text colour. */
  readonly signed: boolean;
  /** The value at a slot; undefined shows nothing. */
  at(values: V | undefined, data: PaneData, slot: number): number | undefined;
}

export interface PanePainter<V> {
  /** The pane's scale [lo, hi] over the bars from..to, or null when there is nothing to draw. */
  range(values: V | undefined, data: PaneData, from: number, to: number): readonly [number, number] | null;
  /** The labels at the top and the bottom of the pane's axis ("" for none). */
  labels(lo: number, hi: number, compact: (v: number) => string): readonly [string, string];
  /** The top label at the pane's top edge rather than under the pane's name. */
  readonly labelAtTop?: boolean;
  /** Draws the pane's content (clipped to the pane). */
  paint(pen: PanePen, values: V | undefined, data: PaneData, inst: IndicatorInstance): void;
  readonly readout?: PaneReadout<V>;
}

/** One indicator type. `V` is what its calculation answers and its painter draws. */
export interface IndicatorEntry<V = unknown> extends IndicatorTypeDef {
  /** The editor's fields, in editor order. */
  readonly params: readonly IndicatorParamField[];
  /**
   * The instance's main colour: the next palette colour for a new instance
   * ("palette"), only a stored one ("stored"), or none.
   */
  readonly colour: "palette" | "stored" | "none";
  /** The line whose default colour is the instance's colour. */
  readonly primaryLine: string;
  /** Named with its length ("EMA 9") rather than with its short name alone. */
  readonly labelByLength: boolean;
  /** How a stored length reads back, when it is not the length field's clamping. */
  readonly storedLength?: (stored: unknown) => number;
  /** The default style of a line; `own` is the instance's colour, else the fallback. */
  lineStyle?(key: string, own: (fallback: string) => string, theme: ChartTheme): LineDefault;
  /** The colour of the instance's row in the menu, when it is not the primary line's. */
  swatch?(theme: ChartTheme): string;
  /** The main colour the menu shows for an instance without one (else the muted text colour). */
  readonly menuColor?: string;
  readonly calculation?: IndicatorCalculation<V>;
  readonly overlay?: OverlayPainter<V>;
  readonly pane?: PanePainter<V>;
}

/** The default of a line without an entry's own: the instance's colour, else the text colour; solid, 1.5 px. */
export function fallbackLineStyle(own: (fallback: string) => string, theme: ChartTheme): LineDefault {
  return [own(theme.text), "solid", 1.5];
}

// ---------------------------------------------------------------------------
// Pens: what a painter draws with, set up by the cell for the visible bars, the
// pixel ratio and the cell's look. The painters say what to draw (which column, in
// which line's style); the pens trace it, thinned per device-pixel column once the
// bars outnumber the pixels.

export interface OverlayPen {
  /** A line's style: the instance's stored style over the entry's default, grey-adapted in grey mode. */
  style(key: string): ResolvedLineStyle;
  /** Strokes a value column across the visible bars (NaN breaks it), at an opacity. */
  line(values: ArrayLike<number>, style: ResolvedLineStyle, alpha?: number): void;
  /** Fills between two columns from the first bar where both have a value. */
  band(upper: ArrayLike<number>, lower: ArrayLike<number>, color: string, alpha: number): void;
  /**
   * Strokes the stretches of `values` where `dir` is `want`; a stretch of a single
   * bar is a short horizontal stroke.
   */
  directional(values: ArrayLike<number>, dir: ArrayLike<number>, want: number, style: ResolvedLineStyle): void;
  /** A price tag on the axis for a value, drawn once the overlays are done. */
  tag(price: number, color: string): void;
}

/** The pane's value scale: y of a value between lo (inner bottom) and hi (inner top). */
export interface PaneScale {
  readonly innerTop: number;
  readonly innerBottom: number;
  readonly lo: number;
  readonly hi: number;
}

export const paneY = (p: PaneScale, v: number) =>
  p.innerBottom - ((v - p.lo) / (p.hi - p.lo || 1)) * (p.innerBottom - p.innerTop);

/** Columns from a base line, one per bar (or per pixel column when thinned), in the up and down colours. */
export interface PaneColumns {
  valueAt(i: number): number;
  upAt(i: number): boolean;
  /** The y the columns stand on. */
  readonly base: number;
  y(v: number): number;
  /** The columns' width: this share of a bar's slot, at least 1 px and at most `max`. */
  readonly share: number;
  readonly max: number;
  /** Drawn at this opacity. */
  readonly alpha?: number;
}

export interface PanePen {
  readonly scale: PaneScale;
  /** The cell's theme (grey-adapted in grey mode). */
  readonly theme: ChartTheme;
  style(key: string): ResolvedLineStyle;
  /** y of a value on the pane's scale. */
  y(v: number): number;
  /**
   * Strokes a value column on the pane's scale, in the style given or else the
   * current one; values outside `clampTo` are drawn at its ends.
   */
  line(values: ArrayLike<number>, style?: ResolvedLineStyle, clampTo?: readonly [number, number]): void;
  columns(c: PaneColumns): void;
  /** A dotted line across the pane at y. */
  zeroLine(y: number): void;
  /** Horizontal guides at the values, in one style. */
  guides(levels: readonly number[], style: ResolvedLineStyle): void;
  /** A value line in `above` over y and in `below` under it, `width` px. */
  splitLine(values: ArrayLike<number>, y: number, above: string, below: string, width: number): void;
}

// ---------------------------------------------------------------------------
// What several painters read of their values

/** The largest of f(v) over values[from..to], gaps skipped; −∞ for none. */
export function maxOver(
  values: ArrayLike<number>,
  from: number,
  to: number,
  f: (v: number) => number = (v) => v,
): number {
  let m = -Infinity;
  for (let i = from; i <= to; i++) {
    const v = values[i];
    if (v === v && f(v) > m) m = f(v);
  }
  return m;
}

/** The smallest of values[from..to], gaps skipped; ∞ for none. */
export function minOver(values: ArrayLike<number>, from: number, to: number): number {
  let m = Infinity;
  for (let i = from; i <= to; i++) {
    const v = values[i];
    if (v === v && v < m) m = v;
  }
  return m;
}

/** A finite `params` entry of the instance, else the fallback. */
export function finiteParam(inst: IndicatorInstance, key: string, fallback: number): number {
  const v = inst.params?.[key];
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}
