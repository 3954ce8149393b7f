// Text of the profile columns: period letters on a fixed grid of letter cells,
// and numbers, drawn with fillText. The texts of a step are collected per font
// size, alignment and colour and written group by group when the step ends: they
// never overlap, and a canvas pays for every change of font or colour.
// Coordinates are CSS pixels under a context whose transform is the device pixel
// ratio only.
//
// fillText per letter measured faster than a glyph atlas copied with drawImage
// (bench/tpo-paint). The columns' layers write their letters as row strings
// instead (rowStrings.ts), which measured faster there.

import type { PaintContext } from "./context";

export type TextAlign = "left" | "right" | "center";

/** What the column painters need to write text. */
export interface TextPainter {
  /** Starts a paint on a context (transform = the device pixel ratio) with the font family of this paint. */
  begin(ctx: PaintContext, family: string): void;
  /** Forgets what may have been measured with a font that has since been replaced. */
  reset(): void;
  /** A text whose left edge, right edge or centre is x and whose middle is y, `size` CSS px high. */
  draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign, alpha?: number): void;
  /** Width of a text at a size, CSS px. */
  width(text: string, size: number): number;
  /** Letters on cells `advance` apart from x, letter k in colours[k]. */
  letters(
    letters: readonly string[],
    x: number,
    advance: number,
    y: number,
    size: number,
    colors: readonly string[],
  ): void;
  /** Writes what was collected. */
  flush(): void;
  /** fillText calls since `begin`. */
  readonly calls: number;
}

interface Group {
  readonly size: number;
  readonly align: TextAlign;
  readonly color: string;
  readonly alpha: number;
  /** text, x, y of each item. */
  readonly items: (string | number)[];
}

export class FillTextPainter implements TextPainter {
  private ctx: PaintContext | null = null;
  private family = "monospace";
  private groups = new Map<string, Group>();
  private order: Group[] = [];
  private last: Group | null = null;
  private fontSize = NaN;
  calls = 0;

  begin(ctx: PaintContext, family: string): void {
    this.ctx = ctx;
    this.family = family;
    this.groups.clear();
    this.order = [];
    this.last = null;
    this.fontSize = NaN;
    this.calls = 0;
    ctx.textBaseline = "middle";
  }

  reset(): void {
    this.fontSize = NaN;
  }

  private font(ctx: PaintContext, size: number): void {
    if (size !== this.fontSize) {
      ctx.font = `${size}px ${this.family}`;
      this.fontSize = size;
    }
  }

  private group(size: number, align: TextAlign, color: string, alpha = 1): Group {
    const l = this.last;
    if (l !== null && l.size === size && l.align === align && l.color === color && l.alpha === alpha) return l;
    const key = `${size}|${align}|${color}|${alpha}`;
    let g = this.groups.get(key);
    if (g === undefined) {
      g = { size, align, color, alpha, items: [] };
      this.groups.set(key, g);
      this.order.push(g);
    }
    this.last = g;
    return g;
  }

  draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign, alpha = 1): void {
    if (text === "") return;
    this.group(Math.round(size * 100) / 100, align, color, alpha).items.push(text, x, y);
  }

  width(text: string, size: number): number {
    const ctx = this.ctx;
    if (ctx === null) return 0;
    this.font(ctx, Math.round(size * 100) / 100);
    return ctx.measureText(text).width;
  }

  letters(letters: readonly string[], x: number, advance: number, y: number, size: number, colors: readonly string[]) {
    const rounded = Math.round(size * 100) / 100;
    for (let k = 0; k < letters.length; k++)
      this.group(rounded, "left", colors[k]).items.push(letters[k], x + k * advance, y);
  }

  flush(): void {
    const ctx = this.ctx;
    if (ctx === null || this.order.length === 0) return;
    for (const g of this.order) {
      this.font(ctx, g.size);
      ctx.textAlign = g.align;
      ctx.fillStyle = g.color;
      ctx.globalAlpha = g.alpha;
      const it = g.items;
      for (let i = 0; i < it.length; i += 3) ctx.fillText(it[i] as string, it[i + 1] as number, it[i + 2] as number);
      this.calls += it.length / 3;
    }
    ctx.globalAlpha = 1;
    this.groups.clear();
    this.order = [];
    this.last = null;
  }
}
