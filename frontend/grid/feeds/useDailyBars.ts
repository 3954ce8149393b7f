// The shared core of the daily-bar hooks: while a live day, week or month cell is
// shown, its source loads now and again on each of the source's retriggers; the
// cell re-renders on every change of its root.

import { useCallback, useEffect, useSyncExternalStore } from "react";
import type { Bar } from "../../analytics/types";
import { liveFeedId, type GridFeeds } from "./gridFeeds";

export interface DailyBarsSource {
  load(symbol: string): void;
  subscribe(symbol: string, onChange: () => void): () => void;
  bars(symbol: string): readonly Bar[] | null;
  /** Calls `run` whenever a new load may bring more; answers the unsubscribe. */
  reloadOn(run: () => void): () => void;
}

export function useDailyBarsOf(
  feeds: GridFeeds,
  source: (feeds: GridFeeds) => DailyBarsSource,
  feedId: string,
  symbol: string,
  kind: string,
  enabled: boolean,
): readonly Bar[] | null {
  const active = feedId === liveFeedId && kind !== "intraday" && enabled;
  useEffect(() => {
    if (!active) return;
    const s = source(feeds);
    const run = () => s.load(symbol);
    run();
    return s.reloadOn(run);
  }, [feeds, source, active, symbol]);
  const subscribe = useCallback(
    (onChange: () => void) => source(feeds).subscribe(symbol, onChange),
    [feeds, source, symbol],
  );
  const snapshot = useCallback(() => source(feeds).bars(symbol), [feeds, source, symbol]);
  const bars = useSyncExternalStore(subscribe, snapshot, snapshot);
  return active ? bars : null;
}
