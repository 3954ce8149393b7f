// The grid's 21 chart types, in menu order: each a definition (id, label, menu
// group, how it thins), the transform that builds its series and the renderer
// that paints it. A type's icon is drawn by grid/chartTypeIcons.ts, one per id.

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

/**
 * How a chart type is drawn once its slots outnumber the device pixels four to
 * one (see grid/cell/plot/thinSeries.ts): its items as one high-low run per pixel
 * column ("bars"), its closes as a thinned line ("closes"), its blocks' ranges
 * ("blocks"); null draws every item.
 */
export type ThinKind = "bars" | "closes" | "blocks" | null;

export interface ChartTypeDef<Id extends string = string> {
  readonly id: Id;
  readonly label: string;
  /** Menu group; the menu draws a separator before each new group. */
  readonly group: number;
  readonly thin: ThinKind;
  readonly transform: SeriesTransform;
  readonly paint: SeriesPainter;
  /** Painted over everything else of the series canvas (after the panes). */
  readonly paintNotice?: (ctx: PaintContext, frame: SeriesFrame, look: SeriesLook) => void;
  /**
   * Draws things placed on the plot rather than on the slots (rows from the plot's
   * left edge, a dashed line across it), which a pan does not move: the cell paints
   * it afresh on every frame instead of keeping it in a layer.
   */
  readonly onPlot?: true;
}

const def = <Id extends string>(
  id: Id,
  label: string,
  group: number,
  thin: ThinKind,
  transform: SeriesTransform,
  paint: SeriesPainter,
  paintNotice?: ChartTypeDef["paintNotice"],
): ChartTypeDef<Id> =>
  Object.freeze({ id, label, group, thin, transform, paint, ...(paintNotice ? { paintNotice } : {}) });

const onPlot = <Id extends string>(d: ChartTypeDef<Id>): ChartTypeDef<Id> => Object.freeze({ ...d, onPlot: true });

const t = seriesTransforms;
const candles: SeriesPainter = (ctx, s, f, look) => paintCandles(ctx, s, f, look);

export const chartTypes = Object.freeze([
  def("bars", "Bars", 1, "bars", t.bars, paintOhlcBars),
  def("candles", "Candles", 1, "bars", t.bars, candles),
  def("hollow", "Hollow candles", 1, "bars", t.bars, (ctx, s, f, look) =>
    paintCandles(ctx, s, f, look, { hollow: true }),
  ),
  def("volCandles", "Volume candles", 1, "bars", t.bars, (ctx, s, f, look) =>
    paintCandles(ctx, s, f, look, { byVolume: true }),
  ),
  def("line", "Line", 2, "closes", t.bars, paintLine),
  def("lineMarkers", "Line with markers", 2, "closes", t.bars, paintLineMarkers),
  def("stepLine", "Step line", 2, "closes", t.bars, paintStepLine),
  def("area", "Area", 3, "closes", t.bars, paintArea),
  def("hlcArea", "HLC area", 3, "closes", t.bars, paintHlcArea),
  onPlot(def("baseline", "Baseline", 3, "closes", t.baseline, paintBaseline)),
  def("columns", "Columns", 4, "bars", t.bars, paintColumns),
  def("highLow", "High-low", 4, "bars", t.bars, paintHighLow),
  def("footprint", "Volume footprint", 5, "bars", t.bars, candles, paintFootprintNotice),
  onPlot(def("tpo", "Time price opportunity", 5, null, t.tpo, paintTpo)),
  onPlot(def("volProfile", "Session volume profile", 5, null, t.volProfile, paintVolProfile)),
  def("heikin", "Heikin Ashi", 6, "bars", t.heikin, candles),
  def("renko", "Renko", 6, "blocks", t.renko, paintRenko),
  def("lineBreak", "Line break", 6, "blocks", t.lineBreak, paintLineBreak),
  def("kagi", "Kagi", 6, null, t.kagi, paintKagi),
  def("pointFigure", "Point & figure", 6, null, t.pointFigure, paintPointFigure),
  def("range", "Range", 6, "bars", t.range, candles),
] as const);

/** The ids of the chart types. */
export type ChartTypeId = (typeof chartTypes)[number]["id"];

export const defaultChartTypeId = "candles";

const byId = new Map<string, ChartTypeDef>(chartTypes.map((c) => [c.id, c]));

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
