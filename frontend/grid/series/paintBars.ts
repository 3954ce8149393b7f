// Renderers of the bar-shaped series: OHLC bars, candles (plain, hollow, volume,
// and the Heikin Ashi and range bars), high-low lines and columns.

import type { GridSeries } from "./gridSeries";
import {
  clamp,
  crisp,
  isUpBar,
  slotWidth,
  slotX,
  visibleSlots,
  yAt,
  type PaintContext,
  type SeriesFrame,
  type SeriesLook,
} from "./paintContext";

/** OHLC bars, 1 px: the high-low line, the open tick to the left and the close tick to the right. */
export function paintOhlcBars(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const c = look.candles;
  const bars = s.bars;
  const tick = clamp(slotWidth(f) * 0.4, 2, 6);
  const { from, to } = visibleSlots(f, bars.length);
  // Each stroke is a filled 1 px rectangle: a canvas blits rectangles, while a stroked
  // path of thousands of lines costs more to rasterise than it is worth.
  for (const up of [true, false]) {
    ctx.fillStyle = up ? c.bodyUp : c.bodyDown;
    for (let i = from; i <= to; i++) {
      if (isUpBar(bars, i, c.byPrevClose) !== up) continue;
      const b = bars[i];
      const x = crisp(slotX(f, i), 1, f.pixelRatio);
      const yo = crisp(yAt(f, b.open), 1, f.pixelRatio);
      const yc = crisp(yAt(f, b.close), 1, f.pixelRatio);
      const top = yAt(f, b.high);
      ctx.fillRect(x - 0.5, top, 1, Math.max(1 / f.pixelRatio, yAt(f, b.low) - top));
      ctx.fillRect(x - 0.5 - tick, yo - 0.5, tick, 1);
      ctx.fillRect(x + 0.5, yc - 0.5, tick, 1);
    }
  }
}

export interface CandleOptions {
  /** Rising candles are outlined, never filled. */
  readonly hollow?: boolean;
  /** Body width follows the bar's share of the largest volume. */
  readonly byVolume?: boolean;
}

/**
 * Candles: each one's wick, then its body filled and outlined as the candle settings
 * say. Wicks and bodies are blitted rectangles (a wide view holds thousands of
 * candles, and stroked paths of thousands of lines cost far more to rasterise); only
 * the outlines of bodies wide enough to have an inside are stroked, one path per direction.
 */
export function paintCandles(
  ctx: PaintContext,
  s: GridSeries,
  f: SeriesFrame,
  look: SeriesLook,
  options: CandleOptions = {},
): void {
  const c = look.candles;
  const bars = s.bars;
  const sw = slotWidth(f);
  const ratio = f.pixelRatio;
  const plainWidth = clamp(sw * 0.7, 1, 12);
  const volMax = s.barVolumeMax;
  const { from, to } = visibleSlots(f, bars.length);
  // In bar order, so that where narrow candles share pixels the later one shows.
  const outlines: [number, number, number, number][][] = [[], []];
  for (let i = from; i <= to; i++) {
    const b = bars[i];
    const up = isUpBar(bars, i, c.byPrevClose);
    const cx = slotX(f, i);
    if (c.wick) {
      const x = crisp(cx, 1, ratio);
      const top = yAt(f, b.high);
      ctx.fillStyle = up ? c.wickUp : c.wickDown;
      ctx.fillRect(x - 0.5, top, 1, Math.max(1 / ratio, yAt(f, b.low) - top));
    }
    const hollow = options.hollow === true && up;
    const fill = c.body && !hollow;
    const outline = c.borders || hollow;
    if (!fill && !outline) continue;
    const w = options.byVolume ? clamp(2 + (volMax > 0 ? b.volume / volMax : 0) * sw * 0.9, 1, sw * 0.92) : plainWidth;
    const yo = yAt(f, b.open);
    const yc = yAt(f, b.close);
    const top = Math.round(Math.min(yo, yc) * ratio) / ratio;
    const height = Math.max(1, Math.round(Math.abs(yc - yo) * ratio) / ratio);
    const left = Math.round((cx - w / 2) * ratio) / ratio;
    const width = Math.max(1 / ratio, Math.round(w * ratio) / ratio);
    if (fill) {
      ctx.fillStyle = up ? c.bodyUp : c.bodyDown;
      ctx.fillRect(left, top, width, height);
    }
    if (!outline) continue;
    // A body under 3 device pixels wide or tall is all outline: filled in the border colour.
    if (width * ratio < 3 || height * ratio < 3) {
      ctx.fillStyle = up ? c.borderUp : c.borderDown;
      ctx.fillRect(left, top, width, height);
    } else outlines[up ? 0 : 1].push([left, top, width, height]);
  }
  ctx.lineWidth = 1;
  outlines.forEach((rects, k) => {
    if (rects.length === 0) return;
    ctx.strokeStyle = k === 0 ? c.borderUp : c.borderDown;
    ctx.beginPath();
    for (const [left, top, width, height] of rects) ctx.rect(left + 0.5, top + 0.5, width - 1, height - 1);
    ctx.stroke();
  });
}

/** One vertical high-low line per bar in the body colour of its direction. */
export function paintHighLow(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const c = look.candles;
  const bars = s.bars;
  const width = clamp(slotWidth(f) * 0.5, 1, 4);
  const { from, to } = visibleSlots(f, bars.length);
  for (const up of [true, false]) {
    ctx.fillStyle = up ? c.bodyUp : c.bodyDown;
    for (let i = from; i <= to; i++) {
      if (isUpBar(bars, i, c.byPrevClose) !== up) continue;
      const b = bars[i];
      const x = crisp(slotX(f, i), width, f.pixelRatio);
      const top = yAt(f, b.high);
      ctx.fillRect(x - width / 2, top, width, Math.max(1 / f.pixelRatio, yAt(f, b.low) - top));
    }
  }
}

/** Columns from the close down to the plot bottom, coloured against the previous close (always). */
export function paintColumns(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const c = look.candles;
  const bars = s.bars;
  const w = clamp(slotWidth(f) * 0.7, 1, 12);
  const { from, to } = visibleSlots(f, bars.length);
  for (let i = from; i <= to; i++) {
    const b = bars[i];
    ctx.fillStyle = isUpBar(bars, i, true) ? c.bodyUp : c.bodyDown;
    const y = yAt(f, b.close);
    ctx.fillRect(slotX(f, i) - w / 2, y, w, Math.max(0, f.plotBottom - y));
  }
}
