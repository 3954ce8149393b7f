// Lines, outlines and dots collected per look (colour, width, opacity, dash) and
// drawn with one path per look: the marks of every column of a paint go out in a
// handful of calls instead of a few per column.

import type { PaintContext } from "./context";

interface Group {
  readonly fill: boolean;
  readonly color: string;
  readonly width: number;
  readonly alpha: number;
  readonly dash: readonly number[];
  /** Op codes and their numbers: 0 line (4), 1 rectangle (4), 2 dot (3). */
  readonly ops: number[];
}

const NO_DASH: readonly number[] = [];

export class ShapeBatch {
  private groups = new Map<string, Group>();
  private order: Group[] = [];
  // The group of the last call: consecutive shapes mostly share their look.
  private last: Group | null = null;
  private lastDash: readonly number[] = NO_DASH;

  private group(fill: boolean, color: string, width: number, alpha: number, dash: readonly number[]): Group {
    const l = this.last;
    if (
      l !== null &&
      l.fill === fill &&
      l.color === color &&
      l.width === width &&
      l.alpha === alpha &&
      (dash === this.lastDash || (dash.length === 0 && l.dash.length === 0))
    ) {
      return l;
    }
    const key = `${fill ? "f" : "s"}|${color}|${width}|${alpha}|${dash.join(",")}`;
    let g = this.groups.get(key);
    if (g === undefined) {
      g = { fill, color, width, alpha, dash: dash.length > 0 ? [...dash] : NO_DASH, ops: [] };
      this.groups.set(key, g);
      this.order.push(g);
    }
    this.last = g;
    this.lastDash = dash;
    return g;
  }

  get size(): number {
    return this.order.length;
  }

  line(x0: number, y0: number, x1: number, y1: number, color: string, width: number, alpha = 1, dash = NO_DASH) {
    if (!(width > 0)) return;
    this.group(false, color, width, alpha, dash).ops.push(0, x0, y0, x1, y1);
  }

  outline(x: number, y: number, w: number, h: number, color: string, width: number, alpha = 1) {
    if (!(width > 0)) return;
    this.group(false, color, width, alpha, NO_DASH).ops.push(1, x, y, w, h);
  }

  dot(x: number, y: number, r: number, color: string) {
    if (!(r > 0)) return;
    this.group(true, color, 0, 1, NO_DASH).ops.push(2, x, y, r);
  }

  /** Draws every group, in the order the groups first appeared, and empties the batch. */
  flush(ctx: PaintContext): void {
    if (this.order.length === 0) return;
    for (const g of this.order) {
      const o = g.ops;
      if (g.fill) ctx.fillStyle = g.color;
      else {
        ctx.strokeStyle = g.color;
        ctx.lineWidth = g.width;
        ctx.setLineDash(g.dash as number[]);
      }
      ctx.globalAlpha = g.alpha;
      ctx.beginPath();
      for (let i = 0; i < o.length;) {
        const op = o[i];
        if (op === 0) {
          ctx.moveTo(o[i + 1], o[i + 2]);
          ctx.lineTo(o[i + 3], o[i + 4]);
          i += 5;
        } else if (op === 1) {
          ctx.rect(o[i + 1], o[i + 2], o[i + 3], o[i + 4]);
          i += 5;
        } else {
          ctx.moveTo(o[i + 1] + o[i + 3], o[i + 2]);
          ctx.arc(o[i + 1], o[i + 2], o[i + 3], 0, 2 * Math.PI);
          i += 4;
        }
      }
      if (g.fill) ctx.fill();
      else ctx.stroke();
    }
    ctx.globalAlpha = 1;
    ctx.setLineDash([]);
    this.groups.clear();
    this.order = [];
    this.last = null;
    this.lastDash = NO_DASH;
  }
}
