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
  ctx.lineWidth = 1;
  for (let i = from; i <= to; i++) {
    const b = bars[i];
    const x = crisp(slotX(f, i), 1, f.pixelRatio);
    const yo = crisp(yAt(f, b.open), 1, f.pixelRatio);
    const yc = crisp(yAt(f, b.close), 1, f.pixelRatio);
    ctx.strokeStyle = isUpBar(bars, i, c.byPrevClose) ? c.bodyUp : c.bodyDown;
    ctx.beginPath();
    ctx.moveTo(x, yAt(f, b.high));
    ctx.lineTo(x, yAt(f, b.low));
    ctx.moveTo(x - tick, yo);
    ctx.lineTo(x, yo);
    ctx.moveTo(x, yc);
    ctx.lineTo(x + tick, yc);
    ctx.stroke();
  }
}

export interface CandleOptions {
  /** Rising candles are outlined, never filled. */
  readonly hollow?: boolean;
  /** Body width follows the bar's share of the largest volume. */
  readonly byVolume?: boolean;
}

/** Candles: the wick, then the body filled and outlined as the candle settings say. */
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
  for (let i = from; i <= to; i++) {
    const b = bars[i];
    const up = isUpBar(bars, i, c.byPrevClose);
    const cx = slotX(f, i);
    const w = options.byVolume ? clamp(2 + (volMax > 0 ? b.volume / volMax : 0) * sw * 0.9, 1, sw * 0.92) : plainWidth;
    if (c.wick) {
      const x = crisp(cx, 1, ratio);
      ctx.strokeStyle = up ? c.wickUp : c.wickDown;
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(x, yAt(f, b.high));
      ctx.lineTo(x, yAt(f, b.low));
      ctx.stroke();
    }
    const yo = yAt(f, b.open);
    const yc = yAt(f, b.close);
    const top = Math.round(Math.min(yo, yc) * ratio) / ratio;
    const height = Math.max(1, Math.round(Math.abs(yc - yo) * ratio) / ratio);
    const left = Math.round((cx - w / 2) * ratio) / ratio;
    const width = Math.max(1 / ratio, Math.round(w * ratio) / ratio);
    const hollow = options.hollow === true && up;
    if (c.body && !hollow) {
      ctx.fillStyle = up ? c.bodyUp : c.bodyDown;
      ctx.fillRect(left, top, width, height);
    }
    if (c.borders || hollow) {
      ctx.strokeStyle = up ? c.borderUp : c.borderDown;
      ctx.lineWidth = 1;
      ctx.strokeRect(left + 0.5, top + 0.5, Math.max(1, width - 1), Math.max(1, height - 1));
    }
  }
}

/** One vertical high-low line per bar in the body colour of its direction. */
export function paintHighLow(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const c = look.candles;
  const bars = s.bars;
  const width = clamp(slotWidth(f) * 0.5, 1, 4);
  const { from, to } = visibleSlots(f, bars.length);
  ctx.lineWidth = width;
  for (let i = from; i <= to; i++) {
    const b = bars[i];
    const x = crisp(slotX(f, i), width, f.pixelRatio);
    ctx.strokeStyle = isUpBar(bars, i, c.byPrevClose) ? c.bodyUp : c.bodyDown;
    ctx.beginPath();
    ctx.moveTo(x, yAt(f, b.high));
    ctx.lineTo(x, yAt(f, b.low));
    ctx.stroke();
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
