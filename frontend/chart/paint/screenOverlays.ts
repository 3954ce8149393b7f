// Overlays drawn in screen space around the columns: the docked cumulative
// profiles, the live price line and its axis tag, contract-roll marks, the set
// legend and the user's level drawings.

import { formatPrice } from "../../market/format";
import { levelPriceOf } from "../camera";
import type { AxisScale, ProfileLayout } from "../layout";
import type { PriceLineLook } from "../style";
import type { ChartTheme } from "../themes";
import { labelPlacement, type TpoDrawing } from "../tpoDrawing";
import { drawingFont, hasLevelLabel, levelLabelCanvasText, levelLabelText } from "../drawings/labels";
import type { ChartFonts, PaintContext } from "./context";
import { clipToPlot, half, type Frame } from "./frame";
import type { CumulativeProfileView, RollMark } from "./overlays";

/** A cumulative profile docked at the plot's left or right edge. */
export function paintCumulativeProfile(ctx: PaintContext, f: Frame, view: CumulativeProfileView | undefined): void {
  if (view === undefined || view.levels.length === 0 || !(view.maxVolume > 0)) return;
  const plot = f.plot;
  const W = Math.max(1, view.widthPct * (plot.right - plot.left));
  const r = Math.max(1, view.priceStep * f.py) + 0.5;
  const left = view.dock === "left";
  const edge = left ? plot.left : plot.right;
  clipToPlot(ctx, f.plot);
  ctx.globalAlpha = Math.min(1, Math.max(0, view.opacity));
  const gradient = ctx.createLinearGradient?.(edge, 0, left ? edge + W : edge - W, 0) as
    { addColorStop(o: number, c: string): void } | undefined;
  if (gradient !== undefined) {
    gradient.addColorStop(0, view.nearColor);
    gradient.addColorStop(1, view.farColor);
    ctx.fillStyle = gradient;
  } else ctx.fillStyle = view.nearColor;
  const threshold = view.volFilterOn ? (view.volThreshold ?? 0) : 0;
  ctx.beginPath();
  for (const level of view.levels) {
    if (!(level.volume >= threshold)) continue;
    const y = f.y(level.price);
    if (y + r / 2 < plot.top || y - r / 2 > plot.bottom) continue;
    const len = (level.volume / view.maxVolume) * W;
    if (len < 0.5) continue;
    ctx.rect(left ? edge : edge - len, y - r / 2, len, r);
  }
  ctx.fill();
  if (view.vaShow && Number.isFinite(view.vah) && Number.isFinite(view.val)) {
    ctx.strokeStyle = view.vaColor ?? view.nearColor;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const p of [view.vah!, view.val!]) {
      const y = f.y(p);
      if (y < plot.top || y > plot.bottom) continue;
      ctx.moveTo(edge, half(y));
      ctx.lineTo(left ? edge + W : edge - W, half(y));
    }
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
  ctx.restore();
}

/** The live price line across the plot, when shown and inside it. */
export function paintPriceLine(ctx: PaintContext, f: Frame, look: PriceLineLook, price: number | undefined): void {
  if (!look.shown || price === undefined || !Number.isFinite(price)) return;
  const y = f.y(price);
  const plot = f.plot;
  if (y < plot.top || y > plot.bottom) return;
  ctx.strokeStyle = look.color;
  ctx.lineWidth = look.width;
  ctx.setLineDash(look.dash as number[]);
  ctx.beginPath();
  ctx.moveTo(plot.left, half(y));
  ctx.lineTo(plot.right, half(y));
  ctx.stroke();
  ctx.setLineDash([]);
}

/** The live price on the axis (also while the line itself is hidden). */
export function paintPriceTag(
  ctx: PaintContext,
  f: Frame,
  look: PriceLineLook,
  price: number | undefined,
  axis: AxisScale,
  precision: number,
  fonts: ChartFonts,
): void {
  if (price === undefined || !Number.isFinite(price)) return;
  const y = f.y(price);
  const plot = f.plot;
  if (y < plot.top || y > plot.bottom) return;
  const k = axis.k;
  ctx.fillStyle = look.color;
  ctx.fillRect(plot.right + 1, y - 8 * k, axis.width - 2, 16 * k);
  ctx.fillStyle = look.tagText;
  ctx.font = `bold ${axis.font}px ${fonts.mono}`;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  ctx.fillText(formatPrice(price, precision), plot.right + 6, y);
}

/** A dashed line before each rolled day and its label. */
export function paintRollMarks(
  ctx: PaintContext,
  f: Frame,
  theme: ChartTheme,
  layout: ProfileLayout,
  marks: readonly RollMark[],
  fonts: ChartFonts,
): void {
  if (marks.length === 0) return;
  const plot = f.plot;
  const byDate = new Map<string, string>();
  for (const m of marks) if (!byDate.has(m.date)) byDate.set(m.date, m.label);
  ctx.font = `bold 9px ${fonts.sans}`;
  ctx.textAlign = "left";
  ctx.textBaseline = "top";
  for (const s of layout.groupSpans) {
    if (s.comp || s.date === undefined) continue;
    const label = byDate.get(s.date);
    if (label === undefined) continue;
    const x = f.x(s.x0) - 8;
    if (x < plot.left || x > plot.right) continue;
    ctx.globalAlpha = 0.55;
    ctx.strokeStyle = theme.tpoSingle;
    ctx.lineWidth = 1;
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    ctx.moveTo(half(x), plot.top);
    ctx.lineTo(half(x), plot.bottom);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
    ctx.fillStyle = theme.tpoSingle;
    ctx.fillText(label, x + 4, plot.top + 4);
  }
  ctx.textBaseline = "middle";
}

/** The distinct (label, colour) pairs of the day columns, in column order. */
export function legendEntries(layout: ProfileLayout, theme: ChartTheme): { label: string; color: string }[] {
  const out: { label: string; color: string }[] = [];
  const seen = new Set<string>();
  for (const c of layout.cols) {
    if (c.composite) continue;
    const label = c.profile.label ?? "";
    const color = c.color ?? theme.textMuted;
    const key = `${label}\u0000${color}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ label, color });
  }
  return out;
}

/** The set legend at the plot's top right, for two or more sets. */
export function paintLegend(ctx: PaintContext, f: Frame, theme: ChartTheme, layout: ProfileLayout, fonts: ChartFonts) {
  const entries = legendEntries(layout, theme);
  if (entries.length < 2) return;
  const plot = f.plot;
  ctx.font = `10px ${fonts.sans}`;
  let widest = 0;
  for (const e of entries) widest = Math.max(widest, ctx.measureText(e.label).width);
  const w = widest + 24;
  const h = entries.length * 13 + 6;
  const x = plot.right - 4 - w;
  const y = plot.top + 4;
  ctx.globalAlpha = 0.72;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(x, y, w, h);
  ctx.globalAlpha = 1;
  ctx.strokeStyle = theme.axis;
  ctx.lineWidth = 1;
  ctx.strokeRect(half(x), half(y), Math.round(w), Math.round(h));
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  entries.forEach((e, i) => {
    const top = y + 4 + i * 13;
    ctx.fillStyle = e.color;
    ctx.fillRect(x + 5, top + 0.5, 8, 8);
    ctx.fillStyle = theme.text;
    ctx.fillText(e.label, x + 18, top + 4.5);
  });
}

/**
 * The user's level lines across the plot. A line with label settings gets its label
 * (text and price) on a background box at its side and place; any other line its
 * text, or its price, above it at the left.
 */
export function paintLevelDrawings(
  ctx: PaintContext,
  f: Frame,
  drawings: readonly TpoDrawing[],
  look: {
    readonly axis: AxisScale;
    readonly precision: number;
    readonly fonts: ChartFonts;
    readonly theme: ChartTheme;
    /** The label size of level drawings (`drawLabelSize`). */
    readonly labelPx: number;
  },
): void {
  if (drawings.length === 0) return;
  const { axis, precision, fonts, theme, labelPx } = look;
  const plot = f.plot;
  clipToPlot(ctx, f.plot);
  for (const d of drawings) {
    if (d.tool !== "hline" || d.hidden === true) continue;
    const price = levelPriceOf(d);
    if (price === undefined) continue;
    const y = f.y(price);
    if (y < plot.top || y > plot.bottom) continue;
    ctx.globalAlpha = 0.95;
    ctx.strokeStyle = d.color;
    ctx.lineWidth = d.width ?? 1.5;
    ctx.setLineDash(d.dash ? [6, 4] : []);
    ctx.beginPath();
    ctx.moveTo(plot.left, y);
    ctx.lineTo(plot.right, y);
    ctx.stroke();
    ctx.setLineDash([]);
    if (hasLevelLabel(d)) {
      ctx.globalAlpha = 1;
      paintLevelLabel(ctx, d, levelLabelText(d, precision), plot.left, plot.right, y, labelPx, theme);
      continue;
    }
    ctx.font = `${10 * axis.k}px ${fonts.sans}`;
    ctx.textAlign = "left";
    ctx.textBaseline = "alphabetic";
    ctx.fillStyle = d.color;
    const text = d.text !== undefined && d.text.trim() !== "" ? d.text : formatPrice(price, precision);
    ctx.fillText(text, plot.left + 5, y - 6);
  }
  ctx.globalAlpha = 1;
  ctx.textBaseline = "middle";
  ctx.restore();
}

/** One level label on the canvas: a box 3 px wider than the text on each side, then the text. */
function paintLevelLabel(
  ctx: PaintContext,
  d: TpoDrawing,
  text: string,
  x0: number,
  x1: number,
  y: number,
  z: number,
  theme: ChartTheme,
): void {
  if (text === "") return;
  const at = levelLabelCanvasText(x0, x1, y, z, labelPlacement(d));
  ctx.font = `${z}px ${drawingFont}`;
  ctx.textAlign = at.align;
  ctx.textBaseline = "middle";
  const m = ctx.measureText(text).width;
  ctx.globalAlpha = 0.75;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(at.align === "left" ? at.x - 3 : at.x - m - 3, at.y - 0.7 * z, m + 6, 1.4 * z);
  ctx.globalAlpha = 1;
  ctx.fillStyle = d.color;
  ctx.fillText(text, at.x, at.y);
}
