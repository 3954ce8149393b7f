// The camera rules of the TPO canvas as plain functions: zoom about a point by the
// wheel or a command, pan, the price under a screen y and its snapped row, the
// drag threshold, the level drawing under the pointer and the column under an x.
// Pure: no DOM, no React; the canvas component turns events into these calls.

import { round8 } from "../analytics/profileUnits";
import type { LaidOutColumn, PlotMargins, ProfileLayout, TpoCamera } from "./layout";
import type { TpoDrawing } from "./tpoDrawing";

/** Every change made by the wheel, the zoom commands and the day and recent fits stays within these. */
export const SCALE_MIN = 0.02;
export const SCALE_MAX = 60;

export const clampScale = (s: number): number => Math.min(SCALE_MAX, Math.max(SCALE_MIN, s));

/** WheelEvent.deltaMode: 0 pixels, 1 lines, 2 pages. */
export function wheelDeltaPx(delta: number, deltaMode: number): number {
  const d = Number.isFinite(delta) ? delta : 0;
  return deltaMode === 1 ? d * 40 : deltaMode === 2 ? d * 400 : d;
}

/** The zoom factor of one wheel event: exp(-delta x 0.0015), at most 1.5 times either way. */
export function wheelFactor(deltaPx: number): number {
  return Math.min(1.5, Math.max(1 / 1.5, Math.exp(-deltaPx * 0.0015)));
}

/** The camera scaled by `factor` (scale held to 0.02..60) so that the point (px, py) stays where it is. */
export function zoomAbout(cam: TpoCamera, px: number, py: number, factor: number): TpoCamera {
  const scale = clampScale(cam.scale * factor);
  return {
    scale,
    tx: px - ((px - cam.tx) / cam.scale) * scale,
    ty: py - ((py - cam.ty) / cam.scale) * scale,
  };
}

/** The plot centre the zoom commands zoom about (with the base axis width). */
export function plotCentre(width: number, height: number, m: PlotMargins): { x: number; y: number } {
  return { x: (m.left + (width - m.axisW)) / 2, y: (m.top + (height - m.bottom)) / 2 };
}

/** "in" multiplies the scale by 1.25, "out" divides it, about the plot centre. */
export function zoomCommandCamera(
  cam: TpoCamera,
  dir: "in" | "out",
  width: number,
  height: number,
  m: PlotMargins,
): TpoCamera {
  const c = plotCentre(width, height, m);
  return zoomAbout(cam, c.x, c.y, dir === "in" ? 1.25 : 1 / 1.25);
}

export function panCamera(cam: TpoCamera, dx: number, dy: number): TpoCamera {
  return { scale: cam.scale, tx: cam.tx + dx, ty: cam.ty + dy };
}

/** Screen y of a price. */
export function yOfPrice(price: number, cam: TpoCamera, pricePx: number): number {
  return -price * pricePx * cam.scale + cam.ty;
}

/** The price under a screen y. */
export function priceAtY(y: number, cam: TpoCamera, pricePx: number): number {
  return -((y - cam.ty) / cam.scale) / pricePx;
}

/** A price rounded to a whole multiple of the tick (0.25 when the tick is not positive). */
export function snapToTick(price: number, tick: number | undefined): number {
  const t = typeof tick === "number" && tick > 0 ? tick : 0.25;
  return round8(Math.round(price / t) * t);
}

/** The camera after pricePx changed: the price at the plot's vertical middle stays put. */
export function keepMiddlePrice(cam: TpoCamera, fromPricePx: number, toPricePx: number, middle: number): TpoCamera {
  const price = (cam.ty - middle) / (fromPricePx * cam.scale);
  return { ...cam, ty: middle + price * toPricePx * cam.scale };
}

/** A press becomes a drag once the pointer has moved more than 4 px from where it went down. */
export function isDrag(dx: number, dy: number): boolean {
  return dx * dx + dy * dy > 16;
}

/** How near (px) a level drawing's line must be to the pointer to be picked. */
export const LEVEL_PICK_PX = 5;

/** The first point's price of a level drawing, when it has a finite one. */
export function levelPriceOf(d: Pick<TpoDrawing, "points">): number | undefined {
  const p = d.points[0]?.price;
  return typeof p === "number" && Number.isFinite(p) ? p : undefined;
}

/**
 * The visible "hline" drawing nearest the pointer's y within 5 px (a later
 * drawing wins a tie); locked ones only when `withLocked` (a right click still
 * reaches them, a drag does not).
 */
export function levelDrawingAt(
  drawings: readonly TpoDrawing[],
  y: number,
  cam: TpoCamera,
  pricePx: number,
  withLocked: boolean,
): TpoDrawing | null {
  let best: TpoDrawing | null = null;
  let bestDist = Infinity;
  for (const d of drawings) {
    if (d.tool !== "hline" || d.hidden === true || (!withLocked && d.locked === true)) continue;
    const price = levelPriceOf(d);
    if (price === undefined) continue;
    const dist = Math.abs(yOfPrice(price, cam, pricePx) - y);
    if (dist <= LEVEL_PICK_PX && dist <= bestDist) {
      best = d;
      bestDist = dist;
    }
  }
  return best;
}

/** The laid-out column under a world x (columns never overlap). */
export function columnAt(layout: ProfileLayout, worldX: number): LaidOutColumn | undefined {
  const cols = layout.cols;
  let lo = 0;
  let hi = cols.length;
  // Columns are in drawing order, which is left to right.
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (cols[mid].x + cols[mid].w < worldX) lo = mid + 1;
    else hi = mid;
  }
  const c = cols[lo];
  return c !== undefined && worldX >= c.x && worldX <= c.x + c.w ? c : undefined;
}
