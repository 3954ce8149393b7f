// Reference rays (screen space): a line from the ray's profile (or the plot's left
// edge) to the price axis, and labels at the axis that make room for each other.

import type { ProfileLayout } from "../layout";
import type { ChartTheme } from "../themes";
import type { PaintContext } from "./context";
import { clipToPlot, type Frame } from "./frame";
import type { ReferenceRay } from "./overlays";

/** A ray as drawn: its screen y and where its line starts. */
export interface PlacedRay {
  readonly ray: ReferenceRay;
  readonly y: number;
  readonly x0: number;
}

/** The rays that are drawn: a finite price, its y inside the plot, its origin laid out (unless full width). */
export function placeRays(f: Frame, layout: ProfileLayout, rays: readonly ReferenceRay[]): PlacedRay[] {
  const plot = f.plot;
  const out: PlacedRay[] = [];
  for (const ray of rays) {
    if (!Number.isFinite(ray.price)) continue;
    const price = ray.linePrice !== undefined && Number.isFinite(ray.linePrice) ? ray.linePrice : ray.price;
    const y = f.y(price);
    if (y < plot.top || y > plot.bottom) continue;
    let x0 = plot.left;
    if (!ray.fullWidth) {
      const col = layout.cols.find((c) => c.profile === ray.originProfile);
      if (col === undefined) continue;
      x0 = Math.max(plot.left, f.x(col.x));
    }
    if (x0 > plot.right) continue;
    out.push({ ray, y, x0 });
  }
  return out;
}

export function paintRays(ctx: PaintContext, f: Frame, placed: readonly PlacedRay[]): void {
  if (placed.length === 0) return;
  const plot = f.plot;
  clipToPlot(ctx, plot);
  for (const { ray, y, x0 } of placed) {
    ctx.strokeStyle = ray.lineColor ?? ray.color;
    ctx.globalAlpha = ray.dim ? 0.35 : 0.95;
    ctx.lineWidth = ray.lineWidth ?? 1.5;
    ctx.setLineDash(ray.dash === "dashed" ? [6, 4] : ray.dash === "dotted" ? [2, 4] : []);
    ctx.beginPath();
    ctx.moveTo(x0, y);
    ctx.lineTo(plot.right, y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
  ctx.restore();
}

export interface RayLabel {
  readonly ray: ReferenceRay;
  /** The label's middle, or null when it found no free place (a marker at the axis instead). */
  readonly y: number | null;
  readonly rayY: number;
}

/**
 * Places the labels nearest the live price first (full-width rays count 1.5
 * spacings farther): each at its ray's y, or the nearest free y found by stepping
 * half a spacing down, then up, at most 3 spacings away.
 */
export function placeRayLabels(
  placed: readonly PlacedRay[],
  plotTop: number,
  plotBottom: number,
  size: number,
  liveY: number | undefined,
): RayLabel[] {
  const S = 1.15 * size;
  const H = 0.72 * size;
  const from = liveY ?? (plotTop + plotBottom) / 2;
  const inside = (y: number) => y >= plotTop + H && y <= plotBottom - H;
  const order = placed
    .filter((p) => inside(p.y))
    .map((p, i) => ({ p, i, d: Math.abs(p.y - from) + (p.ray.fullWidth ? 1.5 * S : 0) }))
    .sort((a, b) => a.d - b.d || a.i - b.i);
  const taken: number[] = [];
  const free = (y: number) => inside(y) && taken.every((t) => Math.abs(t - y) >= S);
  const out: RayLabel[] = [];
  for (const { p } of order) {
    let at: number | null = null;
    for (let k = 0; k <= 6 && at === null; k++) {
      const d = (k * S) / 2;
      if (free(p.y + d)) at = p.y + d;
      else if (k > 0 && free(p.y - d)) at = p.y - d;
    }
    if (at !== null) taken.push(at);
    out.push({ ray: p.ray, y: at, rayY: p.y });
  }
  return out;
}

/** A label shortened two characters at a time (with "…") while wider than `maxW` and longer than 8. */
export function fitLabel(text: string, maxW: number, measure: (t: string) => number): string {
  let t = text;
  let base = text;
  while (measure(t) > maxW && t.length > 8) {
    base = base.slice(0, Math.max(0, base.length - 2));
    t = `${base}\u2026`;
  }
  return t;
}

export function paintRayLabels(
  ctx: PaintContext,
  f: Frame,
  theme: ChartTheme,
  placed: readonly PlacedRay[],
  size: number,
  liveY: number | undefined,
  family: string,
): void {
  if (placed.length === 0) return;
  const plot = f.plot;
  const S = 1.15 * size;
  const H = 0.72 * size;
  const labels = placeRayLabels(placed, plot.top, plot.bottom, size, liveY);
  ctx.font = `${size}px ${family}`;
  ctx.textBaseline = "middle";
  ctx.textAlign = "right";
  const right = plot.right - 6;
  for (const l of labels) {
    const color = l.ray.textColor ?? l.ray.color;
    if (l.y === null) {
      ctx.globalAlpha = 0.85;
      ctx.fillStyle = color;
      ctx.fillRect(plot.right - 5 - 4, l.rayY - 1.5, 4, 3);
      continue;
    }
    const text = fitLabel(l.ray.label, (plot.right - plot.left) / 2, (t) => ctx.measureText(t).width);
    const w = ctx.measureText(text).width;
    if (Math.abs(l.y - l.rayY) > 0.6 * S) {
      ctx.globalAlpha = 0.4;
      ctx.strokeStyle = color;
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(right - w - 4, l.y);
      ctx.lineTo(plot.right - 3.5, l.rayY);
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    ctx.fillStyle = theme.bg;
    ctx.fillRect(right - w - 4, l.y - H, w + 8, 2 * H);
    ctx.globalAlpha = l.ray.dim ? 0.45 : 1;
    ctx.fillStyle = color;
    ctx.fillText(text, right, l.y);
  }
  ctx.globalAlpha = 1;
  ctx.textAlign = "left";
}
