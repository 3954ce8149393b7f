// The chart window's IB live hook: one IB live module per chart, fed the chart's
// latest callbacks and references on every render, with its view state read
// through an external store.

import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { isDesktop } from "../core/core";
import { windowLiveIntake } from "../feeds/live-intake";
import { readFeeds } from "../feeds/feeds-record";
import { openHistoryCache } from "../store/historyCache";
import {
  disconnectIb,
  heldIbEndpoint,
  holdIbSubscription,
  isFeedDown,
  markFeedActivity,
  releaseIbSubscription,
  setHeldIbEndpoint,
  startIbTicks,
} from "../feeds/ib-requests";
import { onRawFeedStatus, startFeedStatusPoll } from "../feeds/presence";
import { dataSourceById } from "../feeds/sources";
import { createIbLive, type IbLive, type IbLiveDeps, type IbLiveProps } from "./ib-live";

/** The module's dependencies in this window: the real core, clock, timers and cache. */
export function windowIbLiveDeps(): IbLiveDeps {
  return {
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    isDesktop,
    ib: {
      startIbTicks,
      holdIbSubscription,
      releaseIbSubscription,
      heldIbEndpoint,
      setHeldIbEndpoint,
      disconnectIb,
      markFeedActivity,
      isFeedDown,
    },
    ibSource: () => dataSourceById("ib"),
    listen: (event, handler) => windowLiveIntake.on(event, handler as (payload: unknown) => void),
    onRawFeedStatus,
    startFeedStatusPoll,
    openHistoryCache: () => openHistoryCache(),
    readFeeds,
    formatCount: (n) => n.toLocaleString(),
  };
}

export function useIbLive(props: IbLiveProps, deps?: IbLiveDeps) {
  const latest = useRef(props);
  latest.current = props;
  const made = useRef<IbLive | null>(null);
  if (made.current === null) made.current = createIbLive(deps ?? windowIbLiveDeps(), () => latest.current);
  const live = made.current;

  useEffect(() => {
    live.start();
    return () => live.dispose();
  }, [live]);

  const seenContract = useRef(props.ibContract);
  useEffect(() => {
    if (seenContract.current === props.ibContract) return;
    seenContract.current = props.ibContract;
    live.restartPoll();
  }, [live, props.ibContract]);

  const view = useSyncExternalStore(live.subscribe, live.getView, live.getView);
  return useMemo(
    () => ({
      ...view,
      feedHealthRef: live.feedHealthRef,
      dismissConnectHint: live.dismissConnectHint,
      ibBarsRef: live.ibBarsRef,
      ibFeedKeyRef: live.ibFeedKeyRef,
      tickTailRef: live.tickTailRef,
      ibSeam: live.ibSeam,
      ibRebuildRef: live.ibRebuildRef,
      ingestIbBarsRef: live.ingestIbBarsRef,
      connectIB: live.connectIB,
      connectIBRef: live.connectIBRef,
      disconnectIB: live.disconnectIB,
      loadSavedIB: live.loadSavedIB,
      ibResolvedRef: live.ibResolvedRef,
      ibArmedRef: live.ibArmedRef,
    }),
    [view, live],
  );
}
