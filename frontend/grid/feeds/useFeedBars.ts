// A grid cell's intraday dataset: from the hub of its grid's lane for a live cell
// (re-delivered on every notification), else the cell's one-time dataset.

import { useCallback, useEffect, useReducer, useSyncExternalStore } from "react";
import type { HubDataset } from "./feedHub";
import { liveFeedId, type GridFeeds, type GridLane } from "./gridFeeds";
import { gridFeeds } from "./gridFeedsWindow";
import type { GridDataset } from "./oneTimeFeeds";

export type FeedBars = HubDataset | GridDataset;

const never = () => () => undefined;

export function useFeedBarsOf(
  feeds: GridFeeds,
  feedId: string,
  symbol: string,
  enabled: boolean,
  lane: GridLane,
): FeedBars | null {
  const live = feedId === liveFeedId;
  const hub = live && enabled ? feeds.feedHubFor(lane) : null;
  const subscribe = useCallback(
    (onChange: () => void) => {
      if (hub === null) return () => undefined;
      feeds.listenGridLiveEvents();
      return hub.subscribe(symbol, onChange);
    },
    [feeds, hub, symbol],
  );
  const snapshot = useCallback(() => (hub === null ? null : hub.result(symbol)), [hub, symbol]);
  const hubData = useSyncExternalStore(hub === null ? never : subscribe, snapshot, snapshot);

  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (live) return;
    let gone = false;
    const off = feeds.oneTime.onGridCsvChange(bump);
    if (feeds.oneTime.oneTimeDataset(feedId, symbol) === null) {
      feeds.oneTime.loadOneTimeFeed(feedId, symbol).then(
        () => !gone && bump(),
        () => !gone && bump(),
      );
    }
    return () => {
      gone = true;
      off();
    };
  }, [feeds, live, feedId, symbol]);

  return live ? hubData : feeds.oneTime.oneTimeDataset(feedId, symbol);
}

/** The cell's intraday dataset in this window. */
export function useFeedBars(feedId: string, symbol: string, enabled: boolean, lane: GridLane): FeedBars | null {
  return useFeedBarsOf(gridFeeds, feedId, symbol, enabled, lane);
}
