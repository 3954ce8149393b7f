// One pass of the TPO chart from the laid-out day groups and the camera: the
// background, the frame, every visible profile column, then the axis, the date
// labels and the set colour bars.

import {
  axisScaleFor,
  layoutProfileGroups,
  plotMargins,
  type AxisScale,
  type ProfileGroup,
  type ProfileLayout,
  type TpoCamera,
} from "../layout";
import type { LevelLine } from "../../analytics/levelLines";
import { drawLabelSize, priceLineLook, refLabelSize, type DisplayOptions } from "../style";
import type { TpoDrawing } from "../tpoDrawing";
import type { ChartTheme } from "../themes";
import { paintDateLabels, paintPriceAxis, paintSetColorBars, priceLabelChars } from "./axes";
import { markedColumns, paintColumns } from "./columnPass";
import type { ColumnLayerCache } from "./columnLayers";
import type { ChartFonts, PaintContext } from "./context";
import { clipToPlot, Frame, type Plot } from "./frame";
import { cvdStripHeight, paintCvdStrip } from "./cvdStrip";
import type { FooterCollector } from "./columnPassRecords";
import { paintFooter } from "./footprint";
import type {
  BalanceArea,
  BalanceStyle,
  CumulativeProfileView,
  CvdView,
  GapMark,
  IbExtensionView,
  LiveTail,
  PriceZone,
  ReferenceRay,
  RollMark,
  VwapView,
} from "./overlays";
import { paintRayLabels, paintRays, placeRays } from "./rays";
import {
  paintCumulativeProfile,
  paintLegend,
  paintLevelDrawings,
  paintPriceLine,
  paintPriceTag,
  paintRollMarks,
} from "./screenOverlays";
import { paintBalanceAreas, paintLevelLines, paintZones } from "./worldOverlays";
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
  readonly levelLines?: readonly Pick<LevelLine, "price" | "color" | "style">[];
  readonly zones?: readonly PriceZone[];
  readonly virginRays?: readonly ReferenceRay[];
  readonly weakRays?: readonly ReferenceRay[];
  readonly cumulative?: CumulativeProfileView;
  readonly cumulative2?: CumulativeProfileView;
  readonly liveTail?: LiveTail;
  readonly balanceOverlay?: readonly BalanceArea[];
  readonly balanceStyle?: BalanceStyle;
  /** The set legend (default on). */
  readonly showLegend?: boolean;
  /** The user's level lines (tool "hline"), drawn by the canvas itself. */
  readonly levelDrawings?: readonly TpoDrawing[];
  readonly rollMarks?: readonly RollMark[];
  readonly cvdView?: CvdView;
  /**
   * Cached layers of the columns' bodies: with them a frame copies what an
   * earlier one painted (its own text painter, never `text`). Without them every
   * column is painted.
   */
  readonly layers?: ColumnLayerCache;
}

export interface PaintResult {
  readonly layout: ProfileLayout;
  readonly axis: AxisScale | null;
  readonly plot: Plot | null;
  /** Columns painted (inside the visible x range). */
  readonly columns: number;
  /** World px per price unit of the paint. */
  readonly pricePx: number;
  /** Tick size and price precision of the first column's profile. */
  readonly tickSize: number;
  readonly precision: number;
}

export function paintProfiles(input: PaintProfilesInput): PaintResult {
  const { ctx, options, width, height, theme, camera, dpr } = input;
  // 1. Background
  ctx.fillStyle = theme.bg;
  ctx.fillRect(0, 0, width, height);

  // 2. Layout
  const layout = layoutProfileGroups(input.groups, options);
  if (layout.cols.length === 0 || !Number.isFinite(layout.priceMin)) {
    return { layout, axis: null, plot: null, columns: 0, pricePx: input.pricePx, tickSize: 0.25, precision: 2 };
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
  const fonts = input.fonts;
  const look = priceLineLook(options);

  // 4.-5. The docked cumulative profiles and the live price line
  paintCumulativeProfile(ctx, frame, input.cumulative);
  paintCumulativeProfile(ctx, frame, input.cumulative2);
  paintPriceLine(ctx, frame, look, input.currentPrice);

  // 6.-8. Overlays behind the columns, then the columns, clipped to the plot
  clipToPlot(ctx, plot);
  if (input.balanceOverlay !== undefined && input.balanceOverlay.length > 0)
    paintBalanceAreas(ctx, frame, theme, layout, input.balanceOverlay, input.balanceStyle);
  if (input.zones !== undefined && input.zones.length > 0) paintZones(ctx, frame, layout, input.zones);
  if (input.levelLines !== undefined && input.levelLines.length > 0)
    paintLevelLines(ctx, frame, layout, input.levelLines);
  const fills = new RectBatch();
  fills.setMergeHeight(1 / dpr);
  input.text.begin(ctx, fonts.mono);
  const footer: FooterCollector = { rows: null, cells: [] };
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
    liveTail: input.liveTail,
    footer,
  };
  const lo = frame.worldLeft - COLUMN_CULL_PX;
  const hi = frame.worldRight + COLUMN_CULL_PX;
  const visible = layout.cols.filter((col) => col.x + col.w >= lo && col.x <= hi);
  const marked = markedColumns(pass, layout.cols, lo, hi);
  if (input.layers !== undefined) input.layers.paintColumns(pass, visible, fonts.mono, layout.cols, marked);
  else paintColumns(pass, visible, marked);
  const columns = visible.length;
  ctx.restore();

  // 10. Screen space around the columns
  const rays = placeRays(frame, layout, [...(input.virginRays ?? []), ...(input.weakRays ?? [])]);
  paintRays(ctx, frame, rays);
  paintPriceAxis({ ctx, frame, width, height, theme, options, axis, tickSize, precision, fonts });
  paintPriceTag(ctx, frame, look, input.currentPrice, axis, precision, fonts);
  paintDateLabels({ ctx, frame, theme, layout, dateAxis: options.dateAxis, k: axis.k, fonts });
  paintSetColorBars(ctx, frame, layout);
  if (input.cvdView !== undefined) paintCvdStrip(ctx, frame, theme, layout, input.cvdView);
  paintFooter({
    ctx,
    frame,
    theme,
    footer,
    cvdHeight: input.cvdView !== undefined ? cvdStripHeight(input.cvdView) : undefined,
    sans: fonts.sans,
  });
  paintRollMarks(ctx, frame, theme, layout, input.rollMarks ?? [], fonts);
  if (input.showLegend !== false) paintLegend(ctx, frame, theme, layout, fonts);
  const live = input.currentPrice;
  const liveY = live !== undefined && Number.isFinite(live) ? frame.y(live) : undefined;
  paintRayLabels(ctx, frame, theme, rays, refLabelSize(options, camera.scale), liveY, fonts.sans);
  paintLevelDrawings(ctx, frame, input.levelDrawings ?? [], {
    axis,
    precision,
    fonts,
    theme,
    labelPx: drawLabelSize(options, camera.scale),
  });
  return { layout, axis, plot, columns, pricePx: input.pricePx, tickSize, precision };
}
