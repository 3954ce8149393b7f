// What a drawing tool is: its entry of the tool table (id, category, label, number
// of points, default style) with a painter and a hit test over screen points. The
// screen points come from the chart cell's projection (x of a time, y of a price);
// tools never see slots or the view.
//
// Pure: no React, no DOM.

import type { Bar } from "../../analytics/types";
import type { GridDrawing, GridDrawingPoint, GridDrawingStyle, GridToolSpec } from "./gridDrawing";

/** The canvas calls the drawing painters use; a browser canvas and a Node canvas both have them. */
export interface DrawingCanvas {
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  globalAlpha: number;
  lineCap: unknown;
  lineJoin: unknown;
  font: string;
  textAlign: unknown;
  textBaseline: unknown;
  save(): void;
  restore(): void;
  beginPath(): void;
  closePath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  quadraticCurveTo(cx: number, cy: number, x: number, y: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  arc(x: number, y: number, r: number, start: number, end: number, anticlockwise?: boolean): void;
  ellipse(x: number, y: number, rx: number, ry: number, rotation: number, start: number, end: number): void;
  fill(): void;
  stroke(): void;
  clip(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  setLineDash(segments: number[]): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): { width: number };
  drawImage(image: never, x: number, y: number, w: number, h: number): void;
}

/** A loaded picture: anything the canvas can draw, with its natural size. */
export interface LoadedPicture {
  readonly width: number;
  readonly height: number;
}

export interface Projection {
  /** x of a time (its slot's centre). */
  x(time: number): number;
  /** y of a price. */
  y(price: number): number;
}

export interface PlotBounds {
  readonly left: number;
  readonly right: number;
  readonly top: number;
  readonly bottom: number;
}

/** The chart's bars, for the tools that read them. */
export interface BarContext {
  readonly bars: readonly Bar[];
  /** The bar index of a time: the nearest bar, a time after the last bar giving the last. */
  indexForTime(time: number): number;
}

export interface RenderContext extends BarContext {
  readonly ctx: DrawingCanvas;
  readonly projection: Projection;
  readonly bounds: PlotBounds;
  /** The style to paint with (grey-adapted in grey mode). */
  readonly style: GridDrawingStyle;
  /** A loaded picture of a data URL, or null while it loads. */
  getImage(src: string): LoadedPicture | null;
}

export interface GridDrawingToolDef extends GridToolSpec {
  render(d: GridDrawing, rc: RenderContext): void;
  hitTest(d: GridDrawing, x: number, y: number, projection: Projection, bounds: PlotBounds, bars?: BarContext): boolean;
  /** Handle points, where they are not the drawing's points. */
  anchors?(d: GridDrawing): readonly GridDrawingPoint[];
}

/** A tool's painter and hit test, joined to its table entry by id. */
export type ToolBehaviour = Pick<GridDrawingToolDef, "render" | "hitTest" | "anchors">;

export interface ScreenPoint {
  readonly x: number;
  readonly y: number;
}

export const screenPoints = (d: GridDrawing, p: Projection): ScreenPoint[] =>
  d.points.map((q) => ({ x: p.x(q.time), y: p.y(q.price) }));
