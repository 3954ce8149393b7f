// The letters of the columns' layers as row strings: the letters of a row that
// share a colour and stand on consecutive cells go out as one string, spaced onto
// the cells with the context's `letterSpacing` (the letters are in the monospace
// family, so every glyph is as wide as the next). Fewer text draws than one a
// letter and the same pixels; the faster way in the program's engine as measured.
// Numbers are written as the chart writes them, and so are the letters where a
// context has no `letterSpacing`.

import type { PaintContext } from "./context";
import { FillTextPainter, type TextAlign, type TextPainter } from "./text";

interface Run {
  readonly text: string;
  readonly x: number;
  readonly y: number;
}

interface Group {
  readonly size: number;
  readonly color: string;
  readonly advance: number;
  readonly runs: Run[];
}

type SpacedContext = PaintContext & { letterSpacing?: string };

export class RowStringPainter implements TextPainter {
  private readonly numbers = new FillTextPainter();
  private ctx: SpacedContext | null = null;
  private family = "monospace";
  private groups = new Map<string, Group>();
  private order: Group[] = [];
  private glyphW = new Map<number, number>();
  private runCalls = 0;
  /** Whether the context spaces letters; without it every letter is its own draw. */
  private spaced = true;

  get calls(): number {
    return this.numbers.calls + this.runCalls;
  }

  begin(ctx: PaintContext, family: string): void {
    this.spaced = "letterSpacing" in ctx;
    this.ctx = ctx as SpacedContext;
    if (family !== this.family) this.glyphW.clear();
    this.family = family;
    this.groups.clear();
    this.order = [];
    this.runCalls = 0;
    this.numbers.begin(ctx, family);
  }

  reset(): void {
    this.glyphW.clear();
    this.numbers.reset();
  }

  draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign, alpha?: number): void {
    this.numbers.draw(text, x, y, color, size, align, alpha);
  }

  width(text: string, size: number): number {
    return this.numbers.width(text, size);
  }

  letters(letters: readonly string[], x: number, advance: number, y: number, size: number, colors: readonly string[]) {
    if (!this.spaced) {
      this.numbers.letters(letters, x, advance, y, size, colors);
      return;
    }
    const rounded = Math.round(size * 100) / 100;
    let k = 0;
    while (k < letters.length) {
      let j = k + 1;
      while (j < letters.length && colors[j] === colors[k]) j++;
      const key = `${rounded}|${colors[k]}|${advance}`;
      let g = this.groups.get(key);
      if (g === undefined) {
        g = { size: rounded, color: colors[k], advance, runs: [] };
        this.groups.set(key, g);
        this.order.push(g);
      }
      g.runs.push({ text: letters.slice(k, j).join(""), x: x + k * advance, y });
      k = j;
    }
  }

  flush(): void {
    const ctx = this.ctx;
    if (ctx === null) return;
    this.numbers.flush();
    if (this.order.length === 0) return;
    this.numbers.reset();
    for (const g of this.order) {
      ctx.font = `${g.size}px ${this.family}`;
      ctx.letterSpacing = "0px";
      let w = this.glyphW.get(g.size);
      if (w === undefined) this.glyphW.set(g.size, (w = ctx.measureText("M").width));
      ctx.letterSpacing = `${g.advance - w}px`;
      ctx.textAlign = "left";
      ctx.fillStyle = g.color;
      for (const r of g.runs) ctx.fillText(r.text, r.x, r.y);
      this.runCalls += g.runs.length;
    }
    ctx.letterSpacing = "0px";
    this.groups.clear();
    this.order = [];
  }
}
