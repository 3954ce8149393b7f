// The rules of the drawing layer's gestures that need no DOM: pointer position to
// chart point, the drafts of segment and freehand tools, moving a drawing and
// dragging one of its points, and the new records of one-click and text tools.
// Positions are layer pixels. Pure.

import { formatPrice } from "../../market/format";
import { defaultLabelPlacement, tpoToolKind } from "../drawTools";
import type { TpoCamera } from "../layout";
import type { TpoDrawing, TpoDrawingPoint } from "../tpoDrawing";
import { pinnedPoint, type PinIndex } from "./pins";

/** A segment shorter than this (screen px) makes nothing. */
export const MIN_SEGMENT_PX = 4;

export function snapPrice(price: number, tickSize: number): number {
  if (!(tickSize > 0)) return price;
  const snapped = Math.round(price / tickSize) * tickSize;
  // Keep the decimals of the tick (0.1 x 3 is 0.30000000000000004).
  return Number(snapped.toFixed(12));
}

/** The chart point under a layer position: world x, and the price rounded to the tick. */
export function chartPointAt(x: number, y: number, cam: TpoCamera, pricePx: number, tickSize: number) {
  const xf = (x - cam.tx) / cam.scale;
  const price = -((y - cam.ty) / cam.scale) / pricePx;
  return { xf, price: snapPrice(price, tickSize) };
}

/** The text a new text drawing starts with. */
export function defaultNoteText(tool: string, price: number, precision: number): string {
  if (tool === "priceNote") return formatPrice(price, precision);
  if (tool === "note") return "Note";
  if (tool === "comment") return "Comment";
  return "Text";
}

/** The record of a one-click drawing (point and text kinds). */
export function clickDrawing(o: {
  id: string;
  tool: string;
  point: TpoDrawingPoint;
  color: string;
  precision: number;
}): TpoDrawing {
  const base = { id: o.id, tool: o.tool, points: [o.point], color: o.color };
  if (tpoToolKind(o.tool) === "text") return { ...base, text: defaultNoteText(o.tool, o.point.price, o.precision) };
  return { ...base, ...defaultLabelPlacement(o.tool) };
}

export type DraftPhase = "base" | "height" | null;

export interface Draft {
  readonly drawing: TpoDrawing;
  readonly phase: DraftPhase;
}

/** The tools that take a second click for their height (or stop) after the base. */
export function twoPhase(tool: string): boolean {
  return tool === "rotrect" || tool === "long" || tool === "short";
}

/** A press of a segment or freehand tool starts a draft: [p] for strokes, [p, p] for segments. */
export function startDraft(o: { id: string; tool: string; point: TpoDrawingPoint; color: string }): Draft {
  const free = tpoToolKind(o.tool) === "free";
  const drawing: TpoDrawing = {
    id: o.id,
    tool: o.tool,
    points: free ? [o.point] : [o.point, o.point],
    color: o.color,
    ...defaultLabelPlacement(o.tool),
  };
  return { drawing, phase: twoPhase(o.tool) ? "base" : null };
}

/** The draft after a pointer move: a stroke grows, a segment's end follows, the height point follows. */
export function moveDraft(draft: Draft, p: TpoDrawingPoint): Draft {
  const d = draft.drawing;
  if (tpoToolKind(d.tool) === "free") return { ...draft, drawing: { ...d, points: [...d.points, p] } };
  if (draft.phase === "height") return { ...draft, drawing: { ...d, points: [d.points[0], d.points[1], p] } };
  return { ...draft, drawing: { ...d, points: [d.points[0], p] } };
}

export type DraftEnd =
  /** Nothing is made; the tool is done. */
  | { readonly kind: "drop" }
  /** The base is set; the next click places the third point. */
  | { readonly kind: "height"; readonly draft: Draft }
  | { readonly kind: "create"; readonly drawing: TpoDrawing };

/** What a pointer up does with a draft; `screenLength` measures the segment on screen. */
export function endDraft(draft: Draft, screenLength: (a: TpoDrawingPoint, b: TpoDrawingPoint) => number): DraftEnd {
  const d = draft.drawing;
  if (tpoToolKind(d.tool) === "free") return d.points.length < 2 ? { kind: "drop" } : { kind: "create", drawing: d };
  const short = screenLength(d.points[0], d.points[1]) < MIN_SEGMENT_PX;
  if (draft.phase === "base")
    return short ? { kind: "drop" } : { kind: "height", draft: { ...draft, phase: "height" } };
  return short ? { kind: "drop" } : { kind: "create", drawing: d };
}

/** The three points of a two-phase drawing at the height click. */
export function completeDraft(draft: Draft, p: TpoDrawingPoint): TpoDrawing {
  const d = draft.drawing;
  return { ...d, points: [d.points[0], d.points[1], p] };
}

/** Every point pinned again where it stands (xf and price kept). */
export function repinAll(points: readonly TpoDrawingPoint[], index: PinIndex | undefined): TpoDrawingPoint[] {
  return points.map((p) => pinnedPoint(p.xf, p.price, index));
}

/** The points of a drawing moved by a pointer travel (prices are not rounded while moving), pinned again. */
export function movedPoints(
  start: readonly TpoDrawingPoint[],
  dx: number,
  dy: number,
  cam: TpoCamera,
  pricePx: number,
  index: PinIndex | undefined,
): TpoDrawingPoint[] {
  const dxf = dx / cam.scale;
  const dprice = -(dy / cam.scale) / pricePx;
  return start.map((p) => pinnedPoint(p.xf + dxf, p.price + dprice, index));
}

/** The points with one of them at a new place; all pinned (the others where they stand). */
export function draggedPoints(
  shown: readonly TpoDrawingPoint[],
  i: number,
  to: { xf: number; price: number },
  index: PinIndex | undefined,
): TpoDrawingPoint[] {
  return shown.map((p, j) => (j === i ? pinnedPoint(to.xf, to.price, index) : pinnedPoint(p.xf, p.price, index)));
}
