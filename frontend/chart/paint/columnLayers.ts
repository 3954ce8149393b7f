// Cached layers of the profile columns. A column's body (value area, VWAP steps,
// split columns, rows, current period, expanded part) costs its text draws, which
// are thousands of single letters in a few days' view; it depends on the column's
// profile and style, the zoom, the device pixel ratio and the look, not on where
// the camera stands. So each body is painted once into an off-screen surface of
// its own and a frame copies the surfaces onto the canvas: a pan is a handful of
// copies, a live batch repaints the one column whose profile it changed.
//
// A layer is copied at whole device pixels, and it is painted at the same
// fraction of a device pixel as the canvas would be (the camera's offsets below
// one device pixel are part of its key), so a copy gives the pixels a direct
// paint gives. During a wheel gesture a layer of another zoom is copied scaled
// instead; once the wheel rests the visible layers are painted again at the new
// zoom, a few per frame within a time budget, and the paint says it is not
// settled until every one is.
//
// A view of many columns (a fit of months: narrow columns of bars, no letters)
// keeps their bodies in one shared layer instead, painted in one pass as a direct
// paint does (rectangles of one colour merged across the columns): a pan is one
// copy rather than hundreds. That layer holds the columns' marks too, painted
// over all the bodies as a direct paint paints them (a column's marks reach past
// its edges, over its neighbours, so a layer of one column could not hold them):
// a few thousand short lines a frame no longer. Only the marks of a column whose
// close box follows the live price are painted on screen, over the copy.

import type { Profile } from "../../analytics/profile";
import type { LaidOutColumn } from "../layout";
import type { ProfileStyle } from "../style";
import type { ChartTheme } from "../themes";
import type { ColumnPassContext, FooterCell, FooterCollector, FooterRowKind } from "./columnPassRecords";
import { LIVE_TAIL_MAX_AGE_MS, paintColumnBodies, paintColumnMarks } from "./columnPass";
import { marksExtent, marksFollowLive, marksKey } from "./marks";
import type { PaintContext, Surface, SurfaceFactory } from "./context";
import { Frame } from "./frame";
import { RectBatch } from "./rectBatch";
import { ShapeBatch } from "./shapeBatch";
import type { TextPainter } from "./text";

/** A layer's offset from the canvas's device pixel grid that still counts as on it. */
const PHASE_EPS = 1e-3;
/** Largest side of one layer, device px (canvas implementations refuse much larger ones). */
const MAX_SIDE = 8192;
/**
 * A layer reaches this share of the plot beyond the visible part of its columns
 * (pans stay inside it); the narrower ones when the wider would be too large.
 */
const MARGIN_SHARES = [0.5, 0.2, 0.08];
/** Surfaces of dropped layers kept for a new layer of their size. */
const SPARE_SURFACES = 4;
/** From this many visible columns on, their bodies share one layer. */
export const GROUP_MIN_COLUMNS = 40;

export interface ColumnLayerOptions {
  /** Makes an off-screen surface of a size in device pixels. */
  readonly surfaces: SurfaceFactory;
  /** The text painter layers are painted with. */
  readonly text: TextPainter;
  /** Milliseconds, monotonic: the budget of layer repaints per frame after a wheel gesture. */
  readonly clock?: () => number;
  /** Layer repaints per frame, ms, once a wheel gesture rests (at least one layer is painted). */
  readonly budgetMs?: number;
  /** Device pixels all layers may hold together, as a multiple of the canvas's (default 3). */
  readonly screens?: number;
}

/** What a frame did with the columns' layers. */
export interface LayerFrameStats {
  /** Layers painted in this frame. */
  painted: number;
  /** Layers copied at their own zoom. */
  copied: number;
  /** Layers of another zoom copied scaled (a wheel gesture, or the budget spent). */
  scaled: number;
  /** Columns painted straight onto the canvas (no layer could hold them). */
  direct: number;
  /** Columns whose bodies the shared layer held (a view of many columns). */
  grouped: number;
}

/** Everything a column's body reads besides the camera: two layers with equal keys hold the same picture. */
interface ContentKey {
  readonly profile: Profile;
  readonly style: ProfileStyle;
  readonly composite: boolean;
  readonly theme: ChartTheme;
  readonly parts: string;
  readonly advance: number;
  readonly v: number;
  readonly pricePx: number;
  readonly dpr: number;
  readonly family: string;
  readonly vwap: unknown;
  readonly vwapLook: string;
  readonly tail: string;
  /** What the column's marks read besides the above, when a shared layer holds them ("" otherwise). */
  readonly marks: string;
}

/** The marks text of a column whose marks are painted on screen, never held by a layer. */
const ON_SCREEN = "\u0000screen";

interface Layer {
  readonly key: ContentKey;
  readonly surface: Surface;
  /** Device size. */
  readonly w: number;
  readonly h: number;
  readonly scale: number;
  /** Camera of the layer's own paint, CSS px of the layer: x = world x x scale + tx, y = ty - price x py. */
  readonly tx: number;
  readonly ty: number;
  /** World rectangle the layer holds: x range and price range. */
  readonly x0: number;
  readonly x1: number;
  readonly pLow: number;
  readonly pHigh: number;
  /** What the column's split columns leave for the footer. */
  readonly footerRows: readonly FooterRowKind[] | null;
  readonly footerCells: readonly FooterCell[];
  used: number;
}

function sameKey(a: ContentKey, b: ContentKey): boolean {
  return (
    a.profile === b.profile &&
    a.style === b.style &&
    a.composite === b.composite &&
    a.theme === b.theme &&
    a.parts === b.parts &&
    a.advance === b.advance &&
    a.v === b.v &&
    a.pricePx === b.pricePx &&
    a.dpr === b.dpr &&
    a.family === b.family &&
    a.vwap === b.vwap &&
    a.vwapLook === b.vwapLook &&
    a.tail === b.tail &&
    a.marks === b.marks
  );
}

const partsTexts = new WeakMap<LaidOutColumn, string>();

/** The parts of a column relative to its left edge: the same text for the same geometry wherever it stands. */
function partsText(col: LaidOutColumn): string {
  let t = partsTexts.get(col);
  if (t === undefined) {
    t = `${col.w}`;
    for (const [id, r] of Object.entries(col.parts)) if (r !== undefined) t += `|${id}:${r[0] - col.x}:${r[1] - col.x}`;
    partsTexts.set(col, t);
  }
  return t;
}

/** Nearest whole number when within the phase tolerance, else NaN. */
function onGrid(v: number): number {
  const r = Math.round(v);
  return Math.abs(v - r) < PHASE_EPS ? r : NaN;
}

export class ColumnLayerCache {
  private readonly byProfile = new Map<Profile, Layer[]>();
  private frame = 0;
  private zooming = false;
  private pixels = 0;
  private readonly clock: () => number;
  private readonly budgetMs: number;
  private readonly screens: number;
  /** The last frame's figures. */
  readonly stats: LayerFrameStats = { painted: 0, copied: 0, scaled: 0, direct: 0, grouped: 0 };
  /** The shared layer of a view of many columns, with the keys of the columns it holds. */
  private group: { keys: Map<Profile, ContentKey[]>; layer: Layer; marks: boolean } | null = null;
  /** Whether the last frame showed every column at its own zoom. */
  settled = true;
  /**
   * Surfaces of dropped layers, newest last, for the next layer of the same size:
   * a live batch paints the developing day's layers again at the size they had, on
   * the surfaces of the ones it replaces rather than on new ones. At most
   * `SPARE_SURFACES`, and no more pixels than one canvas.
   */
  private spare: { w: number; h: number; surface: Surface }[] = [];
  private sparePixels = 0;
  /** Device pixels of the canvas, as the last frame had it. */
  private canvasPixels = 0;

  constructor(private readonly options: ColumnLayerOptions) {
    this.clock = options.clock ?? (() => 0);
    this.budgetMs = options.budgetMs ?? 8;
    this.screens = options.screens ?? 3;
  }

  /** While a wheel gesture runs, layers of another zoom are copied scaled instead of painted again. */
  setZooming(on: boolean): void {
    this.zooming = on;
  }

  get isZooming(): boolean {
    return this.zooming;
  }

  /** Forgets every layer (fonts loaded, or the surfaces lost). */
  clear(): void {
    this.byProfile.clear();
    this.group = null;
    this.pixels = 0;
    this.spare = [];
    this.sparePixels = 0;
  }

  /** Device pixels held by the layers. */
  get heldPixels(): number {
    return this.pixels;
  }

  /** Layers held. */
  get size(): number {
    let n = 0;
    for (const list of this.byProfile.values()) n += list.length;
    return n;
  }

  /**
   * The column pass for the visible columns on the canvas of `pc` (already
   * clipped to the plot): each body from its layer, then the marks on screen.
   * Collects what the split columns leave for the footer into `pc.footer` as a
   * direct paint would. `all` are every laid-out column: a shared layer holds
   * the ones near the visible part too, so that a pan finds them there.
   * `marked` are the columns whose marks the plot shows (the visible ones and
   * those beside them whose marks reach in).
   */
  paintColumns(
    pc: ColumnPassContext,
    cols: readonly LaidOutColumn[],
    family: string,
    all: readonly LaidOutColumn[] = cols,
    marked: readonly LaidOutColumn[] = cols,
  ): void {
    if (this.paintBodies(pc, cols, family, all, marked))
      paintColumnMarks(
        pc,
        marked.filter((col) => marksFollowLive(pc, col) || extentOf(pc, col) === null),
      );
    else paintColumnMarks(pc, marked);
  }

  /** Paints the bodies; true when a shared layer gave the marks too (but those that follow the live price). */
  private paintBodies(
    pc: ColumnPassContext,
    cols: readonly LaidOutColumn[],
    family: string,
    all: readonly LaidOutColumn[],
    marked: readonly LaidOutColumn[],
  ): boolean {
    const f = pc.frame;
    this.frame++;
    const stats = this.stats;
    stats.painted = stats.copied = stats.scaled = stats.direct = stats.grouped = 0;
    this.settled = true;
    const start = this.clock();
    const plotW = f.plot.right - f.plot.left;
    const plotH = f.plot.bottom - f.plot.top;
    this.forgetGone(all);
    const grouped = cols.length >= GROUP_MIN_COLUMNS ? this.paintGroup(pc, marked, all, family, plotW, plotH) : "none";
    if (grouped !== "none") {
      this.evict(f);
      return grouped === "marks";
    }
    for (const col of cols) {
      const key = this.keyOf(pc, col, family);
      const ext = extentOf(pc, col);
      if (ext === null) {
        // Without rows nothing of the body shows; paint it as it is (value area and VWAP need rows too).
        stats.direct++;
        paintColumnBodies(pc, [col]);
        continue;
      }
      const need = neededPart(f, ext);
      const list = this.byProfile.get(col.profile) ?? [];
      let best: Layer | null = null;
      let scaled: Layer | null = null;
      for (const l of list) {
        if (!sameKey(l.key, key) || !covers(l, need)) continue;
        if (l.scale === f.s && this.gridOrigin(l, f) !== null) {
          best = l;
          break;
        }
        if (scaled === null || Math.abs(Math.log(l.scale / f.s)) < Math.abs(Math.log(scaled.scale / f.s))) scaled = l;
      }
      let layer = best;
      if (layer === null) {
        const spent = this.clock() - start;
        if (scaled !== null && (this.zooming || (stats.painted > 0 && spent >= this.budgetMs))) {
          layer = scaled;
          stats.scaled++;
          this.settled = false;
        } else {
          const r = this.layerRect(f, ext, need, plotW, plotH);
          layer = r === null ? null : this.paintLayer(pc, [col], key, r);
          if (layer === null) {
            stats.direct++;
            paintColumnBodies(pc, [col]);
            continue;
          }
          stats.painted++;
          this.store(col.profile, layer, list);
        }
      } else stats.copied++;
      layer.used = this.frame;
      this.blit(pc.ctx, layer, f);
      collectFooter(pc.footer, layer);
    }
    this.evict(f);
    return false;
  }

  /**
   * The bodies and marks of many columns from one shared layer: copied when it
   * holds every column the plot shows (`cols`: bodies or marks) with the same key
   * at this zoom and covers what the plot shows, copied scaled during a wheel
   * gesture, else painted again in one pass with the columns near the visible
   * part. A layer painted during a wheel gesture holds the bodies only (its marks
   * stay on screen, as many as the plot shows rather than the layer's margin
   * holds, until the gesture rests and the layer is painted again). Says what the
   * copied layer holds, "none" when no column has rows or the layer would be too
   * large (the caller paints the columns one by one).
   */
  private paintGroup(
    pc: ColumnPassContext,
    cols: readonly LaidOutColumn[],
    all: readonly LaidOutColumn[],
    family: string,
    plotW: number,
    plotH: number,
  ): "none" | "bodies" | "marks" {
    const f = pc.frame;
    const stats = this.stats;
    const ext = unionExtent(pc, cols, reachOf);
    if (ext === null) return "none";
    const g = this.group;
    // During a gesture a layer is taken as it is, with or without the marks.
    const withMarks = this.zooming ? g?.marks === true : true;
    const marksKeyOf = (col: LaidOutColumn, on: boolean) => (on ? groupMarksKey(pc, col) : "");
    // Columns without rows paint nothing the layer could hold.
    const keys = cols
      .filter((col) => extentOf(pc, col) !== null)
      .map((col) => this.keyOf(pc, col, family, marksKeyOf(col, withMarks)));
    const need = neededPart(f, ext);
    const held = (k: ContentKey) => g!.keys.get(k.profile)?.some((h) => sameKey(h, k)) === true;
    const same = g !== null && g.marks === withMarks && covers(g.layer, need) && keys.every(held);
    let layer: Layer | null = null;
    if (same && g.layer.scale === f.s && this.gridOrigin(g.layer, f) !== null) {
      layer = g.layer;
      stats.copied++;
    } else if (same && this.zooming) {
      layer = g.layer;
      stats.scaled++;
      this.settled = false;
    } else {
      // The layer's rectangle within every column's reach, and the columns that reach into it.
      const r = this.layerRect(f, unionExtent(pc, all, reachOf) ?? ext, need, plotW, plotH);
      if (r === null) return "none";
      const paintMarks = !this.zooming;
      const inside = all.filter((col) => {
        const e = reachOf(pc, col);
        return e !== null && e.x1 >= r.x0 && e.x0 <= r.x1;
      });
      const held = new Map<Profile, ContentKey[]>();
      const marks: LaidOutColumn[] = [];
      for (const col of inside) {
        const m = marksKeyOf(col, paintMarks);
        if (paintMarks && m !== ON_SCREEN) marks.push(col);
        const k = this.keyOf(pc, col, family, m);
        const list = held.get(col.profile);
        if (list === undefined) held.set(col.profile, [k]);
        else list.push(k);
      }
      layer = this.paintLayer(pc, inside, keys[0], r, marks);
      if (g !== null) {
        this.pixels -= g.layer.w * g.layer.h;
        this.release(g.layer);
      }
      this.group = { keys: held, layer, marks: paintMarks };
      this.pixels += layer.w * layer.h;
      stats.painted++;
    }
    stats.grouped = cols.length;
    layer.used = this.frame;
    this.blit(pc.ctx, layer, f);
    collectFooter(pc.footer, layer);
    return this.group!.marks ? "marks" : "bodies";
  }

  private keyOf(pc: ColumnPassContext, col: LaidOutColumn, family: string, marks = ""): ContentKey {
    const view = pc.vwapView;
    const series = view?.byProfile.get(col.profile);
    const tail = pc.liveTail;
    let tailKey = "";
    if (tail !== undefined && tail.profile === col.profile) {
      const snap = tail.read();
      const fresh = pc.nowMs - snap.lastAt < LIVE_TAIL_MAX_AGE_MS;
      // A tape only grows by trades: their count and the last one's time name its state.
      const trades = (snap as { trades?: number }).trades ?? snap.rows.length;
      tailKey = fresh ? `${snap.lastAt}|${trades}|${snap.rows.length}|${snap.tickSize}` : "stale";
    }
    return {
      profile: col.profile,
      style: col.style,
      composite: col.composite,
      theme: pc.theme,
      parts: partsText(col),
      advance: col.advance,
      v: pc.v,
      pricePx: pc.frame.pricePx,
      dpr: pc.frame.dpr,
      family,
      vwap: series,
      vwapLook:
        series === undefined || view === undefined
          ? ""
          : `${view.color}|${view.width}|${view.bandWidth}|${(view.bands ?? []).map((b) => `${b.mult}:${b.color}`).join(",")}`,
      tail: tailKey,
      marks,
    };
  }

  /** The device pixel where a layer's top left corner lands on the canvas, when it lands on the grid. */
  private gridOrigin(l: Layer, f: Frame): { x: number; y: number } | null {
    const x = onGrid((f.tx - l.tx) * f.dpr);
    const y = onGrid((f.ty - l.ty) * f.dpr);
    return Number.isNaN(x) || Number.isNaN(y) ? null : { x, y };
  }

  /**
   * The world rectangle of a layer: the part the plot shows and a margin around
   * it, within the columns' extent; a narrower margin when the wide one would make
   * the layer too large, none at the last. Null when even that is too large.
   */
  private layerRect(f: Frame, ext: Rect, need: Rect, plotW: number, plotH: number): Rect | null {
    const s = f.s;
    const dpr = f.dpr;
    const limit = Math.max(1, this.screens - 1) * Math.max(1, plotW * plotH * dpr * dpr);
    const fits = (q: Rect) =>
      (q.x1 - q.x0) * s * dpr * ((q.pHigh - q.pLow) * f.py * dpr) <= limit &&
      (q.x1 - q.x0) * s * dpr <= MAX_SIDE &&
      (q.pHigh - q.pLow) * f.py * dpr <= MAX_SIDE;
    for (const share of MARGIN_SHARES) {
      const mx = (share * plotW) / s;
      const mp = (share * plotH) / f.py;
      const q: Rect = {
        x0: Math.max(ext.x0, need.x0 - mx),
        x1: Math.min(ext.x1, need.x1 + mx),
        pLow: Math.max(ext.pLow, need.pLow - mp),
        pHigh: Math.min(ext.pHigh, need.pHigh + mp),
      };
      if (fits(q)) return q;
    }
    return (need.x1 - need.x0) * s * dpr + 2 > MAX_SIDE || (need.pHigh - need.pLow) * f.py * dpr + 2 > MAX_SIDE
      ? null
      : need;
  }

  /**
   * A layer of the columns' bodies (one column, or the many of a shared layer)
   * holding the world rectangle `r`, with the marks of `marks` over them.
   */
  private paintLayer(
    pc: ColumnPassContext,
    cols: readonly LaidOutColumn[],
    key: ContentKey,
    r: Rect,
    marks: readonly LaidOutColumn[] = [],
  ): Layer {
    const f = pc.frame;
    const s = f.s;
    const dpr = f.dpr;
    // Whole device pixels on the canvas's grid around the rectangle.
    const left = Math.floor(f.x(r.x0) * dpr);
    const right = Math.ceil(f.x(r.x1) * dpr);
    const top = Math.floor(f.y(r.pHigh) * dpr);
    const bottom = Math.ceil(f.y(r.pLow) * dpr);
    const w = Math.max(1, right - left);
    const h = Math.max(1, bottom - top);
    const surface = this.surfaceOf(w, h);
    const ctx = surface.ctx;
    // The paint leaves the surface's state as it found it (a spare one is painted again).
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const tx = f.tx - left / dpr;
    const ty = f.ty - top / dpr;
    const frame = new Frame({ scale: s, tx, ty }, f.pricePx, { left: 0, top: 0, right: w / dpr, bottom: h / dpr }, dpr);
    const fills = new RectBatch();
    fills.setMergeHeight(1 / dpr);
    const text = this.options.text;
    text.begin(ctx, family(key));
    const footer: FooterCollector = { rows: null, cells: [] };
    const layerPc: ColumnPassContext = { ...pc, ctx, frame, text, fills, shapes: new ShapeBatch(), footer };
    paintColumnBodies(layerPc, cols);
    if (marks.length > 0) paintColumnMarks(layerPc, marks);
    ctx.restore();
    // The world rectangle the surface shows.
    return {
      key,
      surface,
      w,
      h,
      scale: s,
      tx,
      ty,
      x0: (0 - tx) / s,
      x1: (w / dpr - tx) / s,
      pLow: (ty - h / dpr) / f.py,
      pHigh: ty / f.py,
      footerRows: footer.rows,
      footerCells: footer.cells,
      used: this.frame,
    };
  }

  /** Keeps a new layer and drops the ones it replaces (same picture at any zoom, unless a gesture still scales them). */
  private store(profile: Profile, layer: Layer, list: Layer[]): void {
    const kept: Layer[] = [];
    for (const l of list) {
      const replaced = sameKey(l.key, layer.key) && (l.scale === layer.scale || !this.zooming);
      if (replaced && l.used !== this.frame) {
        this.pixels -= l.w * l.h;
        this.release(l);
      } else kept.push(l);
    }
    kept.push(layer);
    this.pixels += layer.w * layer.h;
    this.byProfile.set(profile, kept);
  }

  private blit(ctx: PaintContext, l: Layer, f: Frame): void {
    const dpr = f.dpr;
    ctx.save();
    // Device pixels: the clip set before stays where it was.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const origin = l.scale === f.s ? this.gridOrigin(l, f) : null;
    if (origin !== null) {
      ctx.drawImage(l.surface.image, 0, 0, l.w, l.h, origin.x, origin.y, l.w, l.h);
    } else {
      // Another zoom: the layer's world rectangle where the camera puts it now.
      const k = f.s / l.scale;
      ctx.drawImage(
        l.surface.image,
        0,
        0,
        l.w,
        l.h,
        (f.tx - l.tx * k) * dpr,
        (f.ty - l.ty * k) * dpr,
        l.w * k,
        l.h * k,
      );
    }
    ctx.restore();
  }

  /**
   * Drops the layers of profiles the layout no longer holds (a live batch replaced
   * the developing day's, or the dataset changed): no later frame can show them.
   */
  private forgetGone(all: readonly LaidOutColumn[]): void {
    if (this.byProfile.size === 0) return;
    const laidOut = new Set<Profile>();
    for (const col of all) laidOut.add(col.profile);
    for (const [profile, list] of this.byProfile) {
      if (laidOut.has(profile)) continue;
      for (const layer of list) {
        this.pixels -= layer.w * layer.h;
        this.release(layer);
      }
      this.byProfile.delete(profile);
    }
  }

  /** Drops the layers used longest ago while the layers hold more than their share of pixels. */
  private evict(f: Frame): void {
    const canvas = Math.max(1, (f.plot.right + 64) * (f.plot.bottom + 32) * f.dpr * f.dpr);
    this.canvasPixels = canvas;
    const cap = this.screens * canvas;
    if (this.pixels <= cap) return;
    const all: { profile: Profile; layer: Layer }[] = [];
    for (const [profile, list] of this.byProfile) for (const layer of list) all.push({ profile, layer });
    all.sort((a, b) => a.layer.used - b.layer.used);
    for (const { profile, layer } of all) {
      if (this.pixels <= cap || layer.used === this.frame) break;
      const list = this.byProfile.get(profile)!;
      const rest = list.filter((l) => l !== layer);
      if (rest.length === 0) this.byProfile.delete(profile);
      else this.byProfile.set(profile, rest);
      this.pixels -= layer.w * layer.h;
      this.release(layer);
    }
  }

  /** Keeps a dropped layer's surface for a new layer of its size, within the spares' share. */
  private release(l: Layer): void {
    const px = l.w * l.h;
    if (px > this.canvasPixels) return;
    this.spare.push({ w: l.w, h: l.h, surface: l.surface });
    this.sparePixels += px;
    while (this.spare.length > SPARE_SURFACES || this.sparePixels > this.canvasPixels) {
      const old = this.spare.shift()!;
      this.sparePixels -= old.w * old.h;
    }
  }

  /** A surface of w x h device pixels: a spare one of that size, else a new one. */
  private surfaceOf(w: number, h: number): Surface {
    for (let i = this.spare.length - 1; i >= 0; i--) {
      const s = this.spare[i];
      if (s.w !== w || s.h !== h) continue;
      this.spare.splice(i, 1);
      this.sparePixels -= w * h;
      return s.surface;
    }
    return this.options.surfaces(w, h);
  }
}

interface Rect {
  x0: number;
  x1: number;
  pLow: number;
  pHigh: number;
}

/**
 * The part of an extent the plot shows, widened by a device pixel for the edges'
 * anti-aliasing. Above or below the plot: a band one device pixel high at the
 * nearer edge, which still collects the footer's cells.
 */
function neededPart(f: Frame, ext: Rect): Rect {
  const px = 1 / (f.s * f.dpr);
  const py = 1 / (f.py * f.dpr);
  const need = {
    x0: Math.max(ext.x0, f.worldLeft - px),
    x1: Math.min(ext.x1, f.worldRight + px),
    pLow: Math.max(ext.pLow, f.priceBottom - py),
    pHigh: Math.min(ext.pHigh, f.priceTop + py),
  };
  if (need.pLow > need.pHigh) {
    const at = need.pLow > ext.pHigh ? ext.pHigh : ext.pLow;
    need.pLow = need.pHigh = at;
  }
  if (need.x0 > need.x1) need.x0 = need.x1 = Math.max(ext.x0, Math.min(ext.x1, f.worldLeft));
  return need;
}

/** The union of the columns' extents (`of`, the bodies' by default); null when none has rows. */
function unionExtent(
  pc: ColumnPassContext,
  cols: readonly LaidOutColumn[],
  of: (pc: ColumnPassContext, col: LaidOutColumn) => Rect | null = extentOf,
): Rect | null {
  let ext: Rect | null = null;
  for (const col of cols) {
    const e = of(pc, col);
    if (e === null) continue;
    if (ext === null) ext = { ...e };
    else {
      ext.x0 = Math.min(ext.x0, e.x0);
      ext.x1 = Math.max(ext.x1, e.x1);
      ext.pLow = Math.min(ext.pLow, e.pLow);
      ext.pHigh = Math.max(ext.pHigh, e.pHigh);
    }
  }
  return ext;
}

function covers(l: Layer, r: Rect): boolean {
  return l.x0 <= r.x0 && l.x1 >= r.x1 && l.pLow <= r.pLow && l.pHigh >= r.pHigh;
}

function family(key: ContentKey): string {
  return key.family;
}

function collectFooter(footer: FooterCollector | undefined, l: Layer): void {
  if (footer === undefined) return;
  if (footer.rows === null && l.footerRows !== null) footer.rows = l.footerRows;
  for (const c of l.footerCells) footer.cells.push(c);
}

/**
 * The world rectangle a column's body can paint into: its width with a letter
 * cell and a few pixels to spare on each side (edges' strokes, a live letter past
 * the widest row), and every price it may draw at (its rows, the VWAP steps and
 * bands, the live tail) with two rows to spare. Null without rows.
 */
function extentOf(pc: ColumnPassContext, col: LaidOutColumn): Rect | null {
  const p = col.profile;
  if (!Number.isFinite(p.rangeLow) || !Number.isFinite(p.rangeHigh)) return null;
  // Plain numbers: the extent mixes the profile's prices with the overlays'.
  let lo: number = p.rangeLow;
  let hi: number = p.rangeHigh;
  const series = pc.vwapView?.byProfile.get(p);
  if (series !== undefined) {
    for (const s of series.steps) {
      if (!Number.isFinite(s.vwap)) continue;
      if (s.vwap < lo) lo = s.vwap;
      if (s.vwap > hi) hi = s.vwap;
    }
    const cur = series.current;
    if (cur !== undefined && Number.isFinite(cur)) {
      let reach = 0;
      const sd = series.sd ?? 0;
      if (sd > 0) for (const b of pc.vwapView?.bands ?? []) reach = Math.max(reach, Math.abs(b.mult) * sd);
      lo = Math.min(lo, cur - reach);
      hi = Math.max(hi, cur + reach);
    }
  }
  const tail = pc.liveTail;
  if (tail !== undefined && tail.profile === p) {
    const rows = tail.read().rows;
    if (rows.length > 0) {
      lo = Math.min(lo, rows[0].price);
      hi = Math.max(hi, rows[rows.length - 1].price);
    }
  }
  const cfg = p.config;
  const row = (cfg?.tickSize ?? 0.25) * Math.max(1, cfg?.ticksPerLevel ?? 1);
  // Strokes (world px) drawn at a price reach a few world px beyond it.
  const spare = 2 * row + 4 / pc.frame.pricePx;
  const pad = col.advance + 4;
  return { x0: col.x - pad, x1: col.x + col.w + pad, pLow: lo - spare, pHigh: hi + spare };
}

/** A column's body and its marks: what it paints into a shared layer. Null without rows. */
function reachOf(pc: ColumnPassContext, col: LaidOutColumn): Rect | null {
  const e = extentOf(pc, col);
  if (e === null) return null;
  const m = marksExtent(pc, col);
  if (m === null) return e;
  return {
    x0: Math.min(e.x0, m.x0),
    x1: Math.max(e.x1, m.x1),
    pLow: Math.min(e.pLow, m.pLow),
    pHigh: Math.max(e.pHigh, m.pHigh),
  };
}

/** The marks part of a column's key in a shared layer: on screen when they follow the live price. */
function groupMarksKey(pc: ColumnPassContext, col: LaidOutColumn): string {
  return marksFollowLive(pc, col) ? ON_SCREEN : marksKey(pc, col);
}
