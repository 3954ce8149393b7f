// The mapping between the world plane and the screen for one paint, and the small
// drawing helpers every pass shares. All coordinates handed to the context are
// CSS pixels; world lengths, line widths and font sizes grow with the zoom.

import type { TpoCamera } from "../layout";
import type { PaintContext } from "./context";
import { parseColor } from "../themes";

export interface Plot {
  readonly left: number;
  readonly right: number;
  readonly top: number;
  readonly bottom: number;
}

export class Frame {
  readonly s: number;
  readonly tx: number;
  readonly ty: number;
  /** Screen pixels per price unit: pricePx x scale. */
  readonly py: number;
  /** Highest and lowest price at the plot's top and bottom edges. */
  readonly priceTop: number;
  readonly priceBottom: number;
  /** World x at the plot's left and right edges. */
  readonly worldLeft: number;
  readonly worldRight: number;

  constructor(
    camera: TpoCamera,
    readonly pricePx: number,
    readonly plot: Plot,
    readonly dpr: number,
  ) {
    this.s = camera.scale;
    this.tx = camera.tx;
    this.ty = camera.ty;
    this.py = pricePx * camera.scale;
    this.priceTop = (this.ty - plot.top) / this.py;
    this.priceBottom = (this.ty - plot.bottom) / this.py;
    this.worldLeft = (plot.left - this.tx) / this.s;
    this.worldRight = (plot.right - this.tx) / this.s;
  }

  /** Screen x of a world x. */
  x(wx: number): number {
    return wx * this.s + this.tx;
  }

  /** Screen y of a price. */
  y(price: number): number {
    return this.ty - price * this.py;
  }

  /** Screen length of a world length. */
  len(w: number): number {
    return w * this.s;
  }

  private readonly dashes = new Map<readonly number[], readonly number[]>();

  /** A dash pattern of world lengths on screen; the same array for the same pattern during a paint. */
  dash(pattern: readonly number[]): readonly number[] {
    let d = this.dashes.get(pattern);
    if (d === undefined) {
      d = pattern.map((v) => v * this.s);
      this.dashes.set(pattern, d);
    }
    return d;
  }
}

/** Dash patterns of the column marks, in world units. */
export const DASH_3_3: readonly number[] = Object.freeze([3, 3]);
export const DASH_3_4: readonly number[] = Object.freeze([3, 4]);
export const DASH_5_3: readonly number[] = Object.freeze([5, 3]);
const DOTTED: readonly number[] = Object.freeze([1.5, 3]);
const SOLID: readonly number[] = Object.freeze([]);

/** A number setting as used: the fallback when it is absent or not a finite number. */
export function num(v: number | undefined, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** A line on the half pixel so that 1 px lines stay sharp. */
export function half(v: number): number {
  return Math.round(v) + 0.5;
}

/** Dash pattern of a line style in world units: solid none, dotted [1.5, 3], anything else `dashed`. */
export function dashOf(style: string | undefined, dashed: readonly number[]): readonly number[] {
  return style === "solid" ? SOLID : style === "dotted" ? DOTTED : dashed;
}

export function strokeLine(
  ctx: PaintContext,
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  color: string,
  width: number,
  alpha = 1,
  dash: readonly number[] = [],
): void {
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.globalAlpha = alpha;
  ctx.setLineDash(dash as number[]);
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
  if (dash.length > 0) ctx.setLineDash([]);
  if (alpha !== 1) ctx.globalAlpha = 1;
}

/** A hexadecimal colour at an opacity; an unreadable channel counts 0. */
export function hexAtOpacity(color: string, opacity: number): string {
  const c = parseColor(color);
  const a = Math.min(1, Math.max(0, opacity));
  if (c !== null) return `rgba(${Math.round(c.r)}, ${Math.round(c.g)}, ${Math.round(c.b)}, ${a})`;
  const h = /^#?(.*)$/.exec(color.trim())?.[1] ?? "";
  const full = h.length === 3 ? [...h].map((d) => d + d).join("") : h;
  const ch = (i: number) => parseInt(full.slice(i, i + 2), 16) || 0;
  return `rgba(${ch(0)}, ${ch(2)}, ${ch(4)}, ${a})`;
}
