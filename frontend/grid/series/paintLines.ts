// Renderers of the close-line series: line, line with markers, step line, area,
// HLC area and baseline.

import type { Bar } from "../../analytics/types";
import type { GridSeries } from "./gridSeries";
import {
  clamp,
  slotWidth,
  slotX,
  visibleSlots,
  yAt,
  type PaintContext,
  type SeriesFrame,
  type SeriesLook,
} from "./paintContext";

type Pick = (b: Bar) => number;
const close: Pick = (b) => b.close;

/** Adds a path through one value of every visible slot; steps when `steps` is set. */
function tracePath(
  ctx: PaintContext,
  bars: readonly Bar[],
  f: SeriesFrame,
  value: Pick,
  from: number,
  to: number,
  steps = false,
) {
  for (let i = from; i <= to; i++) {
    const x = slotX(f, i);
    const y = yAt(f, value(bars[i]));
    if (i === from) ctx.moveTo(x, y);
    else {
      if (steps) ctx.lineTo(x, yAt(f, value(bars[i - 1])));
      ctx.lineTo(x, y);
    }
  }
}

function strokeCloses(ctx: PaintContext, s: GridSeries, f: SeriesFrame, color: string, width: number, steps = false) {
  const { from, to } = visibleSlots(f, s.bars.length);
  if (to < from) return;
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.lineJoin = "round";
  ctx.beginPath();
  tracePath(ctx, s.bars, f, close, from, to, steps);
  ctx.stroke();
}

/** A polyline through the closes in the VWAP colour, 1.5 px. */
export function paintLine(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  strokeCloses(ctx, s, f, look.theme.vwap, 1.5);
}

export function paintLineMarkers(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  paintLine(ctx, s, f, look);
  const r = clamp(slotWidth(f) * 0.2, 1, 2.5);
  const { from, to } = visibleSlots(f, s.bars.length);
  ctx.fillStyle = look.theme.vwap;
  for (let i = from; i <= to; i++) {
    ctx.beginPath();
    ctx.arc(slotX(f, i), yAt(f, s.bars[i].close), r, 0, Math.PI * 2);
    ctx.fill();
  }
}

/** Horizontal at the previous close up to the new slot, then vertical to the new close. */
export function paintStepLine(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  strokeCloses(ctx, s, f, look.theme.vwap, 1.5, true);
}

/** Fills between a traced line and a flat level (the plot bottom or the base price). */
function fillToLevel(ctx: PaintContext, s: GridSeries, f: SeriesFrame, level: number, from: number, to: number) {
  ctx.beginPath();
  tracePath(ctx, s.bars, f, close, from, to);
  ctx.lineTo(slotX(f, to), level);
  ctx.lineTo(slotX(f, from), level);
  ctx.closePath();
  ctx.fill();
}

export function paintArea(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const { from, to } = visibleSlots(f, s.bars.length);
  if (to < from) return;
  ctx.save();
  ctx.globalAlpha = 0.15;
  ctx.fillStyle = look.theme.up;
  fillToLevel(ctx, s, f, f.plotBottom, from, to);
  ctx.restore();
  paintLine(ctx, s, f, look);
}

/** The band between highs and lows, then the close line. */
export function paintHlcArea(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const bars = s.bars;
  const { from, to } = visibleSlots(f, bars.length);
  if (to < from) return;
  ctx.save();
  ctx.globalAlpha = 0.14;
  ctx.fillStyle = look.theme.vah;
  ctx.beginPath();
  tracePath(ctx, bars, f, (b) => b.high, from, to);
  for (let i = to; i >= from; i--) ctx.lineTo(slotX(f, i), yAt(f, bars[i].low));
  ctx.closePath();
  ctx.fill();
  ctx.restore();
  strokeCloses(ctx, s, f, look.theme.text, 1.2);
}

/** Filled above the base in "up" and below it in "down"; a dashed base line; the close line. */
export function paintBaseline(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const { from, to } = visibleSlots(f, s.bars.length);
  if (to < from) return;
  const yBase = yAt(f, s.base ?? 0);
  const width = f.plotRight - f.plotLeft;
  const halves: [number, number, string][] = [
    [f.plotTop, yBase - f.plotTop, look.theme.up],
    [yBase, f.plotBottom - yBase, look.theme.down],
  ];
  for (const [top, height, color] of halves) {
    if (height <= 0) continue;
    ctx.save();
    ctx.beginPath();
    ctx.rect(f.plotLeft, top, width, height);
    ctx.clip();
    ctx.globalAlpha = 0.16;
    ctx.fillStyle = color;
    fillToLevel(ctx, s, f, yBase, from, to);
    ctx.restore();
  }
  ctx.save();
  ctx.strokeStyle = look.theme.textMuted;
  ctx.lineWidth = 1;
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  ctx.moveTo(f.plotLeft, yBase);
  ctx.lineTo(f.plotRight, yBase);
  ctx.stroke();
  ctx.restore();
  strokeCloses(ctx, s, f, look.theme.text, 1.2);
}
