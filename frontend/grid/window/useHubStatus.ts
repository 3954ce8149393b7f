// A live cell's hub entry status, re-read on every notification of the entry.
// The dataset hook re-renders only when the bars change; an entry can change its
// state (loading, error, waiting) without a bar, so the status listens on its own.

import { useCallback, useSyncExternalStore } from "react";
import type { FeedHubStatus } from "../feeds/feedHub";
import { liveFeedId, type GridFeeds, type GridLane } from "../feeds/gridFeeds";

const never = () => () => undefined;
const none = () => null;

export function useHubStatus(
  feeds: GridFeeds,
  feedId: string,
  symbol: string,
  enabled: boolean,
  lane: GridLane,
): FeedHubStatus | null {
  const hub = feedId === liveFeedId && enabled ? feeds.feedHubFor(lane) : null;
  const subscribe = useCallback(
    (onChange: () => void) => (hub === null ? () => undefined : hub.subscribe(symbol, onChange)),
    [hub, symbol],
  );
  const snapshot = useCallback(() => (hub === null ? null : hub.status(symbol)), [hub, symbol]);
  return useSyncExternalStore(
    hub === null ? never : subscribe,
    hub === null ? none : snapshot,
    hub === null ? none : snapshot,
  );
}
