import { useCallback, useEffect, useRef, useState } from "react";
import { readStore, writeStore } from "../store/stores";
import { writeBootRecord } from "../store/windowRecords";
import {
  addChartTab,
  addGridTab,
  closeTab,
  initialTabs,
  renameTab,
  reportSymbol,
  selectTab,
  tabsKey,
  tabsRecord,
  type BootRequest,
  type TabsState,
} from "../shell/tabs/tabs-model";

function removeKey(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // storage refused: the orphaned key does no harm
  }
}

export interface TabsControls {
  state: TabsState;
  newChartTab: (boot?: BootRequest) => void;
  newGridTab: () => void;
  close: (id: string) => void;
  select: (id: string) => void;
  rename: (id: string, draft: string) => void;
  reportSymbol: (id: string, symbol: string, source: string | undefined) => void;
}

/** The tabs of this window; the main window restores and saves them. */
export function useTabs(windowLabel: string, gridQuery: boolean, now: () => number = Date.now): TabsControls {
  const keeps = windowLabel === "main";
  const [state, setState] = useState<TabsState>(() => {
    const start = initialTabs({ windowLabel, gridQuery, stored: keeps ? readStore(tabsKey) : null, nowMs: now() });
    for (const b of start.boots) writeBootRecord(b.label, b.text);
    return start.state;
  });
  // Operations read the latest state here, so two in one tick build on each other and
  // their side effects run once, outside React's updaters.
  const current = useRef(state);
  const apply = useCallback((next: TabsState) => {
    if (next === current.current) return;
    current.current = next;
    setState(next);
  }, []);

  useEffect(() => {
    if (keeps) writeStore(tabsKey, tabsRecord(state));
  }, [keeps, state]);

  const newChartTab = useCallback(
    (boot?: BootRequest) => {
      const r = addChartTab(current.current, windowLabel, boot, now());
      if (r.boot) writeBootRecord(r.boot.label, r.boot.text);
      apply(r.state);
    },
    [apply, now, windowLabel],
  );
  const newGridTab = useCallback(() => apply(addGridTab(current.current, windowLabel)), [apply, windowLabel]);
  const close = useCallback(
    (id: string) => {
      const r = closeTab(current.current, id);
      if (!r) return;
      for (const key of r.removeKeys) removeKey(key);
      apply(r.state);
    },
    [apply],
  );
  const select = useCallback((id: string) => apply(selectTab(current.current, id)), [apply]);
  const rename = useCallback((id: string, draft: string) => apply(renameTab(current.current, id, draft)), [apply]);
  const report = useCallback(
    (id: string, symbol: string, source: string | undefined) =>
      apply(reportSymbol(current.current, id, symbol, source)),
    [apply],
  );
  return { state, newChartTab, newGridTab, close, select, rename, reportSymbol: report };
}
