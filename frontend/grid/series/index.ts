// A grid cell's series: timeframes and their bars, the 21 chart types with their
// series and renderers, and the builders that resume after a live tail change.
// Pure: no React, no DOM.

export * from "./boxSize";
export * from "./chartTypes";
export * from "./column";
export * from "./gridSeries";
export * from "./paintBars";
export * from "./paintContext";
export * from "./paintDerived";
export * from "./paintLines";
export * from "./seriesBuilder";
export * from "./tailFold";
export * from "./timeframes";
export * from "./timeframeSeries";
export { seriesTransforms, renkoBrickCap, figureReversalBoxes, lineBreakLines, tpoPeriodMs } from "./transforms";
export type { SeriesFold, SeriesTransform, SeriesTransformName } from "./transforms";
