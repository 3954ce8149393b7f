// The grid's data road: feed hubs, stored bars and live events, live minute
// writers, minute and daily history, and the one-time datasets of sample and CSV
// cells. React appears only in the three hooks.

export * from "./feedHub";
export * from "./gridContracts";
export * from "./storedBars";
export * from "./streams";
export * from "./writers";
export * from "./minuteHistory";
export * from "./dailyHistory";
export * from "./databentoDaily";
export * from "./oneTimeFeeds";
export * from "./gridFeeds";
export * from "./jobs";
export * from "./days";
export { gridFeeds } from "./gridFeedsWindow";
export { useFeedBars, useFeedBarsOf, type FeedBars } from "./useFeedBars";
export { useDailyHistory, useDailyHistoryOf } from "./useDailyHistory";
export { useDatabentoDaily, useDatabentoDailyOf } from "./useDatabentoDaily";
