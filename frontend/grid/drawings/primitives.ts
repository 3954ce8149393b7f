// The drawing primitives every grid tool paints and hit-tests with: strokes and
// fills in a drawing's style, distances, the far length of rays, the label boxes,
// the number texts, channels and pitchforks, arrows, ghost bars and pictures.
//
// Pure: no React, no DOM.

import type { GridDrawingDash, GridDrawingStyle } from "./gridDrawing";
import type { DrawingCanvas, LoadedPicture, ScreenPoint } from "./toolDef";

export const hitTolerance = 6;
export const handlePickPx = 7;
/** Rays, extended lines, pitchfork lines and necklines run this far. */
export const farLength = 100_000;
export const upColor = "#3ecf8e";
export const downColor = "#f0556f";
export const labelBacking = "rgba(10,14,23,0.82)";
export const tagBacking = "rgba(10,14,23,0.72)";
export const monoFont10 = "10px JetBrains Mono, ui-monospace, monospace";
export const sansFont12 = "12px Inter, ui-sans-serif, sans-serif";

export function dashPattern(dash: GridDrawingDash): number[] {
  if (dash === "dashed") return [6, 4];
  if (dash === "dotted") return [1, 3];
  return [];
}

/** Strokes the current path in a style (the dash reset afterwards). */
export function strokeStyled(
  ctx: DrawingCanvas,
  style: { color: string; width: number; dash: GridDrawingDash },
  alpha = 1,
): void {
  ctx.strokeStyle = style.color;
  ctx.lineWidth = style.width;
  ctx.setLineDash(dashPattern(style.dash));
  const a = ctx.globalAlpha;
  if (alpha !== 1) ctx.globalAlpha = a * alpha;
  ctx.stroke();
  ctx.globalAlpha = a;
  ctx.setLineDash([]);
}

/** Fills the current path in a colour at an opacity. */
export function fillAt(ctx: DrawingCanvas, color: string, alpha: number): void {
  const a = ctx.globalAlpha;
  ctx.fillStyle = color;
  ctx.globalAlpha = a * alpha;
  ctx.fill();
  ctx.globalAlpha = a;
}

export function segment(ctx: DrawingCanvas, a: ScreenPoint, b: ScreenPoint): void {
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
}

export function polygon(ctx: DrawingCanvas, pts: readonly ScreenPoint[]): void {
  ctx.beginPath();
  pts.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.closePath();
}

export function polylinePath(ctx: DrawingCanvas, pts: readonly ScreenPoint[]): void {
  ctx.beginPath();
  pts.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
}

/** A straight line of a given style between two points. */
export function line(ctx: DrawingCanvas, a: ScreenPoint, b: ScreenPoint, style: GridDrawingStyle): void {
  segment(ctx, a, b);
  strokeStyled(ctx, style);
}

// ---------------------------------------------------------------------------
// Geometry

/** Distance to the nearest point of a segment (the projection clamped to its ends). */
export function distanceToSegment(px: number, py: number, a: ScreenPoint, b: ScreenPoint): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.min(1, Math.max(0, ((px - a.x) * dx + (py - a.y) * dy) / len2)) : 0;
  return Math.hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

export const nearSegment = (x: number, y: number, a: ScreenPoint, b: ScreenPoint, tol = hitTolerance) =>
  distanceToSegment(x, y, a, b) <= tol;

/** Within the tolerance of any leg of a point list. */
export function nearPolyline(x: number, y: number, pts: readonly ScreenPoint[], tol = hitTolerance): boolean {
  if (pts.length === 1) return Math.hypot(x - pts[0].x, y - pts[0].y) <= tol;
  for (let i = 1; i < pts.length; i++) if (distanceToSegment(x, y, pts[i - 1], pts[i]) <= tol) return true;
  return false;
}

/** Inside the rectangle of two corners, or within the tolerance of one of its edges. */
export function rectHit(x: number, y: number, a: ScreenPoint, b: ScreenPoint): boolean {
  const l = Math.min(a.x, b.x) - hitTolerance;
  const r = Math.max(a.x, b.x) + hitTolerance;
  const t = Math.min(a.y, b.y) - hitTolerance;
  const bo = Math.max(a.y, b.y) + hitTolerance;
  return x >= l && x <= r && y >= t && y <= bo;
}

export const inBox = (x: number, y: number, l: number, t: number, r: number, b: number) =>
  x >= l && x <= r && y >= t && y <= b;

/**
 * The part of the segment a–b inside a box widened by 2 px (Liang–Barsky), or null
 * when none is. Rays and extended lines run 100,000 px: stroked whole, a dashed one
 * would cost ten thousand dashes a frame, nearly all of them outside the plot.
 */
export function clipSegment(
  a: ScreenPoint,
  b: ScreenPoint,
  box: { left: number; right: number; top: number; bottom: number },
): [ScreenPoint, ScreenPoint] | null {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  let t0 = 0;
  let t1 = 1;
  const edges: [number, number][] = [
    [-dx, a.x - (box.left - 2)],
    [dx, box.right + 2 - a.x],
    [-dy, a.y - (box.top - 2)],
    [dy, box.bottom + 2 - a.y],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const r = q / p;
    if (p < 0) {
      if (r > t1) return null;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return null;
      if (r < t1) t1 = r;
    }
  }
  return [
    { x: a.x + t0 * dx, y: a.y + t0 * dy },
    { x: a.x + t1 * dx, y: a.y + t1 * dy },
  ];
}

/** A line of a style, only the part of it inside the plot. */
export function clippedLine(
  ctx: DrawingCanvas,
  a: ScreenPoint,
  b: ScreenPoint,
  style: GridDrawingStyle,
  box: { left: number; right: number; top: number; bottom: number },
): void {
  const c = clipSegment(a, b, box);
  if (c) line(ctx, c[0], c[1], style);
}

/** (dx, dy) of a → b over its length; (1, 0) when they coincide. */
export function unitDirection(a: ScreenPoint, b: ScreenPoint): ScreenPoint {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = Math.hypot(dx, dy);
  return len < 1e-9 ? { x: 1, y: 0 } : { x: dx / len, y: dy / len };
}

export const along = (p: ScreenPoint, dir: ScreenPoint, length = farLength): ScreenPoint => ({
  x: p.x + dir.x * length,
  y: p.y + dir.y * length,
});

export const midpoint = (a: ScreenPoint, b: ScreenPoint): ScreenPoint => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
export const lerp = (a: ScreenPoint, b: ScreenPoint, t: number): ScreenPoint => ({
  x: a.x + (b.x - a.x) * t,
  y: a.y + (b.y - a.y) * t,
});
export const shift = (p: ScreenPoint, o: ScreenPoint, k = 1): ScreenPoint => ({ x: p.x + o.x * k, y: p.y + o.y * k });

/** The offset that moves the base p0→p1 through p2: vertically, or sideways for a vertical base. */
export function channelOffset(p0: ScreenPoint, p1: ScreenPoint, p2: ScreenPoint): ScreenPoint {
  if (Math.abs(p1.x - p0.x) < 1e-6) return { x: p2.x - p0.x, y: 0 };
  const slope = (p1.y - p0.y) / (p1.x - p0.x);
  return { x: 0, y: p2.y - (p0.y + slope * (p2.x - p0.x)) };
}

export interface Pitchfork {
  /** The median and the two parallels, each from its start to the far length. */
  readonly long: readonly [ScreenPoint, ScreenPoint][];
  /** The dashed line between the two points. */
  readonly base: [ScreenPoint, ScreenPoint];
}

export function pitchforkLines(h: ScreenPoint, a: ScreenPoint, b: ScreenPoint): Pitchfork {
  const dir = unitDirection(h, midpoint(a, b));
  return {
    long: [
      [h, along(h, dir)],
      [a, along(a, dir)],
      [b, along(b, dir)],
    ],
    base: [a, b],
  };
}

const cross = (a: ScreenPoint, b: ScreenPoint, x: number, y: number) =>
  (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);

/** Inside or on the edges: the three edge cross products do not differ in sign. */
export function pointInTriangle(x: number, y: number, a: ScreenPoint, b: ScreenPoint, c: ScreenPoint): boolean {
  const d1 = cross(a, b, x, y);
  const d2 = cross(b, c, x, y);
  const d3 = cross(c, a, x, y);
  const neg = d1 < 0 || d2 < 0 || d3 < 0;
  const pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

/** Inside a quadrilateral given in order (as two triangles). */
export const pointInQuad = (x: number, y: number, q: readonly ScreenPoint[]) =>
  pointInTriangle(x, y, q[0], q[1], q[2]) || pointInTriangle(x, y, q[0], q[2], q[3]);

/**
 * The points of a smoothed path: a segment for two points; else quadratic pieces
 * with control point i ending at the midpoint of points i and i + 1, and a
 * straight last piece. Traced on the canvas, or sampled for hit tests.
 */
export function smoothPath(ctx: DrawingCanvas, pts: readonly ScreenPoint[]): void {
  ctx.beginPath();
  if (pts.length === 0) return;
  ctx.moveTo(pts[0].x, pts[0].y);
  if (pts.length === 2) {
    ctx.lineTo(pts[1].x, pts[1].y);
    return;
  }
  for (let i = 1; i < pts.length - 1; i++) {
    const m = midpoint(pts[i], pts[i + 1]);
    ctx.quadraticCurveTo(pts[i].x, pts[i].y, m.x, m.y);
  }
  const last = pts[pts.length - 1];
  ctx.lineTo(last.x, last.y);
}

/** n straight steps along the quadratic curve a → c with control b. */
export function quadraticSteps(a: ScreenPoint, b: ScreenPoint, c: ScreenPoint, n: number): ScreenPoint[] {
  const out: ScreenPoint[] = [];
  for (let k = 0; k <= n; k++) {
    const t = k / n;
    const u = 1 - t;
    out.push({ x: u * u * a.x + 2 * u * t * b.x + t * t * c.x, y: u * u * a.y + 2 * u * t * b.y + t * t * c.y });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Texts

const widths = new Map<string, number>();
const widthsKept = 4000;

/**
 * The width of a text in the canvas's current font, kept per font and text: the
 * labels of a busy chart are measured again on every pan frame otherwise.
 */
export function textWidth(ctx: DrawingCanvas, text: string): number {
  const key = `${ctx.font}\u0000${text}`;
  let w = widths.get(key);
  if (w === undefined) {
    if (widths.size >= widthsKept) widths.clear();
    w = ctx.measureText(text).width;
    widths.set(key, w);
  }
  return w;
}

/** "+" before a value ≥ 0; 2 decimals from 1 in size, else 4. */
export function signedChangeText(v: number): string {
  const s = Math.abs(v) >= 1 ? v.toFixed(2) : v.toFixed(4);
  return v >= 0 ? `+${s}` : s;
}

/** The change as a percent of |first| (0 when the first price is 0), signed, 2 decimals. */
export function percentText(change: number, first: number): string {
  const pct = first === 0 ? 0 : (change / Math.abs(first)) * 100;
  return `${pct >= 0 ? "+" : ""}${pct.toFixed(2)}%`;
}

export const changeAndPercent = (first: number, second: number) =>
  `${signedChangeText(second - first)}  ${percentText(second - first, first)}`;

/** 1 decimal from 1000, 2 from 1, else 4. */
export function gridPriceText(p: number): string {
  const a = Math.abs(p);
  return p.toFixed(a >= 1000 ? 1 : a >= 1 ? 2 : 4);
}

/** The two largest units of a span: "1d 4h", "3h 20m", "45m". */
export function durationText(ms: number): string {
  const minutes = Math.round(Math.abs(ms) / 60_000);
  const d = Math.floor(minutes / 1440);
  const h = Math.floor((minutes % 1440) / 60);
  const m = minutes % 60;
  if (d > 0) return h > 0 ? `${d}d ${h}h` : `${d}d`;
  if (h > 0) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  return `${m}m`;
}

/** A 10 px monospaced text on a dark backing box. */
export function gridTextLabel(ctx: DrawingCanvas, text: string, x: number, y: number, color: string): void {
  ctx.font = monoFont10;
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  const w = textWidth(ctx, text);
  ctx.fillStyle = labelBacking;
  ctx.fillRect(x - 2, y - 7, w + 6, 14);
  ctx.fillStyle = color;
  ctx.fillText(text, x + 1, y + 1);
}

/** The width a tag's hit test reckons with: max(24, characters × 7) + 12, 2 characters when empty. */
export const tagWidthEstimate = (text: string) => Math.max(24, (text.length || 2) * 7) + 12;

/** A 12 px sans text in an outlined box 22 px high. */
export function gridTagLabel(ctx: DrawingCanvas, text: string, x: number, y: number, color: string): void {
  ctx.font = sansFont12;
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  const w = Math.max(24, textWidth(ctx, text)) + 12;
  ctx.fillStyle = tagBacking;
  ctx.fillRect(x, y - 11, w, 22);
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.strokeRect(x, y - 11, w, 22);
  ctx.fillStyle = color;
  ctx.fillText(text, x + 6, y + 1);
}

/** The ratio × 100 with one decimal (".0" dropped), "%", two spaces and the level's price. */
export function fibLevelText(ratio: number, price: number): string {
  const pct = (ratio * 100).toFixed(1).replace(/\.0$/, "");
  return `${pct}%  ${gridPriceText(price)}`;
}

export function fibLevelLabel(ctx: DrawingCanvas, ratio: number, price: number, x: number, y: number, color: string) {
  ctx.font = monoFont10;
  ctx.textBaseline = "bottom";
  ctx.textAlign = "left";
  ctx.fillStyle = color;
  ctx.fillText(fibLevelText(ratio, price), x + 3, y - 2);
}

// ---------------------------------------------------------------------------
// Arrows, ghost bars, pictures

/** An arrow head at `tip` pointing away from `from`: length and half-width factor of the length. */
export function arrowHead(
  ctx: DrawingCanvas,
  from: ScreenPoint,
  tip: ScreenPoint,
  length: number,
  halfWidth: number,
  color: string,
): void {
  const d = unitDirection(from, tip);
  const bx = tip.x - d.x * length;
  const by = tip.y - d.y * length;
  const w = length * halfWidth;
  ctx.beginPath();
  ctx.moveTo(tip.x, tip.y);
  ctx.lineTo(bx - d.y * w, by + d.x * w);
  ctx.lineTo(bx + d.y * w, by - d.x * w);
  ctx.closePath();
  ctx.fillStyle = color;
  ctx.fill();
}

/** A 1 px line between two points with a head at each end. */
export function doubleArrow(
  ctx: DrawingCanvas,
  a: ScreenPoint,
  b: ScreenPoint,
  color: string,
  head = 5,
  halfWidth = 0.55,
): void {
  segment(ctx, a, b);
  strokeStyled(ctx, { color, width: 1, dash: "solid" });
  arrowHead(ctx, a, b, head, halfWidth, color);
  arrowHead(ctx, b, a, head, halfWidth, color);
}

export interface GhostBar {
  readonly x: number;
  readonly open: number;
  readonly high: number;
  readonly low: number;
  readonly close: number;
}

/** A half-opaque outlined bar: the wick from high to low and a body at least 2 px high (y values). */
export function ghostBar(ctx: DrawingCanvas, b: GhostBar, halfWidth: number, color: string): void {
  const a = ctx.globalAlpha;
  ctx.globalAlpha = a * 0.5;
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.moveTo(b.x, b.high);
  ctx.lineTo(b.x, b.low);
  ctx.stroke();
  const top = Math.min(b.open, b.close);
  const h = Math.max(2, Math.abs(b.open - b.close));
  ctx.strokeRect(b.x - halfWidth, top, halfWidth * 2, h);
  ctx.globalAlpha = a;
}

/** A picture scaled to fit a box (never cut) and centred; a dashed placeholder with a glyph while it has none. */
export function drawPicture(
  ctx: DrawingCanvas,
  picture: LoadedPicture | null,
  l: number,
  t: number,
  w: number,
  h: number,
  color: string,
): void {
  if (picture && picture.width > 0 && picture.height > 0) {
    const k = Math.min(w / picture.width, h / picture.height);
    const pw = picture.width * k;
    const ph = picture.height * k;
    ctx.drawImage(picture as never, l + (w - pw) / 2, t + (h - ph) / 2, pw, ph);
    return;
  }
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash([5, 4]);
  ctx.strokeRect(l, t, w, h);
  ctx.setLineDash([]);
  const side = Math.min(w, h);
  if (side < 16) return;
  const a = ctx.globalAlpha;
  ctx.globalAlpha = a * 0.55;
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.arc(l + 0.3 * w, t + 0.32 * h, 0.09 * side, 0, Math.PI * 2);
  ctx.fill();
  polygon(
    ctx,
    [
      [0.12, 0.82],
      [0.42, 0.48],
      [0.6, 0.66],
      [0.76, 0.5],
      [0.88, 0.82],
    ].map(([fx, fy]) => ({ x: l + fx * w, y: t + fy * h })),
  );
  ctx.fill();
  ctx.globalAlpha = a;
}
