// The feed services every window starts once: feed-order tracking, the streaming
// lists, the notices of the other windows, the 5 s status poll, the Databento key
// state and the launch decision.

import { handleRemoteStop, handleRemoteUp, refreshDatabentoKeySaved } from "./feed-actions";
import { feedStopKey, feedUpKey } from "./feeds-record";
import { decideLaunch } from "./launch";
import { onFeedPresence, onRawFeedStatus, startFeedStatusPoll, syncFeedStreaming, trackFeedOrder } from "./presence";

export interface FeedServiceDeps {
  onFeedPresence: typeof onFeedPresence;
  onRawFeedStatus: typeof onRawFeedStatus;
  trackFeedOrder: typeof trackFeedOrder;
  syncFeedStreaming: typeof syncFeedStreaming;
  /** Where storage events of the other windows arrive; null without a window. */
  target: Pick<Window, "addEventListener"> | null;
  handleRemoteStop: (text: string | null) => unknown;
  handleRemoteUp: (text: string | null) => unknown;
  startFeedStatusPoll: () => void;
  refreshDatabentoKeySaved: () => Promise<unknown>;
  decideLaunch: () => Promise<unknown>;
}

/** A starter that runs the services on its first call only. */
export function createFeedServices(deps: FeedServiceDeps): () => void {
  let started = false;
  return () => {
    if (started) return;
    started = true;
    deps.onFeedPresence(deps.trackFeedOrder);
    deps.onRawFeedStatus(deps.syncFeedStreaming);
    deps.target?.addEventListener("storage", (e: StorageEvent) => {
      if (e.newValue === null) return;
      if (e.key === feedStopKey) deps.handleRemoteStop(e.newValue);
      else if (e.key === feedUpKey) deps.handleRemoteUp(e.newValue);
    });
    deps.startFeedStatusPoll();
    void deps.refreshDatabentoKeySaved().catch(() => undefined);
    void deps.decideLaunch().catch(() => undefined);
  };
}

/** The first call in a window starts the services; later calls do nothing. */
export const startFeedServices = createFeedServices({
  onFeedPresence,
  onRawFeedStatus,
  trackFeedOrder,
  syncFeedStreaming,
  target: typeof window === "undefined" ? null : window,
  handleRemoteStop,
  handleRemoteUp,
  startFeedStatusPoll,
  refreshDatabentoKeySaved,
  decideLaunch: () => decideLaunch(),
});
