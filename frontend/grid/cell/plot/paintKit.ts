// What the grid painters share: fonts, price tags, line styles, and tracing value
// columns across slots, thinned to each pixel column's low, high and last value once
// the slots outnumber the pixels four to one.

import type { PaintContext } from "../../series";
import { linePattern, type LinePattern } from "./appearance";

export const labelFont = "9px JetBrains Mono, ui-monospace, monospace";
export const statusFont = "10px JetBrains Mono, ui-monospace, monospace";
export const watermarkFamily = "ui-sans-serif, system-ui, sans-serif";
/** Text on light tag boxes (the price, remote crosshair). */
export const tagInk = "#0a0e17";

/** Slots per device pixel from which a series is drawn per pixel column. */
export const thinFrom = 4;

export interface TagPlace {
  readonly plotLeft: number;
  readonly plotRight: number;
  readonly axisLeft: boolean;
}

/** A price tag: a 14 px box on the axis side, centred on y, the text 4 px inside it. */
export function priceTag(ctx: PaintContext, place: TagPlace, y: number, text: string, box: string, ink: string): void {
  ctx.font = labelFont;
  const w = ctx.measureText(text).width;
  const x = place.axisLeft ? place.plotLeft - w - 9 : place.plotRight + 1;
  ctx.fillStyle = box;
  ctx.fillRect(x, y - 7, w + 8, 14);
  ctx.fillStyle = ink;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  ctx.fillText(text, x + 4, y);
}

export interface StrokeStyle {
  readonly color: string;
  readonly dash: LinePattern;
  readonly width: number;
}

export function applyStroke(ctx: PaintContext, s: StrokeStyle): void {
  ctx.strokeStyle = s.color;
  ctx.lineWidth = s.width;
  ctx.setLineDash(linePattern(s.dash));
}

/** The x of slot i, given the plot's left edge, the view's first slot and the slot width. */
export interface SlotAxis {
  readonly left: number;
  readonly first: number;
  readonly slotW: number;
  readonly pixelRatio: number;
}

export const slotCentre = (a: SlotAxis, i: number) => a.left + (i - a.first + 0.5) * a.slotW;

export const thinning = (a: SlotAxis) => a.slotW * a.pixelRatio < 1 / thinFrom;

/**
 * Adds a path through values[from..to] (NaN breaks the line). When thinning, each
 * device-pixel column gets one vertical run through its lowest and highest value,
 * ending at its last one, so the line keeps every extreme at a fraction of the cost.
 */
export function traceValues(
  ctx: PaintContext,
  values: ArrayLike<number>,
  from: number,
  to: number,
  a: SlotAxis,
  yOf: (v: number) => number,
): void {
  let pen = false;
  if (!thinning(a)) {
    for (let i = from; i <= to; i++) {
      const v = values[i];
      if (v !== v) {
        pen = false;
        continue;
      }
      const x = slotCentre(a, i);
      if (pen) ctx.lineTo(x, yOf(v));
      else ctx.moveTo(x, yOf(v));
      pen = true;
    }
    return;
  }
  const r = a.pixelRatio;
  let col = NaN;
  let lo = 0;
  let hi = 0;
  let last = 0;
  let x = 0;
  const flush = () => {
    if (col !== col) return;
    if (pen) ctx.lineTo(x, yOf(lo));
    else ctx.moveTo(x, yOf(lo));
    ctx.lineTo(x, yOf(hi));
    ctx.lineTo(x, yOf(last));
    pen = true;
  };
  for (let i = from; i <= to; i++) {
    const v = values[i];
    if (v !== v) {
      flush();
      col = NaN;
      pen = false;
      continue;
    }
    const xi = slotCentre(a, i);
    const c = Math.floor(xi * r);
    if (c !== col) {
      flush();
      col = c;
      lo = hi = v;
      x = (c + 0.5) / r;
    } else {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    last = v;
  }
  flush();
}

/** One entry per device-pixel column: the low, the high, and the item that came last. */
export interface PixelColumns {
  count: number;
  x: Float64Array;
  lo: Float64Array;
  hi: Float64Array;
  last: Int32Array;
}

export function newPixelColumns(): PixelColumns {
  return {
    count: 0,
    x: new Float64Array(256),
    lo: new Float64Array(256),
    hi: new Float64Array(256),
    last: new Int32Array(256),
  };
}

function growColumns(p: PixelColumns, n: number): void {
  if (p.x.length >= n) return;
  const size = Math.max(n, p.x.length * 2);
  p.x = new Float64Array(size);
  p.lo = new Float64Array(size);
  p.hi = new Float64Array(size);
  p.last = new Int32Array(size);
}

/**
 * Folds items from..to into device-pixel columns by each item's centre: the lowest
 * low, the highest high and the last item of every column (reusing `into`).
 */
export function pixelColumns(
  into: PixelColumns,
  from: number,
  to: number,
  a: SlotAxis,
  lowOf: (i: number) => number,
  highOf: (i: number) => number,
): PixelColumns {
  const r = a.pixelRatio;
  const span = Math.ceil((to - from + 1) * a.slotW * r) + 2;
  growColumns(into, Math.max(1, span));
  let n = -1;
  let col = NaN;
  for (let i = from; i <= to; i++) {
    const c = Math.floor(slotCentre(a, i) * r);
    const lo = lowOf(i);
    const hi = highOf(i);
    if (c !== col) {
      n++;
      if (n >= into.x.length) growColumns(into, n + 1);
      col = c;
      into.x[n] = (c + 0.5) / r;
      into.lo[n] = lo;
      into.hi[n] = hi;
    } else {
      if (lo < into.lo[n]) into.lo[n] = lo;
      if (hi > into.hi[n]) into.hi[n] = hi;
    }
    into.last[n] = i;
  }
  into.count = n + 1;
  return into;
}
