// The profile engine: exchange time, sessions, profiles, composites, shapes,
// sample and CSV sources, and the analysis knobs. Pure functions, no I/O.

export * from "./units";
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
export * from "./weakRefs";
export * from "./carriedRefs";
