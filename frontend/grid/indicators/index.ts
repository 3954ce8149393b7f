// A grid cell's indicators: the registry of indicator types (one entry per type
// under entries/: definition, parameters, the wiring of its calculation, line
// styles and painter), the instance record and its readers, reading stored lists
// back, the maths of every indicator (a pure `<name>Series` and a fold that resumes
// after a live tail change) and the session reference levels. Pure: no React, no DOM.

export * from "./alignedFold";
export * from "./cvd";
export * from "./indicatorEntry";
export * from "./indicatorList";
export * from "./indicatorRegistry";
export * from "./indicatorTypes";
export * from "./movingAverages";
export * from "./oscillators";
export * from "./sessionLevels";
export * from "./volatility";
export * from "./vwap";
