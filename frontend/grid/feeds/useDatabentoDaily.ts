// Daily bars of a live day, week or month cell on a Databento lane: the load runs
// now and whenever presence turns Databento on; the cell re-renders on every
// change of its root.

import type { Bar } from "../../analytics/types";
import type { GridFeeds } from "./gridFeeds";
import { gridFeeds } from "./gridFeedsWindow";
import { useDailyBarsOf, type DailyBarsSource } from "./useDailyBars";

const databentoDailySource = (feeds: GridFeeds): DailyBarsSource => ({
  load: (symbol) => void feeds.databentoDaily.databentoDailyHistory(symbol),
  subscribe: (symbol, onChange) => feeds.databentoDaily.subscribeDatabentoDaily(symbol, onChange),
  bars: (symbol) => feeds.databentoDaily.databentoDailyBars(symbol),
  reloadOn: (run) =>
    feeds.onFeedPresence((previous, next) => {
      if (!previous.databento && next.databento) run();
    }),
});

export function useDatabentoDailyOf(
  feeds: GridFeeds,
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  return useDailyBarsOf(feeds, databentoDailySource, feedId, symbol, kind, enabled);
}

export function useDatabentoDaily(
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  return useDatabentoDailyOf(gridFeeds, feedId, symbol, kind, enabled);
}
