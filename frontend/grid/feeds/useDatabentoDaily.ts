// Daily bars of a live day, week or month cell on a Databento lane: the load runs
// now and whenever presence turns Databento on; the cell re-renders on every
// change of its root.

import { useCallback, useEffect, useSyncExternalStore } from "react";
import type { Bar } from "../../analytics/types";
import { liveFeedId, type GridFeeds } from "./gridFeeds";
import { gridFeeds } from "./gridFeedsWindow";

export function useDatabentoDailyOf(
  feeds: GridFeeds,
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  const active = feedId === liveFeedId && kind !== "intraday" && enabled;
  useEffect(() => {
    if (!active) return;
    const run = () => void feeds.databentoDaily.databentoDailyHistory(symbol);
    run();
    return feeds.onFeedPresence((previous, next) => {
      if (!previous.databento && next.databento) run();
    });
  }, [feeds, active, symbol]);
  const subscribe = useCallback(
    (onChange: () => void) => feeds.databentoDaily.subscribeDatabentoDaily(symbol, onChange),
    [feeds, symbol],
  );
  const snapshot = useCallback(() => feeds.databentoDaily.databentoDailyBars(symbol), [feeds, symbol]);
  const bars = useSyncExternalStore(subscribe, snapshot, snapshot);
  return active ? bars : null;
}

export function useDatabentoDaily(
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  return useDatabentoDailyOf(gridFeeds, feedId, symbol, kind, enabled);
}
