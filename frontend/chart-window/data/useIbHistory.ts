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

export interface UseIbHistoryArgs {
  readonly continuousRoots: readonly string[];
  readonly setContinuousRoots: (roots: string[]) => void;
  readonly toast: ToastFn;
  readonly ib: IbFeedSide | null;
  /** "Rithmic" or "Databento" while the chart shows a tick feed. */
  readonly tickFeed: string | null;
  readonly tickFillRunning: boolean;
  /** The IB feed's health, for the boot trigger. */
  readonly feedHealth?: string;
  readonly deps?: IbHistoryDeps;
}

export function useIbHistory(args: UseIbHistoryArgs): { history: IbHistory; view: ReturnType<IbHistory["getView"]> } {
  const latest = useRef(args);
  latest.current = args;
  const made = useRef<IbHistory | null>(null);
  if (made.current === null) {
    made.current = createIbHistory(args.deps ?? windowIbHistoryDeps(), () => {
      const a = latest.current;
      return {
        continuousRoots: a.continuousRoots,
        setContinuousRoots: a.setContinuousRoots,
        toast: a.toast,
        ib: a.ib,
        tickFeed: a.tickFeed,
        tickFillRunning: a.tickFillRunning,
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

  const { feedHealth, tickFeed } = args;
  const health = view.cacheHealth;
  useEffect(() => {
    history.bootTrigger();
  }, [history, feedHealth, health, tickFeed]);

  return { history, view };
}
