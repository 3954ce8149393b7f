// Text of the profile columns: period letters on a fixed grid of letter cells,
// and numbers. Letters are drawn with fillText; in a font whose glyphs all have
// one advance, consecutive letters of one colour go out as one text with the
// letter spacing set so that each glyph still starts on its cell, which costs a
// fraction of one call per letter. Coordinates are CSS pixels under a context
// whose transform is the device pixel ratio only.

import type { PaintContext } from "./context";

export type TextAlign = "left" | "right" | "center";

/** A context that may spell text with extra space between glyphs (canvas `letterSpacing`). */
interface SpacingContext extends PaintContext {
  letterSpacing?: string;
}

/** What the column painters need to write text. */
export interface TextPainter {
  begin(ctx: PaintContext, family: string): void;
  reset(): void;
  draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign): void;
  width(text: string, size: number): number;
  /** Letters on cells `advance` apart; `joined` is the letters as one text (when every letter is one character). */
  letters(
    letters: readonly string[],
    x: number,
    advance: number,
    y: number,
    size: number,
    colors: readonly string[],
    joined?: string,
  ): void;
  /** One-character letters of one colour on consecutive cells `advance` apart from x. */
  run(text: string, x: number, advance: number, y: number, size: number, color: string): void;
  /** Draw calls since `begin`. */
  readonly calls: number;
}

export class FillTextPainter implements TextPainter {
  private ctx: SpacingContext | null = null;
  private family = "monospace";
  private lastSize = NaN;
  private lastColor = "";
  private lastAlign = "";
  private lastSpacing = NaN;
  private canSpace = false;
  /** Glyph advance at 100 px of a font whose glyphs share one advance, else NaN. */
  private readonly monoAdvance = new Map<string, number>();
  /** fillText calls since `begin` (the benchmark reads it). */
  calls = 0;

  /** `runs` false draws every letter on its own (the benchmark compares both). */
  constructor(private readonly runs = true) {}

  /** Starts a paint on a context (transform = the device pixel ratio) with the font family of this paint. */
  begin(ctx: PaintContext, family: string): void {
    this.ctx = ctx as SpacingContext;
    this.family = family;
    this.lastSize = NaN;
    this.lastColor = "";
    this.lastAlign = "";
    this.calls = 0;
    this.canSpace = this.runs && typeof this.ctx.letterSpacing === "string";
    this.lastSpacing = NaN;
    ctx.textBaseline = "middle";
  }

  /** Forgets what was measured with fonts that may since have been replaced (a web font finished loading). */
  reset(): void {
    this.monoAdvance.clear();
    this.lastSize = NaN;
  }

  private setFont(ctx: SpacingContext, size: number): void {
    const rounded = Math.round(size * 100) / 100;
    if (rounded !== this.lastSize) {
      ctx.font = `${rounded}px ${this.family}`;
      this.lastSize = rounded;
    }
  }

  private setColor(ctx: SpacingContext, color: string): void {
    if (color !== this.lastColor) {
      ctx.fillStyle = color;
      this.lastColor = color;
    }
  }

  private setAlign(ctx: SpacingContext, align: TextAlign): void {
    if (align !== this.lastAlign) {
      ctx.textAlign = align;
      this.lastAlign = align;
    }
  }

  private setSpacing(ctx: SpacingContext, px: number): void {
    if (!this.canSpace) return;
    const rounded = Math.round(px * 1000) / 1000;
    if (rounded !== this.lastSpacing) {
      ctx.letterSpacing = `${rounded}px`;
      this.lastSpacing = rounded;
    }
  }

  /** The shared glyph advance of the family at `size`, or NaN when its glyphs differ in width. */
  private glyphAdvance(ctx: SpacingContext, size: number): number {
    let at100 = this.monoAdvance.get(this.family);
    if (at100 === undefined) {
      this.setSpacing(ctx, 0);
      ctx.font = `100px ${this.family}`;
      this.lastSize = NaN;
      const wide = ctx.measureText("W").width;
      const narrow = ctx.measureText("i").width;
      at100 = Math.abs(wide - narrow) < 0.01 && wide > 0 ? wide : NaN;
      this.monoAdvance.set(this.family, at100);
    }
    return (at100 * size) / 100;
  }

  /** A text whose left edge, right edge or centre is x and whose middle is y, `size` CSS px high. */
  draw(text: string, x: number, y: number, color: string, size: number, align: TextAlign): void {
    const ctx = this.ctx;
    if (ctx === null || text === "") return;
    this.setFont(ctx, size);
    this.setColor(ctx, color);
    this.setAlign(ctx, align);
    this.setSpacing(ctx, 0);
    ctx.fillText(text, x, y);
    this.calls++;
  }

  /** Width of a text at a size, CSS px. */
  width(text: string, size: number): number {
    const ctx = this.ctx;
    if (ctx === null) return 0;
    this.setFont(ctx, size);
    this.setSpacing(ctx, 0);
    return ctx.measureText(text).width;
  }

  run(text: string, x: number, advance: number, y: number, size: number, color: string): void {
    const ctx = this.ctx;
    const n = text.length;
    if (ctx === null || n === 0) return;
    // Measured first: measuring sets a font of its own.
    const glyph = this.canSpace && n > 1 ? this.glyphAdvance(ctx, size) : NaN;
    this.setFont(ctx, size);
    this.setAlign(ctx, "left");
    this.setColor(ctx, color);
    if (Number.isFinite(glyph)) {
      this.setSpacing(ctx, advance - glyph);
      ctx.fillText(text, x, y);
      this.calls++;
      return;
    }
    this.setSpacing(ctx, 0);
    for (let k = 0; k < n; k++) {
      ctx.fillText(text[k], x + k * advance, y);
      this.calls++;
    }
  }

  /**
   * Letters on cells `advance` apart from x, letter k in colours[k]. Runs of one
   * colour are drawn as one text when the font allows it.
   */
  letters(
    letters: readonly string[],
    x: number,
    advance: number,
    y: number,
    size: number,
    colors: readonly string[],
    joined?: string,
  ): void {
    const ctx = this.ctx;
    const n = letters.length;
    if (ctx === null || n === 0) return;
    const glyph = this.canSpace && n > 1 ? this.glyphAdvance(ctx, size) : NaN;
    this.setFont(ctx, size);
    this.setAlign(ctx, "left");
    if (!Number.isFinite(glyph)) {
      this.setSpacing(ctx, 0);
      for (let k = 0; k < n; k++) {
        this.setColor(ctx, colors[k]);
        ctx.fillText(letters[k], x + k * advance, y);
        this.calls++;
      }
      return;
    }
    this.setSpacing(ctx, advance - glyph);
    let k = 0;
    while (k < n) {
      const color = colors[k];
      let end = k + 1;
      while (end < n && colors[end] === color) end++;
      this.setColor(ctx, color);
      const run =
        end === k + 1 ? letters[k] : joined !== undefined ? joined.slice(k, end) : letters.slice(k, end).join("");
      ctx.fillText(run, x + k * advance, y);
      this.calls++;
      k = end;
    }
  }
}
