// Renderers of the series that are not time bars: renko bricks, line-break lines,
// point-and-figure columns, kagi turns, TPO rows and the volume profile, and the
// footprint chart's notice.

import type { GridSeries } from "./gridSeries";
import { paintLine } from "./paintLines";
import {
  clamp,
  crisp,
  plotWidth,
  slotWidth,
  slotX,
  visibleSlots,
  yAt,
  type PaintContext,
  type SeriesFrame,
  type SeriesLook,
} from "./paintContext";

/** A vertical block per slot between two prices, max(1, 82 % of the slot) wide. */
function paintBlocks(
  ctx: PaintContext,
  f: SeriesFrame,
  n: number,
  at: (i: number) => { a: number; b: number; up: boolean },
  look: SeriesLook,
) {
  const w = Math.max(1, slotWidth(f) * 0.82);
  const { from, to } = visibleSlots(f, n);
  for (let i = from; i <= to; i++) {
    const { a, b, up } = at(i);
    const ya = yAt(f, a);
    const yb = yAt(f, b);
    ctx.fillStyle = up ? look.theme.up : look.theme.down;
    ctx.fillRect(slotX(f, i) - w / 2, Math.min(ya, yb), w, Math.max(1, Math.abs(yb - ya)));
  }
}

export function paintRenko(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const bricks = s.bricks ?? [];
  paintBlocks(ctx, f, bricks.length, (i) => ({ a: bricks[i].lo, b: bricks[i].hi, up: bricks[i].dir > 0 }), look);
}

export function paintLineBreak(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const lines = s.lines ?? [];
  paintBlocks(ctx, f, lines.length, (i) => ({ a: lines[i].open, b: lines[i].close, up: lines[i].dir > 0 }), look);
}

/** One mark per box of each column: an X in rising columns, an O in falling ones. */
export function paintPointFigure(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const cols = s.cols ?? [];
  const box = s.box ?? 0;
  if (!(box > 0)) return;
  const mark = clamp(slotWidth(f) * 0.72, 3, 12);
  const { from, to } = visibleSlots(f, cols.length);
  ctx.lineWidth = 1.2;
  for (let i = from; i <= to; i++) {
    const col = cols[i];
    const x = slotX(f, i);
    ctx.strokeStyle = col.up ? look.theme.up : look.theme.down;
    ctx.beginPath();
    // Boxes fill the column's span; the tolerance keeps float drift from adding one.
    for (let p = col.bottom as number; p < col.top - box / 2; p += box) {
      const y = yAt(f, p + box / 2);
      const boxH = Math.abs(yAt(f, p) - yAt(f, p + box));
      if (col.up) {
        const dy = 0.4 * boxH;
        ctx.moveTo(x - mark / 2, y - dy);
        ctx.lineTo(x + mark / 2, y + dy);
        ctx.moveTo(x + mark / 2, y - dy);
        ctx.lineTo(x - mark / 2, y + dy);
      } else {
        const ry = Math.max(1.5, 0.38 * boxH);
        ctx.moveTo(x + mark / 2, y);
        ctx.ellipse(x, y, mark / 2, ry, 0, 0, Math.PI * 2);
      }
    }
    ctx.stroke();
  }
}

/** For each turn after the first: up the previous slot to its price, then across to its own slot. */
export function paintKagi(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const turns = s.kagiTurns ?? [];
  const thick = s.kagiThick ?? [];
  const { from, to } = visibleSlots(f, turns.length);
  for (let i = Math.max(1, from); i <= to; i++) {
    const width = thick[i] ? 2.4 : 1;
    const x0 = crisp(slotX(f, i - 1), width, f.pixelRatio);
    const y = crisp(yAt(f, turns[i]), width, f.pixelRatio);
    ctx.strokeStyle = thick[i] ? look.theme.up : look.theme.down;
    ctx.lineWidth = width;
    ctx.beginPath();
    ctx.moveTo(x0, yAt(f, turns[i - 1]));
    ctx.lineTo(x0, y);
    ctx.lineTo(slotX(f, i), y);
    ctx.stroke();
  }
}

/** Top and height of row k: it spans from (k + 1) × r down one row height, drawn 1 px less. */
function rowBox(f: SeriesFrame, k: number, r: number): { top: number; height: number } {
  const top = yAt(f, (k + 1) * r);
  return { top, height: Math.max(0, yAt(f, k * r) - top - 1) };
}

/** Rows of period blocks from the plot's left edge, whatever the view; the first block of a row in "tpoSingle". */
export function paintTpo(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  const rows = s.tpoRows;
  const r = s.box ?? 0;
  if (!rows || !(r > 0)) return;
  const block = clamp(plotWidth(f) / 40, 2, 9);
  ctx.save();
  ctx.globalAlpha = 0.9;
  for (const [k, periods] of rows) {
    const { top, height } = rowBox(f, k, r);
    if (top > f.plotBottom || top + height < f.plotTop) continue;
    for (let j = 0; j < periods.length; j++) {
      const x = f.plotLeft + 1 + j * block;
      if (x >= f.plotRight) break;
      ctx.fillStyle = j === 0 ? look.theme.tpoSingle : look.theme.tpoIn;
      ctx.fillRect(x, top, Math.min(block - 1.4, f.plotRight - x), height);
    }
  }
  ctx.restore();
}

/** The close line faintly, then a bar per row from the plot's left edge; the largest row in "hvn". */
export function paintVolProfile(ctx: PaintContext, s: GridSeries, f: SeriesFrame, look: SeriesLook): void {
  ctx.save();
  ctx.globalAlpha = 0.5;
  paintLine(ctx, s, f, look);
  ctx.restore();
  const rows = s.volRows;
  const r = s.box ?? 0;
  const max = s.volMax ?? 0;
  if (!rows || !(r > 0) || !(max > 0)) return;
  const keys = [...rows.keys()].sort((a, b) => a - b);
  const peak = keys.find((k) => rows.get(k) === max);
  const full = plotWidth(f) * 0.6;
  ctx.save();
  for (const k of keys) {
    const { top, height } = rowBox(f, k, r);
    const isPeak = k === peak;
    ctx.globalAlpha = isPeak ? 0.85 : 0.55;
    ctx.fillStyle = isPeak ? look.theme.hvn : look.theme.volumeBarVa;
    ctx.fillRect(f.plotLeft, top, (rows.get(k)! / max) * full, height);
  }
  ctx.restore();
}

export const footprintNotice = "Footprint needs tick (bid/ask) data";
export const noticeFont = "10px JetBrains Mono, ui-monospace, monospace";

/** The footprint chart's notice box, centred at the top of the plot. */
export function paintFootprintNotice(ctx: PaintContext, f: SeriesFrame, look: SeriesLook): void {
  ctx.save();
  ctx.font = noticeFont;
  const w = ctx.measureText(footprintNotice).width + 16;
  const cx = (f.plotLeft + f.plotRight) / 2;
  const top = f.plotTop + 14;
  ctx.fillStyle = look.theme.panel;
  ctx.fillRect(cx - w / 2, top, w, 18);
  ctx.strokeStyle = look.theme.border;
  ctx.lineWidth = 1;
  ctx.strokeRect(Math.round(cx - w / 2) + 0.5, top + 0.5, Math.round(w) - 1, 17);
  ctx.fillStyle = look.theme.textMuted;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(footprintNotice, cx, top + 9);
  ctx.restore();
}
