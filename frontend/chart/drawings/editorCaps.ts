// Which style controls a drawing offers, by its tool, and the choices they show.
// Pure.

import type { TpoDrawing } from "../tpoDrawing";

export interface DrawingEditorCaps {
  readonly widths: readonly number[] | null;
  readonly fill: boolean;
  readonly dash: boolean;
  readonly levelLabel: boolean;
  readonly boxLabel: boolean;
  readonly markSize: boolean;
  readonly textSize: boolean;
  /** Any of the above: the style panel is shown at all. */
  readonly any: boolean;
}

const lineTools = new Set(["trendline", "ray", "hray", "hline", "arrow"]);
const boxTools = new Set(["rect", "rotrect"]);
const freeTools = new Set(["pen", "highlighter"]);
const textTools = new Set(["text", "note", "priceNote", "comment"]);

function widthChoices(tool: string): readonly number[] | null {
  if (tool === "highlighter") return [6, 10, 16];
  if (tool === "note" || tool === "comment") return [1, 2, 3];
  if (lineTools.has(tool) || boxTools.has(tool) || tool === "pen") return [1.5, 2.5, 4];
  return null;
}

export function drawingEditorCaps(tool: string): DrawingEditorCaps {
  const widths = widthChoices(tool);
  const fill = boxTools.has(tool) || tool === "note" || tool === "comment";
  const dash = lineTools.has(tool) || boxTools.has(tool);
  const levelLabel = tool === "hline" || tool === "hray";
  const boxLabel = tool === "rect";
  const markSize = tool === "arrowUp" || tool === "arrowDown";
  const textSize = textTools.has(tool);
  const any = widths !== null || fill || dash || levelLabel || boxLabel || markSize || textSize;
  return { widths, fill, dash, levelLabel, boxLabel, markSize, textSize, any };
}

/** The freehand tools name their width "Thickness". */
export function widthRowLabel(tool: string): string {
  return freeTools.has(tool) ? "Thickness" : "Width";
}

export const markSizes: readonly { readonly label: string; readonly value: number }[] = [
  { label: "S", value: 1 },
  { label: "M", value: 1.6 },
  { label: "L", value: 2.4 },
];

export const textSizes: readonly { readonly label: string; readonly value: number }[] = [
  { label: "S", value: 1 },
  { label: "M", value: 1.4 },
  { label: "L", value: 1.9 },
];

/** A choice is marked when it lies within 0.01 of the current value. */
export function isChoice(value: number, current: number): boolean {
  return Math.abs(value - current) <= 0.01;
}

/** The fill colour the fill box shows (a rectangle is painted in its stroke colour until one is picked). */
export const defaultFillShown = "#2f6fdf";

/** The fill opacity the slider shows: its own, else 0.1 for the boxes and 1 for notes and comments. */
export function shownFillOpacity(d: Pick<TpoDrawing, "tool" | "fillOpacity">): number {
  return d.fillOpacity ?? (boxTools.has(d.tool) ? 0.1 : 1);
}

/** Where the drawing menu (224 px wide) sits inside the window. */
export function drawingMenuPlace(
  x: number,
  y: number,
  windowW: number,
  windowH: number,
): { left: number; top: number } {
  return { left: Math.max(4, Math.min(x, windowW - 232)), top: Math.max(4, Math.min(y, windowH - 300)) };
}
