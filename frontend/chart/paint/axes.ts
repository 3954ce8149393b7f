// The frame around the profile columns: the price axis, the date labels and the
// set colour bars (screen space, after the columns).

import { formatPrice } from "../../market/format";
import type { AxisScale, ProfileLayout } from "../layout";
import type { DisplayOptions } from "../style";
import type { ChartTheme } from "../themes";
import type { ChartFonts, PaintContext } from "./context";
import { half, type Frame } from "./frame";
import { RectBatch } from "./rectBatch";

/** Steps of the price axis in ticks; 800 when even that is closer than the target spacing. */
export const axisTickSteps: readonly number[] = Object.freeze([1, 2, 4, 8, 20, 40, 80, 200, 400, 800]);

/** Ticks between price labels so that they stand about 34 px (14 when dense) apart. */
export function axisTickStep(pxPerTick: number, k: number, dense: boolean): number {
  const target = ((dense ? 14 : 34) * k) / pxPerTick;
  for (const step of axisTickSteps) if (step >= target) return step;
  return 800;
}

export interface AxisInput {
  readonly ctx: PaintContext;
  readonly frame: Frame;
  readonly width: number;
  readonly height: number;
  readonly theme: ChartTheme;
  readonly options: DisplayOptions;
  readonly axis: AxisScale;
  readonly tickSize: number;
  readonly precision: number;
  readonly fonts: ChartFonts;
}

export function paintPriceAxis(a: AxisInput): void {
  const { ctx, frame: f, theme, options, axis } = a;
  const plot = f.plot;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(plot.right, 0, a.width - plot.right, a.height);
  const xLine = half(plot.right);
  ctx.strokeStyle = theme.axis;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(xLine, plot.top);
  ctx.lineTo(xLine, plot.bottom);
  ctx.stroke();

  const tick = a.tickSize > 0 ? a.tickSize : 0.25;
  const step = axisTickStep(tick * f.py, axis.k, options.priceAxisDense === true) * tick;
  if (!(step > 0) || !Number.isFinite(f.priceTop) || !Number.isFinite(f.priceBottom)) return;
  const first = Math.ceil(f.priceBottom / step - 1e-9);
  const last = Math.floor(f.priceTop / step + 1e-9);
  if (last - first > 2000) return;
  ctx.font = `${axis.font}px ${a.fonts.mono}`;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  ctx.fillStyle = options.priceAxisColor ?? theme.textMuted;
  ctx.strokeStyle = theme.grid;
  ctx.beginPath();
  for (let i = first; i <= last; i++) {
    const price = i * step;
    const y = f.y(price);
    if (y < plot.top || y > plot.bottom) continue;
    const yl = half(y);
    ctx.moveTo(xLine, yl);
    ctx.lineTo(xLine + 4, yl);
    ctx.fillText(formatPrice(price, a.precision), plot.right + 8, y);
  }
  ctx.stroke();
}

export interface DateLabelInput {
  readonly ctx: PaintContext;
  readonly frame: Frame;
  readonly theme: ChartTheme;
  readonly layout: ProfileLayout;
  readonly dateAxis: DisplayOptions["dateAxis"];
  readonly k: number;
  readonly fonts: ChartFonts;
}

export function paintDateLabels({ ctx, frame: f, theme, layout, dateAxis, k, fonts }: DateLabelInput): void {
  const plot = f.plot;
  const above = dateAxis !== "bottom";
  const below = dateAxis === "bottom" || dateAxis === "both";
  ctx.font = `bold ${10 * k}px ${fonts.sans}`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  for (const span of layout.groupSpans) {
    const sx0 = f.x(span.x0);
    const sx1 = f.x(span.x1);
    if (sx1 < plot.left || sx0 > plot.right) continue;
    if (span.comp) {
      const lx = half(sx0 - 8);
      ctx.strokeStyle = theme.axis;
      ctx.lineWidth = 1;
      ctx.setLineDash([3, 3]);
      ctx.beginPath();
      ctx.moveTo(lx, plot.top - 22);
      ctx.lineTo(lx, plot.bottom);
      ctx.stroke();
      ctx.setLineDash([]);
    }
    if (sx1 - sx0 < 22 * k) continue;
    const cx = Math.min(plot.right - 16, Math.max(plot.left + 16, (sx0 + sx1) / 2));
    ctx.fillStyle = span.comp ? theme.poc : theme.textMuted;
    if (above) ctx.fillText(span.label, cx, plot.top - 16);
    if (below) ctx.fillText(span.label, cx, plot.bottom + 15);
  }
}

/** A 3 px bar in the set colour over each coloured column, 7 px above the plot (one fill per colour). */
export function paintSetColorBars(ctx: PaintContext, f: Frame, layout: ProfileLayout): void {
  const plot = f.plot;
  const bars = new RectBatch();
  for (const col of layout.cols) {
    if (!col.color) continue;
    const x0 = Math.max(plot.left, f.x(col.x));
    const x1 = Math.min(plot.right, f.x(col.x + col.w));
    if (x1 > x0) bars.add(col.color, 1, x0, plot.top - 7, x1 - x0, 3);
  }
  bars.flush(ctx);
}

/** Characters of the longest price label: the highest price with the chart's precision (8 without one). */
export function priceLabelChars(priceMax: number, precision: number | undefined): number {
  if (precision === undefined || !Number.isFinite(priceMax)) return 8;
  return formatPrice(priceMax, precision).length;
}
