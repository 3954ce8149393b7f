// The watchboard's data as a hook: one module for the chart's life, brought in
// line with the chart after every render, its rows for the board.

import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { invoke, isDesktop } from "../../core/core";
import { callDatabento } from "../../feeds/databento";
import { readDatabentoKey } from "../../feeds/databento-key";
import type { TickFeed, TradeBatch } from "../../feeds/live-intake";
import { openHistoryCache } from "../../store/historyCache";
import type { WatchRowData } from "../watchboard";
import { createWatchFeed, watchRowsOf, type WatchFeed, type WatchFeedDeps, type WatchFeedProps } from "./watchFeed";

export function windowWatchFeedDeps(): WatchFeedDeps {
  return {
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    random: Math.random,
    isDesktop,
    invoke,
    callDatabento,
    databentoKey: async () => readDatabentoKey(await openHistoryCache()),
  };
}

export interface WatchFeedHook {
  readonly rows: Readonly<Record<string, WatchRowData>>;
  /** For the chart's batch intake: trades of other store keys. */
  readonly onForeignBatch: (batch: TradeBatch, feed: TickFeed) => void;
  readonly feed: WatchFeed;
}

/**
 * The module over the chart's values of the moment, read through `props` when it
 * syncs (after each render) and runs; `roots` and `feedLive` make the rows.
 */
export function useWatchFeed(
  props: () => WatchFeedProps,
  roots: readonly string[],
  feedLive: boolean,
  deps?: WatchFeedDeps,
): WatchFeedHook {
  const latest = useRef(props);
  latest.current = props;
  const made = useRef<WatchFeed | null>(null);
  if (made.current === null) made.current = createWatchFeed(deps ?? windowWatchFeedDeps(), () => latest.current());
  const feed = made.current;
  useEffect(() => () => feed.dispose(), [feed]);
  // Brought in line after every render; the module does nothing when nothing changed.
  useEffect(() => feed.sync());
  const view = useSyncExternalStore(feed.subscribe, feed.getView, feed.getView);
  const rootsKey = roots.join(",");
  const rows = useMemo(
    () => watchRowsOf(rootsKey === "" ? [] : rootsKey.split(","), view.profiles, feedLive),
    [rootsKey, view.profiles, feedLive],
  );
  return { rows, onForeignBatch: feed.onForeignBatch, feed };
}
