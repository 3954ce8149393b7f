// The texts around drawings: the label of a level line or a box, its placement and
// background box (in the drawing layer and on the canvas), and the stats text of a
// box. Pure.

import { formatPrice } from "../../market/format";
import type { TpoDrawing } from "../tpoDrawing";

export const drawingFont = "JetBrains Mono, ui-monospace, monospace";

type LabelFields = Pick<TpoDrawing, "labelSide" | "labelPlace" | "text" | "labelPrice" | "labelStats">;

const blank = (t: string | undefined) => t === undefined || t.trim() === "";

/** A level line (hline, hray) draws its label box when any label field is set or its text is not blank. */
export function hasLevelLabel(d: LabelFields): boolean {
  return d.labelSide !== undefined || d.labelPlace !== undefined || !blank(d.text) || d.labelPrice === false;
}

/** A box (rect) draws its label over an edge when any label field is set or its text is not blank. */
export function hasBoxLabel(d: LabelFields): boolean {
  return d.labelSide !== undefined || d.labelPlace !== undefined || !blank(d.text) || d.labelStats === false;
}

/** The trimmed text and the price (or stats) part, the empty ones left out, joined by a space. */
export function drawingLabelText(text: string | undefined, pricePart: string): string {
  return [text?.trim() ?? "", pricePart].filter((s) => s !== "").join(" ");
}

/** The label of a level line: its text and, unless switched off, its price. */
export function levelLabelText(d: TpoDrawing, precision: number): string {
  const price = d.points[0]?.price;
  return drawingLabelText(d.text, d.labelPrice === false ? "" : formatPrice(price, precision));
}

/** Counts the day spans that overlap [a, b] (world x). */
export type DayCounter = (a: number, b: number) => number;

/** A day counter over the x ranges of the day spans; none without spans. */
export function dayCounter(bounds: readonly { readonly x0: number; readonly x1: number }[]): DayCounter | undefined {
  if (bounds.length === 0) return undefined;
  return (a, b) => bounds.reduce((n, s) => (s.x1 >= a && s.x0 <= b ? n + 1 : n), 0);
}

/** "<range> · <ticks>t", and " · <days>d" with a day counter and two points or more. */
export function drawingStatsText(
  d: Pick<TpoDrawing, "points">,
  precision: number,
  tickSize: number,
  days?: DayCounter,
): string {
  let lo = Infinity;
  let hi = -Infinity;
  let x0 = Infinity;
  let x1 = -Infinity;
  for (const p of d.points) {
    lo = Math.min(lo, p.price);
    hi = Math.max(hi, p.price);
    x0 = Math.min(x0, p.xf);
    x1 = Math.max(x1, p.xf);
  }
  const range = d.points.length > 0 ? hi - lo : 0;
  const tick = tickSize === 0 ? 1 : tickSize;
  let text = `${formatPrice(range, precision)} · ${Math.round(range / tick)}t`;
  if (days !== undefined && d.points.length >= 2) text += ` · ${days(x0, x1)}d`;
  return text;
}

/** The box label of a rect: its text and, unless switched off, its stats. */
export function boxLabelText(d: TpoDrawing, stats: string): string {
  return drawingLabelText(d.text, d.labelStats === false ? "" : stats);
}

export interface LevelLabelBox {
  readonly textX: number;
  readonly baseline: number;
  readonly anchor: "start" | "end";
  readonly box: { readonly x: number; readonly y: number; readonly w: number; readonly h: number };
}

/** Where the label of a line from x0 to x1 at y goes, at label size z. */
export function levelLabelBox(
  x0: number,
  x1: number,
  y: number,
  z: number,
  placement: { side: "left" | "right"; place: "above" | "below" },
  text: string,
): LevelLabelBox {
  const left = placement.side === "left";
  const textX = left ? x0 + 5 : x1 - 5;
  const baseline = placement.place === "above" ? y - 0.4 * z : y + 1.3 * z;
  const w = Array.from(text).length * z * 0.6 + 6;
  const h = 1.4 * z;
  return {
    textX,
    baseline,
    anchor: left ? "start" : "end",
    box: { x: left ? textX - 3 : textX - w + 3, y: baseline - z, w, h },
  };
}

/** The canvas's placement of a level label: x, the text's vertical middle, and the alignment. */
export function levelLabelCanvasText(
  x0: number,
  x1: number,
  y: number,
  z: number,
  placement: { side: "left" | "right"; place: "above" | "below" },
): { x: number; y: number; align: "left" | "right" } {
  const left = placement.side === "left";
  return {
    x: left ? x0 + 5 : x1 - 5,
    y: placement.place === "above" ? y - 0.8 * z : y + 0.8 * z,
    align: left ? "left" : "right",
  };
}
