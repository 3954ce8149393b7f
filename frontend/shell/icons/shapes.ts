// Icon drawings are kept as data: a list of SVG elements, each a tag, its attributes
// and (for groups) its children. Attribute names are React's (strokeWidth, fillRule).

export type ShapeTag = "path" | "line" | "polyline" | "polygon" | "rect" | "circle" | "ellipse" | "g";

export type ShapeAttrs = Record<string, string | number>;

export type Shape = readonly [ShapeTag, ShapeAttrs] | readonly [ShapeTag, ShapeAttrs, readonly Shape[]];

export const path = (d: string, extra: ShapeAttrs = {}): Shape => ["path", { d, ...extra }];
export const line = (x1: number, y1: number, x2: number, y2: number): Shape => ["line", { x1, y1, x2, y2 }];
export const polyline = (points: string): Shape => ["polyline", { points }];
export const polygon = (points: string, extra: ShapeAttrs = {}): Shape => ["polygon", { points, ...extra }];
export const circle = (cx: number, cy: number, r: number, extra: ShapeAttrs = {}): Shape => [
  "circle",
  { cx, cy, r, ...extra },
];
export const rect = (x: number, y: number, width: number, height: number, extra: ShapeAttrs = {}): Shape => [
  "rect",
  { x, y, width, height, ...extra },
];
export const group = (attrs: ShapeAttrs, children: readonly Shape[]): Shape => ["g", attrs, children];

/** A dot drawn as a zero-length stroke with round caps. */
export const dot = (x: number, y: number): Shape => line(x, y, x + 0.01, y);
