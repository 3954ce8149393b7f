// The glyph-atlas way of writing the chart's text, kept here to be measured
// against fillText: every glyph of a colour and a rounded device font size is
// rendered once into an off-screen surface and copied with drawImage. The
// surface comes from the caller: a Node canvas in the Node benchmark, an
// off-screen canvas in Chromium.

import type { PaintContext, Surface, SurfaceFactory } from "../../frontend/chart/paint/context";
import type { TextAlign, TextPainter } from "../../frontend/chart/paint/text";

const CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,+-\u2013\u00d7KM ";
const COLS = 16;
const index = new Map<string, number>([...CHARS].map((c, i) => [c, i]));

interface Atlas {
  /** Read when drawing, after the glyphs are in: a surface may then hand over a faster copy (a bitmap). */
  readonly surface: Surface;
  readonly cellW: number;
  readonly cellH: number;
  readonly pad: number;
  readonly advance: Float64Array;
}

export class GlyphAtlasPainter implements TextPainter {
  private readonly atlases = new Map<string, Atlas>();
  private ctx: PaintContext | null = null;
  private dpr = 1;
  private family = "monospace";
  calls = 0;

  constructor(
    dpr: number,
    private readonly surface: SurfaceFactory,
  ) {
    this.dpr = dpr;
  }

  begin(ctx: PaintContext, family: string): void {
    if (family !== this.family) this.atlases.clear();
    this.ctx = ctx;
    this.family = family;
    this.calls = 0;
  }

  reset(): void {
    this.atlases.clear();
  }

  private atlas(color: string, px: number): Atlas {
    const key = `${color}|${px}`;
    let a = this.atlases.get(key);
    if (a !== undefined) return a;
    const pad = Math.ceil(px * 0.25) + 1;
    const cellW = Math.ceil(px * 1.1) + 2 * pad;
    const cellH = Math.ceil(px * 1.5) + 2;
    const surface = this.surface(cellW * COLS, cellH * Math.ceil(CHARS.length / COLS));
    const g = surface.ctx;
    g.font = `${px}px ${this.family}`;
    g.fillStyle = color;
    g.textBaseline = "middle";
    const advance = new Float64Array(CHARS.length);
    [...CHARS].forEach((ch, i) => {
      g.fillText(ch, (i % COLS) * cellW + pad, Math.floor(i / COLS) * cellH + cellH / 2);
      advance[i] = g.measureText(ch).width;
    });
    a = { surface, cellW, cellH, pad, advance };
    this.atlases.set(key, a);
    return a;
  }

  width(text: string, size: number): number {
    const a = this.atlas("#000", Math.max(1, Math.round(size * this.dpr)));
    let w = 0;
    for (const ch of text) w += a.advance[index.get(ch) ?? 0];
    return w / this.dpr;
  }

  private glyphs(text: string, x: number, y: number, color: string, size: number, align: TextAlign, step?: number) {
    const ctx = this.ctx;
    if (ctx === null || text === "") return;
    const px = Math.max(1, Math.round(size * this.dpr));
    const a = this.atlas(color, px);
    const image = a.surface.image;
    const dpr = this.dpr;
    let dx = x * dpr;
    if (align !== "left") {
      let w = 0;
      for (const ch of text) w += a.advance[index.get(ch) ?? 0];
      dx -= align === "right" ? w : w / 2;
    }
    const top = Math.round(y * dpr - a.cellH / 2) / dpr;
    for (const ch of text) {
      const k = index.get(ch) ?? 0;
      const sx = (k % COLS) * a.cellW;
      const sy = Math.floor(k / COLS) * a.cellH;
      ctx.drawImage(image, sx, sy, a.cellW, a.cellH, Math.round(dx - a.pad) / dpr, top, a.cellW / dpr, a.cellH / dpr);
      this.calls++;
      dx += step !== undefined ? step * dpr : a.advance[k];
    }
  }

  draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign, alpha = 1): void {
    const ctx = this.ctx;
    if (alpha !== 1 && ctx !== null) ctx.globalAlpha = alpha;
    this.glyphs(text, x, y, color, size, align);
    if (alpha !== 1 && ctx !== null) ctx.globalAlpha = 1;
  }

  flush(): void {}

  letters(letters: readonly string[], x: number, advance: number, y: number, size: number, colors: readonly string[]) {
    for (let k = 0; k < letters.length; k++) this.glyphs(letters[k], x + k * advance, y, colors[k], size, "left");
  }
}
