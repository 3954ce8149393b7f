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

/** Equal numbers, NaN equal to NaN: the looks a text key of the numbers would tell apart. */
const same = (a: number, b: number): boolean => a === b || (a !== a && b !== b);

const keyOf = (fill: boolean, color: string, width: number, alpha: number, dash: readonly number[]): string =>
  `${fill ? "f" : "s"}|${color}|${width}|${alpha}|${dash.join(",")}`;

/** Looks a scan passes before the keyed map takes over. */
const SCAN_GROUPS = 16;

function sameDash(a: readonly number[], b: readonly number[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!same(a[i], b[i])) return false;
  return true;
}

export class ShapeBatch {
  private order: Group[] = [];
  /** The groups by their text key, once there are more than a scan should pass. */
  private byKey: Map<string, Group> | null = null;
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
    // A paint mostly has a handful of looks: a scan finds one without building a
    // text key per shape; the keyed map serves a paint of many.
    let g: Group | undefined;
    const order = this.order;
    if (order.length <= SCAN_GROUPS) {
      for (const o of order) {
        if (
          o.fill === fill &&
          o.color === color &&
          same(o.width, width) &&
          same(o.alpha, alpha) &&
          sameDash(o.dash, dash)
        ) {
          g = o;
          break;
        }
      }
    } else g = this.keyed().get(keyOf(fill, color, width, alpha, dash));
    if (g === undefined) {
      g = { fill, color, width, alpha, dash: dash.length > 0 ? [...dash] : NO_DASH, ops: [] };
      order.push(g);
      if (this.byKey !== null) this.byKey.set(keyOf(fill, color, width, alpha, dash), g);
    }
    this.last = g;
    this.lastDash = dash;
    return g;
  }

  private keyed(): Map<string, Group> {
    if (this.byKey === null) {
      this.byKey = new Map();
      for (const o of this.order) this.byKey.set(keyOf(o.fill, o.color, o.width, o.alpha, o.dash), o);
    }
    return this.byKey;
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
    this.order = [];
    this.byKey = null;
    this.last = null;
    this.lastDash = NO_DASH;
  }
}
