// The grid's 21 chart types, in menu order: each a definition (id, label, menu
// group), the transform that builds its series and the renderer that paints it.

import { seriesTransforms, type SeriesTransform } from "./transforms";

export interface ChartTypeDef {
  readonly id: string;
  readonly label: string;
  /** Menu group; the menu draws a separator before each new group. */
  readonly group: number;
  readonly transform: SeriesTransform;
}

const def = (id: string, label: string, group: number, transform: SeriesTransform): ChartTypeDef =>
  Object.freeze({ id, label, group, transform });

const t = seriesTransforms;

export const chartTypes: readonly ChartTypeDef[] = Object.freeze([
  def("bars", "Bars", 1, t.bars),
  def("candles", "Candles", 1, t.bars),
  def("hollow", "Hollow candles", 1, t.bars),
  def("volCandles", "Volume candles", 1, t.bars),
  def("line", "Line", 2, t.bars),
  def("lineMarkers", "Line with markers", 2, t.bars),
  def("stepLine", "Step line", 2, t.bars),
  def("area", "Area", 3, t.bars),
  def("hlcArea", "HLC area", 3, t.bars),
  def("baseline", "Baseline", 3, t.baseline),
  def("columns", "Columns", 4, t.bars),
  def("highLow", "High-low", 4, t.bars),
  def("footprint", "Volume footprint", 5, t.bars),
  def("tpo", "Time price opportunity", 5, t.tpo),
  def("volProfile", "Session volume profile", 5, t.volProfile),
  def("heikin", "Heikin Ashi", 6, t.heikin),
  def("renko", "Renko", 6, t.renko),
  def("lineBreak", "Line break", 6, t.lineBreak),
  def("kagi", "Kagi", 6, t.kagi),
  def("pointFigure", "Point & figure", 6, t.pointFigure),
  def("range", "Range", 6, t.range),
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
