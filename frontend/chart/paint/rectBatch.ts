// Rectangles collected per fill colour and opacity and filled with one path per
// group. Rectangles lower than one device pixel that share a left or a right edge
// with the one before them in their group are merged: at that size the rows of a
// zoomed-out profile land on the same device pixel row anyway, so the picture
// stays the same while the path shrinks to about one rectangle per pixel row.

import type { PaintContext } from "./context";

interface Group {
  readonly color: string;
  readonly alpha: number;
  /** x, y, w, h of each finished rectangle. */
  readonly rects: number[];
  // The rectangle still open for merging.
  open: boolean;
  x: number;
  y: number;
  w: number;
  h: number;
  /** Summed heights of the merged rows: their coverage of the device row. */
  cover: number;
}

const EDGE_EPS = 1e-6;

export class RectBatch {
  private groups = new Map<string, Group>();
  private order: Group[] = [];
  /** Height (in the context's units) below which rectangles merge: one device pixel. */
  private mergeBelow = 0;

  /** Rectangles lower than this many units (one device pixel) may be merged. */
  setMergeHeight(h: number): void {
    this.mergeBelow = h;
  }

  get size(): number {
    return this.order.length;
  }

  add(color: string, alpha: number, x: number, y: number, w: number, h: number): void {
    if (!(w > 0) || !(h > 0)) return;
    const key = alpha === 1 ? color : `${color}|${alpha}`;
    let g = this.groups.get(key);
    if (g === undefined) {
      g = { color, alpha, rects: [], open: false, x: 0, y: 0, w: 0, h: 0, cover: 0 };
      this.groups.set(key, g);
      this.order.push(g);
    }
    const m = this.mergeBelow;
    if (g.open && h < m) {
      const top = Math.min(g.y, y);
      const bottom = Math.max(g.y + g.h, y + h);
      // Rows whose union stays within one device pixel merge; a gap between them
      // would be under a pixel too.
      if (bottom - top <= m) {
        if (Math.abs(g.x - x) < EDGE_EPS) {
          g.w = Math.max(g.w, w);
          g.y = top;
          g.h = bottom - top;
          g.cover += h;
          return;
        }
        if (Math.abs(g.x + g.w - (x + w)) < EDGE_EPS) {
          const right = x + w;
          g.x = Math.min(g.x, x);
          g.w = right - g.x;
          g.y = top;
          g.h = bottom - top;
          g.cover += h;
          return;
        }
      }
    }
    if (g.open) this.close(g);
    g.open = true;
    g.x = x;
    g.y = y;
    g.w = w;
    g.h = h;
    g.cover = h;
  }

  /** Ends a group's open rectangle: as high as its rows were together, so the device row is covered as much. */
  private close(g: Group): void {
    g.rects.push(g.x, g.y, g.w, Math.min(g.h, g.cover));
    g.open = false;
  }

  /** Fills every group with one path at its opacity, in the order the groups first appeared; then empties the batch. */
  flush(ctx: PaintContext): void {
    if (this.order.length === 0) return;
    for (const g of this.order) {
      if (g.open) this.close(g);
      const r = g.rects;
      if (r.length === 0) continue;
      ctx.fillStyle = g.color;
      ctx.globalAlpha = g.alpha;
      if (r.length === 4) {
        ctx.fillRect(r[0], r[1], r[2], r[3]);
        continue;
      }
      ctx.beginPath();
      for (let i = 0; i < r.length; i += 4) ctx.rect(r[i], r[i + 1], r[i + 2], r[i + 3]);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
    this.groups.clear();
    this.order = [];
  }
}
