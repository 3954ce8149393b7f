// The grid's 21 chart types, in menu order: each a definition (id, label, menu
// group), the transform that builds its series and the renderer that paints it.

import type { GridSeries } from "./gridSeries";
import { paintCandles, paintColumns, paintHighLow, paintOhlcBars } from "./paintBars";
import type { PaintContext, SeriesFrame, SeriesLook } from "./paintContext";
import {
  paintFootprintNotice,
  paintKagi,
  paintLineBreak,
  paintPointFigure,
  paintRenko,
  paintTpo,
  paintVolProfile,
} from "./paintDerived";
import { paintArea, paintBaseline, paintHlcArea, paintLine, paintLineMarkers, paintStepLine } from "./paintLines";
import { seriesTransforms, type SeriesTransform } from "./transforms";

/** Paints a series inside the (clipped) plot. */
export type SeriesPainter = (ctx: PaintContext, series: GridSeries, frame: SeriesFrame, look: SeriesLook) => void;

export interface ChartTypeDef {
  readonly id: string;
  readonly label: string;
  /** Menu group; the menu draws a separator before each new group. */
  readonly group: number;
  readonly transform: SeriesTransform;
  readonly paint: SeriesPainter;
  /** Painted over everything else of the series canvas (after the panes). */
  readonly paintNotice?: (ctx: PaintContext, frame: SeriesFrame, look: SeriesLook) => void;
}

const def = (
  id: string,
  label: string,
  group: number,
  transform: SeriesTransform,
  paint: SeriesPainter,
  paintNotice?: ChartTypeDef["paintNotice"],
): ChartTypeDef => Object.freeze({ id, label, group, transform, paint, ...(paintNotice ? { paintNotice } : {}) });

const t = seriesTransforms;
const candles: SeriesPainter = (ctx, s, f, look) => paintCandles(ctx, s, f, look);

export const chartTypes: readonly ChartTypeDef[] = Object.freeze([
  def("bars", "Bars", 1, t.bars, paintOhlcBars),
  def("candles", "Candles", 1, t.bars, candles),
  def("hollow", "Hollow candles", 1, t.bars, (ctx, s, f, look) => paintCandles(ctx, s, f, look, { hollow: true })),
  def("volCandles", "Volume candles", 1, t.bars, (ctx, s, f, look) =>
    paintCandles(ctx, s, f, look, { byVolume: true }),
  ),
  def("line", "Line", 2, t.bars, paintLine),
  def("lineMarkers", "Line with markers", 2, t.bars, paintLineMarkers),
  def("stepLine", "Step line", 2, t.bars, paintStepLine),
  def("area", "Area", 3, t.bars, paintArea),
  def("hlcArea", "HLC area", 3, t.bars, paintHlcArea),
  def("baseline", "Baseline", 3, t.baseline, paintBaseline),
  def("columns", "Columns", 4, t.bars, paintColumns),
  def("highLow", "High-low", 4, t.bars, paintHighLow),
  def("footprint", "Volume footprint", 5, t.bars, candles, paintFootprintNotice),
  def("tpo", "Time price opportunity", 5, t.tpo, paintTpo),
  def("volProfile", "Session volume profile", 5, t.volProfile, paintVolProfile),
  def("heikin", "Heikin Ashi", 6, t.heikin, candles),
  def("renko", "Renko", 6, t.renko, paintRenko),
  def("lineBreak", "Line break", 6, t.lineBreak, paintLineBreak),
  def("kagi", "Kagi", 6, t.kagi, paintKagi),
  def("pointFigure", "Point & figure", 6, t.pointFigure, paintPointFigure),
  def("range", "Range", 6, t.range, candles),
]);

export const defaultChartTypeId = "candles";

const byId = new Map(chartTypes.map((c) => [c.id, c]));

export function isChartTypeId(id: unknown): id is string {
  return typeof id === "string" && byId.has(id);
}

/** The definition of an id; an unrecognised id draws as candles. */
export function chartTypeOf(id: string): ChartTypeDef {
  return byId.get(id) ?? byId.get(defaultChartTypeId)!;
}

/** The label of a chart type, or the id itself when it is not one. */
export function chartTypeLabel(id: string): string {
  return byId.get(id)?.label ?? id;
}
