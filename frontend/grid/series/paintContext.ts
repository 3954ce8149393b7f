// What a chart-type renderer draws on and with: the few canvas calls it uses (a
// browser canvas and a Node canvas both have them), the plot and the view in CSS
// pixels, and the resolved colours. Renderers draw prepared items only; they never
// read the model.

import type { Price } from "../../analytics/profileUnits";
import type { Bar } from "../../analytics/types";
import type { ChartTheme } from "../../chart/themes";

/** The canvas calls the grid painters use; styles are written, never read back. */
export interface PaintContext {
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  globalAlpha: number;
  lineCap: unknown;
  lineJoin: unknown;
  font: string;
  textAlign: unknown;
  textBaseline: unknown;
  save(): void;
  restore(): void;
  beginPath(): void;
  closePath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  arc(x: number, y: number, r: number, start: number, end: number): void;
  ellipse(x: number, y: number, rx: number, ry: number, rotation: number, start: number, end: number): void;
  fill(): void;
  stroke(): void;
  clip(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  setLineDash(segments: number[]): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): { width: number };
}

/** The plot (CSS pixels) and the view: slot i is centred at plotLeft + (i − first + 0.5) × slot width. */
export interface SeriesFrame {
  readonly plotLeft: number;
  readonly plotTop: number;
  readonly plotRight: number;
  readonly plotBottom: number;
  /** The (fractional) slot at the plot's left edge. */
  readonly first: number;
  /** Slots across the plot. */
  readonly count: number;
  /** Price to y inside the plot, on the cell's linear or logarithmic scale. */
  readonly yOf: (price: Price) => number;
  /** Device pixels per CSS pixel, for lines that land on whole device pixels. */
  readonly pixelRatio: number;
}

/** The candle settings of a cell's resolved appearance. */
export interface CandleStyle {
  readonly body: boolean;
  readonly borders: boolean;
  readonly wick: boolean;
  readonly bodyUp: string;
  readonly bodyDown: string;
  readonly borderUp: string;
  readonly borderDown: string;
  readonly wickUp: string;
  readonly wickDown: string;
  /** A bar is up when it closes at or above the previous close, instead of its own open. */
  readonly byPrevClose: boolean;
}

export interface SeriesLook {
  /** The cell's theme, grey-adapted in grey mode. */
  readonly theme: ChartTheme;
  readonly candles: CandleStyle;
}

export const clamp = (x: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, x));

export const plotWidth = (f: SeriesFrame) => f.plotRight - f.plotLeft;

export const slotWidth = (f: SeriesFrame) => plotWidth(f) / Math.max(1e-9, f.count);

/** x of the centre of slot i. */
export const slotX = (f: SeriesFrame, i: number) => f.plotLeft + (i - f.first + 0.5) * slotWidth(f);

/** y of a bar price. */
export const yAt = (f: SeriesFrame, price: number) => f.yOf(price as Price);

/** The slots that may show inside the plot (one more each side for lines leaving it), within [0, n). */
export function visibleSlots(f: SeriesFrame, n: number): { from: number; to: number } {
  return { from: Math.max(0, Math.floor(f.first) - 1), to: Math.min(n - 1, Math.ceil(f.first + f.count)) };
}

/**
 * Where a line of the given CSS width lands sharply: on a device-pixel centre when
 * it covers an odd number of device pixels, on a device-pixel edge otherwise.
 */
export function crisp(x: number, widthCss: number, ratio: number): number {
  const w = Math.max(1, Math.round(widthCss * ratio));
  return w % 2 === 1 ? (Math.floor(x * ratio) + 0.5) / ratio : Math.round(x * ratio) / ratio;
}

/** The candle direction: against the previous close with `byPrevClose` (the first bar: its open), else its open. */
export function isUpBar(bars: readonly Bar[], i: number, byPrevClose: boolean): boolean {
  const b = bars[i];
  if (!byPrevClose) return b.close >= b.open;
  return b.close >= (i > 0 ? bars[i - 1].close : b.open);
}
