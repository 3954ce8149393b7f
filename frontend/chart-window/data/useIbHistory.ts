// The chart's IB minute history as a hook: one module for the chart's life, its
// flush every 2 s inside the program, the boot trigger of a pending backfill, and
// a running backfill asked to stop when the chart closes.

import { useEffect, useRef, useSyncExternalStore } from "react";
import { invoke, isDesktop } from "../../core/core";
import { openHistoryCache } from "../../store/historyCache";
import type { ToastFn } from "../../shell/ui/toast";
import { createIbHistory, ibCacheFlushMs, type IbFeedSide, type IbHistory, type IbHistoryDeps } from "./ibHistory";

export function windowIbHistoryDeps(): IbHistoryDeps {
  return {
    now: () => Date.now(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    isDesktop,
    invoke,
    openHistoryCache: () => openHistoryCache(),
  };
}

/** The chart's feed side of the moment, written by the chart once its feeds exist. */
export interface IbHistorySide {
  ib: IbFeedSide | null;
  /** "Rithmic" or "Databento" while the chart shows a tick feed. */
  tickFeed: string | null;
  tickFillRunning: boolean;
}

export interface UseIbHistoryArgs {
  readonly continuousRoots: readonly string[];
  readonly setContinuousRoots: (roots: string[]) => void;
  readonly toast: ToastFn;
  readonly deps?: IbHistoryDeps;
}

export interface IbHistoryHook {
  readonly history: IbHistory;
  readonly view: ReturnType<IbHistory["getView"]>;
  /** Where the chart writes its feed side each render. */
  readonly side: { current: IbHistorySide };
}

/**
 * The module, made before the chart's feeds (which share its cache bookkeeping);
 * the feed side it reads is written into `side` once they exist.
 */
export function useIbHistory(args: UseIbHistoryArgs): IbHistoryHook {
  const latest = useRef(args);
  latest.current = args;
  const side = useRef<IbHistorySide>({ ib: null, tickFeed: null, tickFillRunning: false });
  const made = useRef<IbHistory | null>(null);
  if (made.current === null) {
    made.current = createIbHistory(args.deps ?? windowIbHistoryDeps(), () => {
      const a = latest.current;
      return {
        continuousRoots: a.continuousRoots,
        setContinuousRoots: a.setContinuousRoots,
        toast: a.toast,
        ...side.current,
      };
    });
  }
  const history = made.current;
  const view = useSyncExternalStore(history.subscribe, history.getView, history.getView);

  useEffect(() => {
    if (!isDesktop()) return;
    // Timers, never a paint, run the writes.
    const timer = setInterval(() => void history.flushIbCache(), ibCacheFlushMs);
    return () => clearInterval(timer);
  }, [history]);
  useEffect(() => () => history.dispose(), [history]);

  return { history, view, side };
}
