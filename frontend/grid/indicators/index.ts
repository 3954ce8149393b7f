// A grid cell's indicators: the instance record and its tables, reading stored
// lists back, the maths of every indicator (a pure `<name>Series` and a fold that
// resumes after a live tail change) and the session reference levels. Pure: no
// React, no DOM.

export * from "./alignedFold";
export * from "./cvd";
export * from "./indicatorList";
export * from "./indicatorTypes";
export * from "./movingAverages";
export * from "./oscillators";
export * from "./sessionLevels";
export * from "./volatility";
export * from "./vwap";
