// Cached layers of a chart cell's series canvas. What sits on the slots (the series
// items, the overlay lines and bands, the panes' values) depends on the data, the
// look, the slot width, the price or pane scale and the device pixel ratio, not on
// which slot stands at the plot's left edge. So each region (the price plot and
// every pane) keeps its picture in an off-screen surface, and a frame copies it:
//
// - a pan by whole device pixels shifts the layer and paints only the strip it
//   uncovers, at the same pixels a full paint gives;
// - a tail change of the data repaints the slots from the first changed one on;
// - during a gesture (a wheel zoom, a drag whose scale changes) a layer of another
//   slot width or scale is drawn scaled, the strips it leaves uncovered painted
//   fresh; once the gesture rests every layer is painted again in full.
//
// A strip is painted over its slots and a reach beyond them (lines, their joins
// and candles that cross its edges), clipped to whole device pixels, so its pixels
// are those of the full paint. Dashed lines are the exception: a dash pattern
// starts where its path starts, which is the strip's first slot.

import type { PaintContext } from "../../series";
import type { SlotAxis } from "./paintKit";

/** A canvas context with the calls layers need beyond the painters' own. */
export interface LayerContext extends PaintContext {
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  drawImage(image: never, dx: number, dy: number): void;
  imageSmoothingEnabled: boolean;
}

/** Makes an off-screen surface of a size in device pixels. */
export type LayerSurfaces = (width: number, height: number) => { readonly image: unknown; readonly ctx: LayerContext };

/** The device offset of a pan that still counts as whole pixels. */
const PHASE_EPS = 1e-6;
/** How far beyond its slot an item may draw, CSS px (candle bodies, line widths and miter joins). */
const REACH_PX = 24;

/** Everything a region's picture reads besides the view and the scales: equal keys, equal pictures. */
export interface RegionContent {
  readonly data: unknown;
  readonly kind: string;
  readonly look: unknown;
  readonly indicators: unknown;
  readonly geometry: unknown;
  readonly timeBars: boolean;
}

/** One region of the canvas as this frame paints it. */
export interface RegionSpec {
  /** "plot", or the pane's id. */
  readonly id: string;
  readonly content: RegionContent;
  /** The region, CSS px: the frame clips its copy of the layer to it. */
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
  /** Where the slots stand. */
  readonly axis: SlotAxis;
  /** The region's value scale (price or pane value to y, CSS px) and what it is made of. */
  readonly yOf: (v: number) => number;
  readonly scaleKey: readonly number[];
  /** Two values the scale tells apart (for drawing a layer of another scale scaled). */
  readonly probes: readonly [number, number];
}

/**
 * Paints the region's slots from..to onto a layer's context (clipped by the
 * caller to the part that is painted), in the frame's CSS coordinates.
 */
export type RegionPainter = (ctx: PaintContext, from: number, to: number) => void;

/** What the frames did with the layers since the counts were last taken. */
export interface SeriesLayerStats {
  /** Regions painted in full. */
  painted: number;
  /** Regions copied as they were. */
  copied: number;
  /** Regions shifted by whole pixels, a strip painted. */
  shifted: number;
  /** Regions of another slot width or scale drawn scaled (a gesture). */
  scaled: number;
  /** Device columns painted in strips. */
  stripColumns: number;
}

interface Surface {
  readonly image: unknown;
  readonly ctx: LayerContext;
}

interface Layer {
  content: RegionContent;
  /** Device rectangle of the region on the canvas. */
  x0: number;
  y0: number;
  w: number;
  h: number;
  ratio: number;
  first: number;
  slotW: number;
  left: number;
  scaleKey: readonly number[];
  yOf: (v: number) => number;
  probes: readonly [number, number];
  /** Drawn scaled from another layer during a gesture: painted again once it rests. */
  provisional: boolean;
  /** The first slot whose data changed since the layer was painted (Infinity: none). */
  dirtyFrom: number;
  front: Surface;
  back: Surface | null;
  used: boolean;
}

const sameContent = (a: RegionContent, b: RegionContent) =>
  a.data === b.data &&
  a.kind === b.kind &&
  a.look === b.look &&
  a.indicators === b.indicators &&
  a.geometry === b.geometry &&
  a.timeBars === b.timeBars;

const sameNumbers = (a: readonly number[], b: readonly number[]) =>
  a.length === b.length && a.every((v, k) => v === b[k] || (v !== v && b[k] !== b[k]));

export class SeriesLayers {
  private readonly layers = new Map<string, Layer>();
  private gesture = false;
  private counts: SeriesLayerStats = { painted: 0, copied: 0, shifted: 0, scaled: 0, stripColumns: 0 };

  constructor(private readonly surfaces: LayerSurfaces) {}

  /**
   * A gesture is under way (wheel zoom, drag): layers of another slot width or
   * scale may be drawn scaled. Ending it leaves those to be painted again.
   */
  setGesture(on: boolean): void {
    this.gesture = on;
  }

  /** Whether some layer was drawn scaled and waits for a full paint. */
  get settled(): boolean {
    for (const l of this.layers.values()) if (l.provisional) return false;
    return true;
  }

  /** The data changed from slot `from` on (0: all of it). */
  dataChanged(from: number): void {
    for (const l of this.layers.values()) l.dirtyFrom = Math.min(l.dirtyFrom, Math.max(0, from));
  }

  /** Drops every layer (fonts loaded, the canvas resized). */
  clear(): void {
    this.layers.clear();
  }

  /** The counts since the last call, reset. */
  takeStats(): SeriesLayerStats {
    const s = this.counts;
    this.counts = { painted: 0, copied: 0, shifted: 0, scaled: 0, stripColumns: 0 };
    return s;
  }

  /** Marks every layer unused: `endFrame` drops those no region of the frame asked for. */
  beginFrame(): void {
    for (const l of this.layers.values()) l.used = false;
  }

  endFrame(): void {
    for (const [id, l] of this.layers) if (!l.used) this.layers.delete(id);
  }

  /** Brings the region's layer up to date and copies it onto the frame, clipped to the region. */
  region(frame: LayerContext, spec: RegionSpec, paint: RegionPainter): void {
    const r = spec.axis.pixelRatio;
    const x0 = Math.floor(spec.left * r);
    const y0 = Math.floor(spec.top * r);
    const w = Math.ceil(spec.right * r) - x0;
    const h = Math.ceil(spec.bottom * r) - y0;
    if (w <= 0 || h <= 0) return;
    let layer = this.layers.get(spec.id) ?? null;
    const fits =
      layer !== null &&
      sameContent(layer.content, spec.content) &&
      layer.x0 === x0 &&
      layer.y0 === y0 &&
      layer.w === w &&
      layer.h === h &&
      layer.ratio === r;
    if (layer && fits) this.update(layer, spec, paint);
    else {
      layer = this.freshLayer(spec, x0, y0, w, h);
      this.layers.set(spec.id, layer);
      this.repaint(layer, spec, paint);
    }
    layer.used = true;
    frame.save();
    frame.beginPath();
    frame.rect(spec.left, spec.top, spec.right - spec.left, spec.bottom - spec.top);
    frame.clip();
    frame.setTransform(1, 0, 0, 1, 0, 0);
    frame.drawImage(layer.front.image as never, x0, y0);
    frame.restore();
  }

  private freshLayer(spec: RegionSpec, x0: number, y0: number, w: number, h: number): Layer {
    const old = this.layers.get(spec.id);
    // A layer of the same size gives its surfaces to its successor.
    const reuse = old && old.w === w && old.h === h ? old : null;
    this.layers.delete(spec.id);
    return {
      content: spec.content,
      x0,
      y0,
      w,
      h,
      ratio: spec.axis.pixelRatio,
      first: spec.axis.first,
      slotW: spec.axis.slotW,
      left: spec.axis.left,
      scaleKey: spec.scaleKey,
      yOf: spec.yOf,
      probes: spec.probes,
      provisional: false,
      dirtyFrom: Infinity,
      front: reuse?.front ?? this.surfaces(w, h),
      back: reuse?.back ?? null,
      used: true,
    };
  }

  /** Paints the whole layer afresh. */
  private repaint(layer: Layer, spec: RegionSpec, paint: RegionPainter): void {
    const ctx = layer.front.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, layer.w, layer.h);
    this.adopt(layer, spec);
    this.paintStrip(layer, ctx, spec, paint, 0, layer.w);
    this.counts.painted++;
  }

  private adopt(layer: Layer, spec: RegionSpec): void {
    layer.first = spec.axis.first;
    layer.slotW = spec.axis.slotW;
    layer.left = spec.axis.left;
    layer.scaleKey = spec.scaleKey;
    layer.yOf = spec.yOf;
    layer.probes = spec.probes;
    layer.provisional = false;
    layer.dirtyFrom = Infinity;
  }

  /** The device column of the layer from which the slots from `slot` on may draw (Infinity: none). */
  private columnOf(layer: Layer, a: SlotAxis, slot: number): number {
    if (slot === Infinity) return Infinity;
    const x = Math.floor((a.left + (slot - 1 - a.first) * a.slotW - REACH_PX) * a.pixelRatio) - layer.x0;
    return Math.min(layer.w, Math.max(0, x));
  }

  /** Shifts, scales or repaints the layer for this frame's view. */
  private update(layer: Layer, spec: RegionSpec, paint: RegionPainter): void {
    const a = spec.axis;
    const r = a.pixelRatio;
    const sameScale = layer.slotW === a.slotW && layer.left === a.left && sameNumbers(layer.scaleKey, spec.scaleKey);
    const shift = (layer.first - a.first) * a.slotW * r;
    const whole = Math.round(shift);
    if (sameScale && Math.abs(shift - whole) < PHASE_EPS && (!layer.provisional || this.gesture)) {
      const dirty = this.columnOf(layer, a, layer.dirtyFrom);
      if (whole === 0 && dirty === Infinity) {
        this.counts.copied++;
        return;
      }
      if (Math.abs(whole) >= layer.w || dirty === 0) return this.repaint(layer, spec, paint);
      const next = this.spare(layer);
      const ctx = next.ctx;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, layer.w, layer.h);
      ctx.drawImage(layer.front.image as never, whole, 0);
      const provisional = layer.provisional;
      this.swap(layer, next);
      this.adopt(layer, spec);
      layer.provisional = provisional;
      // The strip the shift uncovers, and the slots from the first changed one on.
      const strips: [number, number][] = [];
      if (whole > 0) strips.push([0, whole]);
      if (whole < 0) strips.push([layer.w + whole, layer.w]);
      if (dirty < layer.w) strips.push([dirty, layer.w]);
      this.paintStrips(layer, ctx, spec, paint, strips);
      this.counts.shifted++;
      return;
    }
    if (!this.gesture) return this.repaint(layer, spec, paint);
    // Another slot width or scale during a gesture: the old picture scaled, its uncovered sides painted.
    const sx = a.slotW / layer.slotW;
    const [va, vb] = layer.probes;
    const sy = (spec.yOf(va) - spec.yOf(vb)) / (layer.yOf(va) - layer.yOf(vb));
    if (!(Number.isFinite(sx) && sx > 0 && Number.isFinite(sy) && sy > 0)) return this.repaint(layer, spec, paint);
    const tx = r * a.left * (1 - sx) + r * (layer.first - a.first) * a.slotW;
    const ty = r * (spec.yOf(va) - sy * layer.yOf(va));
    const ex = sx * layer.x0 + tx - layer.x0;
    const ey = sy * layer.y0 + ty - layer.y0;
    const dirtyFrom = layer.dirtyFrom;
    const next = this.spare(layer);
    const ctx = next.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, layer.w, layer.h);
    // Nearest samples: a smoothed scaling builds the old picture's smaller copies
    // first, which costs more than the frame has (the picture lasts until the rest).
    ctx.imageSmoothingEnabled = false;
    ctx.setTransform(sx, 0, 0, sy, ex, ey);
    ctx.drawImage(layer.front.image as never, 0, 0);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = true;
    this.swap(layer, next);
    this.adopt(layer, spec);
    layer.provisional = true;
    const coveredFrom = Math.max(0, Math.min(layer.w, Math.ceil(ex)));
    const coveredTo = Math.max(coveredFrom, Math.min(layer.w, Math.floor(ex + sx * layer.w)));
    const strips: [number, number][] = [];
    if (coveredFrom > 0) strips.push([0, coveredFrom]);
    const dirty = Math.min(coveredTo, this.columnOf(layer, a, dirtyFrom));
    if (dirty < layer.w) strips.push([dirty, layer.w]);
    this.paintStrips(layer, ctx, spec, paint, strips);
    this.counts.scaled++;
  }

  /** Clears and paints the strips of device columns, joined where they overlap. */
  private paintStrips(
    layer: Layer,
    ctx: LayerContext,
    spec: RegionSpec,
    paint: RegionPainter,
    strips: [number, number][],
  ): void {
    strips.sort((p, q) => p[0] - q[0]);
    const joined: [number, number][] = [];
    for (const [from, to] of strips) {
      const last = joined[joined.length - 1];
      if (last && from <= last[1]) last[1] = Math.max(last[1], to);
      else joined.push([from, to]);
    }
    for (const [from, to] of joined) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(from, 0, to - from, layer.h);
      this.paintStrip(layer, ctx, spec, paint, from, to);
    }
  }

  private spare(layer: Layer): Surface {
    if (!layer.back) layer.back = this.surfaces(layer.w, layer.h);
    return layer.back;
  }

  private swap(layer: Layer, next: Surface): void {
    layer.back = layer.front;
    layer.front = next;
  }

  /** Paints device columns from..to of the layer: the slots they show and a reach either side, clipped to them. */
  private paintStrip(
    layer: Layer,
    ctx: LayerContext,
    spec: RegionSpec,
    paint: RegionPainter,
    from: number,
    to: number,
  ): void {
    if (to <= from) return;
    const a = spec.axis;
    const r = a.pixelRatio;
    const reach = Math.ceil(REACH_PX / a.slotW) + 1;
    // The slots whose centres lie between the strip's edges in CSS px.
    const slotAt = (device: number) => a.first + ((layer.x0 + device) / r - a.left) / a.slotW - 0.5;
    const first = Math.max(0, Math.floor(slotAt(from)) - reach);
    const last = Math.ceil(slotAt(to)) + reach;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    ctx.rect(from, 0, to - from, layer.h);
    ctx.clip();
    ctx.setTransform(r, 0, 0, r, -layer.x0, -layer.y0);
    ctx.globalAlpha = 1;
    ctx.setLineDash([]);
    paint(ctx, first, last);
    ctx.restore();
    this.counts.stripColumns += to - from;
  }
}
