import { useCallback, useEffect, useRef, useState } from "react";
import { ChartWindow } from "../chart-window/ChartWindow";
import { currentWindowLabel } from "../core/core";
import { startFeedServices } from "../feeds/feed-services";
import { GridWindow } from "../grid/GridWindow";
import { ConnectionsPanel } from "../shell/connections/ConnectionsPanel";
import { useOpenConnections } from "../shell/connect/open-connections";
import { openChartWindow } from "../shell/tabs/open-window";
import { TabStrip } from "./TabStrip";
import { useTabs } from "./useTabs";
import type { MenuTable } from "../shell/tabs/menu-bridge";
import { useMenuTable } from "../shell/tabs/use-menu";
import "./tabs.css";

function asksForGrid(): boolean {
  try {
    return new URLSearchParams(window.location.search).get("view") === "grid";
  } catch {
    return false;
  }
}

/** The window's chart and grid tabs, the tab strip and the Connections panel. */
export function TabsShell() {
  const [windowLabel] = useState(currentWindowLabel);
  const [gridQuery] = useState(asksForGrid);
  const tabs = useTabs(windowLabel, gridQuery);
  const { state, reportSymbol } = tabs;
  const [newChartSignal, setNewChartSignal] = useState(0);
  const [connectionsOpen, setConnectionsOpen] = useState(false);

  useEffect(() => startFeedServices(), []);
  useOpenConnections(() => setConnectionsOpen(true));

  const gridActive = state.tabs.find((t) => t.id === state.active)?.kind === "grid";
  // While a chart tab is active its chart answers the new-chart items with a symbol choice.
  const menu: MenuTable = {
    "new-grid-tab": () => tabs.newGridTab(),
    "new-grid-window": () => void openChartWindow(undefined, undefined, { grid: true }),
  };
  if (gridActive) {
    menu["new-chart-tab"] = () => tabs.newChartTab();
    menu["new-chart-window"] = () => void openChartWindow();
  }
  useMenuTable(menu);

  // One stable symbol callback per tab, so charts are not re-rendered for nothing.
  const symbolCallbacks = useRef(new Map<string, (symbol: string, feed: string | undefined) => void>());
  const onSymbolFor = useCallback(
    (id: string) => {
      let cb = symbolCallbacks.current.get(id);
      if (!cb) {
        cb = (symbol, feed) => reportSymbol(id, symbol, feed);
        symbolCallbacks.current.set(id, cb);
      }
      return cb;
    },
    [reportSymbol],
  );

  const onAdd = () => {
    if (gridActive) tabs.newChartTab();
    else setNewChartSignal((n) => n + 1);
  };

  return (
    <div className="vm-tabs-shell">
      {state.tabs.map((tab) => {
        const active = tab.id === state.active;
        return (
          <div
            key={tab.id}
            role="tabpanel"
            aria-label={tab.label}
            className="vm-tab-panel"
            hidden={!active}
            data-tab-id={tab.id}
            data-tab-kind={tab.kind ?? "chart"}
          >
            {tab.kind === "grid" ? (
              <GridWindow instanceLabel={tab.instanceLabel} active={active} />
            ) : (
              <ChartWindow
                instanceLabel={tab.instanceLabel}
                active={active}
                newChartSignal={newChartSignal}
                onNewChart={tabs.newChartTab}
                onSymbol={onSymbolFor(tab.id)}
              />
            )}
          </div>
        );
      })}
      <ConnectionsPanel open={connectionsOpen} onClose={() => setConnectionsOpen(false)} />
      {state.tabs.length >= 2 ? (
        <TabStrip
          tabs={state.tabs}
          active={state.active}
          onSelect={tabs.select}
          onClose={tabs.close}
          onRename={tabs.rename}
          onAdd={onAdd}
        />
      ) : null}
    </div>
  );
}
