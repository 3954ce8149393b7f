// The window's one grid data road, over the real core, clock, timers, cache,
// presence and IB request layer.

import { invoke, isDesktop } from "../../core/core";
import { callDatabento } from "../../feeds/databento";
import { readDatabentoKey } from "../../feeds/databento-key";
import { openHistoryCache } from "../../store/historyCache";
import {
  fetchIbContinuousBars,
  fetchIbDailyBars,
  heldIbEndpoint,
  holdIbSubscription,
  markFeedActivity,
  releaseIbSubscription,
} from "../../feeds/ib-requests";
import { getFeedPresence, onFeedPresence, onRawFeedStatus } from "../../feeds/presence";
import { dataSourceById } from "../../feeds/sources";
import { windowLiveIntake } from "../../feeds/live-intake";
import { onIbJoin } from "../../store/stores";
import { createGridFeeds } from "./gridFeeds";

export const gridFeeds = createGridFeeds({
  now: () => Date.now(),
  random: () => Math.random(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
  invoke,
  // The window's one intake of the core's live events routes them to the hubs too.
  listen: windowLiveIntake.listen,
  isDesktop,
  openHistoryCache: () => openHistoryCache(),
  readDatabentoKey: (cache) => readDatabentoKey(cache),
  callDatabento,
  ib: {
    heldIbEndpoint,
    holdIbSubscription,
    releaseIbSubscription,
    markFeedActivity,
    fetchIbDailyBars,
    fetchIbContinuousBars,
  },
  dataSourceById,
  getFeedPresence,
  onFeedPresence,
  onRawFeedStatus,
  onIbJoin,
});
