// The profile engine: exchange time, sessions, profiles, composites, shapes,
// sample and CSV sources, the analysis knobs, the single-session reads (phase,
// open type and gaps, day type, tempo, liquidation), the carried references and
// the base rates, and the multi-session reads (analog days, magnets and
// confluence, balance areas, IB statistics and VWAP steps, anomalies, compass,
// status chips and the watchboard glance), the glossary and its term matcher,
// and the shared crosshair's label.
// Pure functions, no I/O.

export * from "./profileUnits";
export * from "./types";
export * from "./exchangeTime";
export * from "./holidays";
export * from "./sessions";
export * from "./profileConfig";
export * from "./rawProfile";
export * from "./profile";
export * from "./composite";
export * from "./sample";
export * from "./csv";
export * from "./knobs";
export * from "./sessionPhase";
export * from "./openType";
export * from "./dataGaps";
export * from "./dayType";
export * from "./tempo";
export * from "./liquidation";
export * from "./weakRefs";
export * from "./carriedRefs";
export * from "./baseRates";
export * from "./windowBars";
export * from "./analogDays";
export * from "./magnets";
export * from "./confluence";
export * from "./balanceAreas";
export * from "./ibStats";
export * from "./quantiles";
export * from "./vwapSteps";
export * from "./anomalies";
export * from "./compass";
export * from "./glossary";
export * from "./statusChips";
export * from "./glance";
export * from "./profileSetRules";
export * from "./sessionWindows";
export * from "./crosshair";
export * from "./gamePlans";
export * from "./journal";
export * from "./alerts";
export * from "./levelLines";
