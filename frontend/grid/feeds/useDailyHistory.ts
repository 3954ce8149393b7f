// Daily bars of a live day, week or month cell from IB: the load runs now, on
// every "vm-ib-join" and whenever presence turns IB on; the cell re-renders on
// every change of its root.

import { useCallback, useEffect, useSyncExternalStore } from "react";
import type { Bar } from "../../analytics/types";
import { liveFeedId, type GridFeeds } from "./gridFeeds";
import { gridFeeds } from "./gridFeedsWindow";

export function useDailyHistoryOf(
  feeds: GridFeeds,
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  const active = feedId === liveFeedId && kind !== "intraday" && enabled;
  useEffect(() => {
    if (!active) return;
    const run = () => void feeds.ibDaily.dailyHistory(symbol);
    run();
    const offJoin = feeds.onIbJoin(run);
    const offPresence = feeds.onFeedPresence((previous, next) => {
      if (!previous.ib && next.ib) run();
    });
    return () => {
      offJoin();
      offPresence();
    };
  }, [feeds, active, symbol]);
  const subscribe = useCallback(
    (onChange: () => void) => feeds.ibDaily.subscribeDaily(symbol, onChange),
    [feeds, symbol],
  );
  const snapshot = useCallback(() => feeds.ibDaily.dailyBars(symbol), [feeds, symbol]);
  const bars = useSyncExternalStore(subscribe, snapshot, snapshot);
  return active ? bars : null;
}

export function useDailyHistory(feedId: string, symbol: string, kind: string, enabled: boolean): readonly Bar[] | null {
  return useDailyHistoryOf(gridFeeds, feedId, symbol, kind, enabled);
}
