// The watchboard: further symbols next to the chart's own, each with a glance at its latest session.
export { Watchboard, type WatchboardProps } from "./Watchboard";
export { WatchRow, type WatchRowProps } from "./WatchRow";
export {
  activeLabel,
  catalogSuggestions,
  isWatchCode,
  normalizeWatchSymbols,
  watchChangeText,
  watchMax,
  watchStatusText,
  watchSuggestions,
  type WatchRowData,
  type WatchSuggestion,
} from "./watchList";
