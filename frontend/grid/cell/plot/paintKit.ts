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

/** Saves the state and clips to a rectangle (the caller restores). */
export function clipTo(ctx: PaintContext, left: number, top: number, width: number, height: number): void {
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top, width, height);
  ctx.clip();
}

/** A y on a device-pixel centre, where a 1 px line lands sharply. */
export const crispY = (y: number, ratio: number) => (Math.floor(y * ratio) + 0.5) / ratio;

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
 * Lines thin as soon as their points outnumber the device pixels: per column they
 * then look the same, and a stroked path of more points than pixels, running up
 * and down, costs the rasteriser far more than its columns.
 */
export const lineThinning = (a: SlotAxis) => a.slotW * a.pixelRatio < 1;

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
  /** Right to left, continuing the current path (the far side of a filled band). */
  back = false,
): void {
  let pen = back;
  const start = back ? to : from;
  const end = back ? from : to;
  const dir = back ? -1 : 1;
  if (!thinning(a)) {
    for (let i = start; i !== end + dir; i += dir) {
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
  // One run per device-pixel column: the columns' items are found arithmetically and
  // scanned in a tight loop (the series may hold 100,000 values or more).
  const r = a.pixelRatio;
  const step = a.slotW * r;
  const base = (a.left + (0.5 - a.first) * a.slotW) * r;
  let i = start;
  while (back ? i >= end : i <= end) {
    const c = Math.floor(base + i * step);
    // The other end of this column's items, within the range.
    let j = back ? Math.max(end, Math.ceil((c - base) / step)) : Math.min(end, Math.ceil((c + 1 - base) / step) - 1);
    if (back ? j > i : j < i) j = i;
    let lo = Infinity;
    let hi = -Infinity;
    let last = NaN;
    for (let k = i; back ? k >= j : k <= j; k += dir) {
      const v = values[k];
      if (v !== v) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
      last = v;
    }
    if (last === last) {
      const x = (c + 0.5) / r;
      if (pen) ctx.lineTo(x, yOf(back ? hi : lo));
      else ctx.moveTo(x, yOf(back ? hi : lo));
      ctx.lineTo(x, yOf(back ? lo : hi));
      ctx.lineTo(x, yOf(last));
      pen = true;
    } else pen = back;
    i = j + dir;
  }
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
  const grow = <T extends Float64Array | Int32Array>(old: T, next: T): T => {
    next.set(old);
    return next;
  };
  p.x = grow(p.x, new Float64Array(size));
  p.lo = grow(p.lo, new Float64Array(size));
  p.hi = grow(p.hi, new Float64Array(size));
  p.last = grow(p.last, new Int32Array(size));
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
  const step = a.slotW * r;
  const base = (a.left + (0.5 - a.first) * a.slotW) * r;
  growColumns(into, Math.max(1, Math.ceil((to - from + 1) * step) + 2));
  let n = -1;
  let i = from;
  while (i <= to) {
    const c = Math.floor(base + i * step);
    let j = Math.min(to, Math.ceil((c + 1 - base) / step) - 1);
    if (j < i) j = i;
    let lo = Infinity;
    let hi = -Infinity;
    for (let k = i; k <= j; k++) {
      const l = lowOf(k);
      const h = highOf(k);
      if (l < lo) lo = l;
      if (h > hi) hi = h;
    }
    n++;
    if (n >= into.x.length) growColumns(into, n + 1);
    into.x[n] = (c + 0.5) / r;
    into.lo[n] = lo;
    into.hi[n] = hi;
    into.last[n] = j;
    i = j + 1;
  }
  into.count = n + 1;
  return into;
}

/**
 * One-device-pixel vertical runs drawn as one stroked path: each run is a sub-path
 * down its pixel column's centre, one device pixel wide with butt ends, and covers
 * what a `fillRect` of the column would. The browser's canvas costs per call: a
 * thousand rectangles filled one by one cost several times one path of the same
 * thousand runs (bench/grid-frame's README). `beginRuns` saves the state (the
 * caller's path is replaced), `strokeRuns` strokes in a colour and restores it.
 */
export function beginRuns(ctx: PaintContext, pixelRatio: number): void {
  ctx.save();
  ctx.lineWidth = 1 / pixelRatio;
  ctx.lineCap = "butt";
  ctx.setLineDash([]);
  ctx.beginPath();
}

/** A run down the column whose centre is at x, from y over `height` px (either way). */
export function addRun(ctx: PaintContext, x: number, y: number, height: number): void {
  ctx.moveTo(x, y);
  ctx.lineTo(x, y + height);
}

/** Strokes the runs in a colour (null: the current stroke style) and restores the state. */
export function strokeRuns(ctx: PaintContext, color: string | null): void {
  if (color !== null) ctx.strokeStyle = color;
  ctx.stroke();
  ctx.restore();
}

/**
 * A run per device-pixel column from the highest upper value to the lowest lower
 * value of the column's items, in one colour: a thinned band's area, drawn as runs
 * rather than filled as a polygon running up and down every column.
 */
export function bandRuns(
  ctx: PaintContext,
  upper: ArrayLike<number>,
  lower: ArrayLike<number>,
  from: number,
  to: number,
  a: SlotAxis,
  yOf: (v: number) => number,
  color: string,
): void {
  const r = a.pixelRatio;
  const step = a.slotW * r;
  const base = (a.left + (0.5 - a.first) * a.slotW) * r;
  beginRuns(ctx, r);
  let i = from;
  while (i <= to) {
    const c = Math.floor(base + i * step);
    let j = Math.min(to, Math.ceil((c + 1 - base) / step) - 1);
    if (j < i) j = i;
    let hi = -Infinity;
    let lo = Infinity;
    for (let k = i; k <= j; k++) {
      const u = upper[k];
      const l = lower[k];
      if (u === u && u > hi) hi = u;
      if (l === l && l < lo) lo = l;
    }
    if (hi >= lo) {
      const top = yOf(hi);
      addRun(ctx, (c + 0.5) / r, top, yOf(lo) - top);
    }
    i = j + 1;
  }
  strokeRuns(ctx, color);
}

/**
 * A thinned line as runs added to the current path (see `beginRuns`), one per pixel
 * column, from the column's lowest to its highest value and reaching the previous
 * column's last value so that the runs join; at least one device pixel tall.
 */
export function thinLineRuns(
  ctx: PaintContext,
  values: ArrayLike<number>,
  from: number,
  to: number,
  a: SlotAxis,
  yOf: (v: number) => number,
): void {
  const r = a.pixelRatio;
  const w = 1 / r;
  const step = a.slotW * r;
  const base = (a.left + (0.5 - a.first) * a.slotW) * r;
  let prev = NaN;
  let i = from;
  while (i <= to) {
    const c = Math.floor(base + i * step);
    let j = Math.min(to, Math.ceil((c + 1 - base) / step) - 1);
    if (j < i) j = i;
    let lo = Infinity;
    let hi = -Infinity;
    let last = NaN;
    for (let k = i; k <= j; k++) {
      const v = values[k];
      if (v !== v) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
      last = v;
    }
    if (last === last) {
      if (prev === prev) {
        if (prev < lo) lo = prev;
        if (prev > hi) hi = prev;
      }
      const top = yOf(hi);
      const bottom = yOf(lo);
      addRun(ctx, (c + 0.5) / r, Math.min(top, bottom), Math.max(w, Math.abs(bottom - top)));
    }
    prev = last;
    i = j + 1;
  }
}

/** A thinned line of one-device-pixel runs in a colour (null: the current stroke style), one path. */
export function strokeThinLine(
  ctx: PaintContext,
  values: ArrayLike<number>,
  from: number,
  to: number,
  a: SlotAxis,
  yOf: (v: number) => number,
  color: string | null,
): void {
  beginRuns(ctx, a.pixelRatio);
  thinLineRuns(ctx, values, from, to, a, yOf);
  strokeRuns(ctx, color);
}
