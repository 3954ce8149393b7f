// The chart-type icons: one line drawing per type on a 16 × 16 grid, stroked in the
// current text colour (ChartTypeIcon sets width 1.1 and round ends). A few parts are
// filled on purpose (filled candle bodies, the area under a line).

import { circle, group, line, path, polyline, rect, type Shape } from "../shell/icons/shapes";
import type { ChartTypeId } from "./series/chartTypes";

const filled = { fill: "currentColor" };
const faint = { fill: "currentColor", fillOpacity: 0.22, stroke: "none" };

/** A candle: wick from `high` to `low` at x, body from `top` to `bottom`, `w` wide. */
const candle = (x: number, high: number, top: number, bottom: number, low: number, solid: boolean, w = 3): Shape[] => [
  line(x, high, x, top),
  rect(x - w / 2, top, w, bottom - top, solid ? filled : {}),
  line(x, bottom, x, low),
];

/** An X mark centred at (x, y). */
const cross = (x: number, y: number): Shape[] => [
  line(x - 1.6, y - 1.6, x + 1.6, y + 1.6),
  line(x + 1.6, y - 1.6, x - 1.6, y + 1.6),
];

const zigzag = "2,12 5.5,7 9,9.5 14,3.5";

/** One drawing per chart type (a type without one does not compile). */
export const chartTypeIcons: Readonly<Record<ChartTypeId, readonly Shape[]>> = {
  bars: [
    line(5, 3, 5, 12),
    line(3, 10, 5, 10),
    line(5, 5, 7, 5),
    line(11, 5, 11, 14),
    line(9, 7, 11, 7),
    line(11, 12, 13, 12),
  ],
  candles: [...candle(5, 2, 4.5, 10, 13, true), ...candle(11, 4, 6.5, 11.5, 14, true)],
  hollow: [...candle(5, 2, 4.5, 10, 13, false), ...candle(11, 4, 6.5, 11.5, 14, true)],
  volCandles: [...candle(4, 3, 5, 10, 13, true, 2), ...candle(10.5, 2, 4.5, 11, 14, true, 5)],
  line: [polyline(zigzag)],
  lineMarkers: [
    polyline(zigzag),
    circle(2, 12, 1, filled),
    circle(5.5, 7, 1, filled),
    circle(9, 9.5, 1, filled),
    circle(14, 3.5, 1, filled),
  ],
  stepLine: [polyline("2,12 5,12 5,7.5 9,7.5 9,10 12,10 12,4 14,4")],
  area: [path("M2 12L5.5 7L9 9.5L14 3.5V14H2Z", faint), polyline(zigzag), line(2, 14, 14, 14)],
  hlcArea: [
    path("M2 6L6 3L10 5L14 2V8L10 11L6 9L2 12Z", faint),
    polyline("2,6 6,3 10,5 14,2"),
    polyline("2,12 6,9 10,11 14,8"),
    polyline("2,9 6,6.5 10,8 14,5"),
  ],
  baseline: [
    group({ strokeDasharray: "1.5 1.6" }, [line(1.5, 8.5, 14.5, 8.5)]),
    path("M2 12L5 5L8 8.5Z", faint),
    polyline("2,12 5,5 8,8.5 11,12.5 14,6"),
  ],
  columns: [rect(2.5, 9, 2.6, 5), rect(6.7, 4.5, 2.6, 9.5), rect(10.9, 7, 2.6, 7), line(1.5, 14, 14.5, 14)],
  highLow: [line(3.5, 5, 3.5, 11), line(6.5, 2.5, 6.5, 9), line(9.5, 6, 9.5, 13.5), line(12.5, 3.5, 12.5, 10)],
  footprint: [rect(3, 2, 10, 12), line(8, 2, 8, 14), line(3, 6, 13, 6), line(3, 10, 13, 10), line(1.5, 8, 3, 8)],
  tpo: [
    rect(2, 2.5, 2, 2, filled),
    rect(2, 5.5, 2, 2, filled),
    rect(5, 5.5, 2, 2),
    rect(8, 5.5, 2, 2),
    rect(2, 8.5, 2, 2, filled),
    rect(5, 8.5, 2, 2),
    rect(8, 8.5, 2, 2),
    rect(11, 8.5, 2, 2),
    rect(2, 11.5, 2, 2, filled),
    rect(5, 11.5, 2, 2),
  ],
  volProfile: [
    line(2, 2, 2, 14),
    line(2, 3.5, 6, 3.5),
    line(2, 6.5, 10, 6.5),
    line(2, 9.5, 14, 9.5),
    line(2, 12.5, 7, 12.5),
  ],
  heikin: [
    rect(1.8, 9, 3, 4, filled),
    line(3.3, 7.5, 3.3, 9),
    rect(6.5, 6, 3, 4, filled),
    line(8, 4, 8, 6),
    rect(11.2, 2.5, 3, 4, filled),
    line(12.7, 1.5, 12.7, 2.5),
  ],
  renko: [rect(2, 10, 4, 4), rect(6, 6, 4, 4), rect(10, 2, 4, 4, filled)],
  lineBreak: [rect(2, 9, 3, 5), rect(5, 5, 3, 4), rect(8, 2, 3, 3), rect(11, 2, 3, 10, filled)],
  kagi: [polyline("2,13 2,8 6,8 6,11"), group({ strokeWidth: 2 }, [polyline("6,11 10,11 10,3 14,3")])],
  pointFigure: [...cross(4.5, 4), ...cross(4.5, 8), ...cross(4.5, 12), circle(11.5, 6, 1.7), circle(11.5, 10, 1.7)],
  range: [
    ...candle(3.5, 9, 10, 14, 14, true, 2.6),
    ...candle(8, 5.5, 6, 10, 10.5, false, 2.6),
    ...candle(12.5, 1.5, 2, 6, 6.5, true, 2.6),
  ],
};

/** Drawn for an id without its own icon. */
export const genericChartIcon: readonly Shape[] = [polyline("2,2 2,14 14,14"), polyline("4.5,11 7.5,7 10,9 13.5,4")];
