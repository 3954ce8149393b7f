// One pass of the TPO chart from the laid-out day groups and the camera: the
// background, the frame, every visible profile column, then the axis, the date
// labels and the set colour bars.

import { formatPrice } from "../../feeds/format";
import {
  axisScaleFor,
  layoutProfileGroups,
  plotMargins,
  type AxisScale,
  type ProfileGroup,
  type ProfileLayout,
  type TpoCamera,
} from "../layout";
import type { DisplayOptions } from "../style";
import type { ChartTheme } from "../themes";
import { paintDateLabels, paintPriceAxis, paintSetColorBars } from "./axes";
import { paintColumns } from "./columnPass";
import type { ChartFonts, PaintContext } from "./context";
import { Frame, type Plot } from "./frame";
import type { GapMark, IbExtensionView, VwapView } from "./overlays";
import { RectBatch } from "./rectBatch";
import { ShapeBatch } from "./shapeBatch";
import type { TextPainter } from "./text";

/** Columns this far (world px) outside the visible x range are still drawn. */
const COLUMN_CULL_PX = 4;

export interface PaintProfilesInput {
  readonly ctx: PaintContext;
  readonly groups: readonly ProfileGroup[];
  readonly options: DisplayOptions;
  /** CSS pixels. */
  readonly width: number;
  readonly height: number;
  /** Device pixels per CSS pixel; the context's transform scales by it. */
  readonly dpr: number;
  readonly theme: ChartTheme;
  readonly camera: TpoCamera;
  readonly pricePx: number;
  /** The squeeze, 0.25..1. */
  readonly v: number;
  readonly text: TextPainter;
  readonly fonts: ChartFonts;
  /** The clock of this paint (the live close box). */
  readonly nowMs: number;
  readonly currentPrice?: number;
  readonly vwapView?: VwapView;
  readonly gaps?: readonly GapMark[];
  readonly ibCone?: IbExtensionView;
}

export interface PaintResult {
  readonly layout: ProfileLayout;
  readonly axis: AxisScale | null;
  readonly plot: Plot | null;
  /** Columns painted (inside the visible x range). */
  readonly columns: number;
  /** World px per price unit of the paint. */
  readonly pricePx: number;
}

/** Characters of the longest price label: the highest price with the chart's precision (8 without one). */
export function priceLabelChars(priceMax: number, precision: number | undefined): number {
  if (precision === undefined || !Number.isFinite(priceMax)) return 8;
  return formatPrice(priceMax, precision).length;
}

export function paintProfiles(input: PaintProfilesInput): PaintResult {
  const { ctx, options, width, height, theme, camera, dpr } = input;
  // 1. Background
  ctx.fillStyle = theme.bg;
  ctx.fillRect(0, 0, width, height);

  // 2. Layout
  const layout = layoutProfileGroups(input.groups, options);
  if (layout.cols.length === 0 || !Number.isFinite(layout.priceMin)) {
    return { layout, axis: null, plot: null, columns: 0, pricePx: input.pricePx };
  }

  // 3. Frame
  const first = layout.cols[0].profile.config;
  const precision = first.pricePrecision;
  const tickSize = first.tickSize;
  const margins = plotMargins(options.dateAxis);
  const axis = axisScaleFor(
    camera.scale,
    priceLabelChars(layout.priceMax, precision),
    margins.axisW,
    options.priceAxisScale,
  );
  const plot: Plot = {
    left: margins.left,
    right: width - axis.width,
    top: margins.top,
    bottom: height - margins.bottom,
  };
  const frame = new Frame(camera, input.pricePx, plot, dpr);

  // 6.-8. The columns, clipped to the plot
  ctx.save();
  ctx.beginPath();
  ctx.rect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
  ctx.clip();
  const fills = new RectBatch();
  fills.setMergeHeight(1 / dpr);
  input.text.begin(ctx, input.fonts.mono);
  const pass = {
    ctx,
    frame,
    theme,
    text: input.text,
    fills,
    shapes: new ShapeBatch(),
    v: input.v,
    nowMs: input.nowMs,
    livePrice: input.currentPrice,
    vwapView: input.vwapView,
    gaps: input.gaps,
    ibCone: input.ibCone,
  };
  const lo = frame.worldLeft - COLUMN_CULL_PX;
  const hi = frame.worldRight + COLUMN_CULL_PX;
  const visible = layout.cols.filter((col) => col.x + col.w >= lo && col.x <= hi);
  paintColumns(pass, visible);
  const columns = visible.length;
  ctx.restore();

  // 10. Frame around the columns
  paintPriceAxis({ ctx, frame, width, height, theme, options, axis, tickSize, precision, fonts: input.fonts });
  paintDateLabels({ ctx, frame, theme, layout, dateAxis: options.dateAxis, k: axis.k, fonts: input.fonts });
  paintSetColorBars(ctx, frame, layout);
  return { layout, axis, plot, columns, pricePx: input.pricePx };
}
