// The rail's tabs, in one list: a tab stands in the bar only once it has sections
// to show. The Data tab ("data", icon "scroll", help card `railData`, tour anchor
// "data") joins this list with its sections; the bar orders the tabs itself. Every tab is
// handed the one `RailContext`: a tab that needs more of the chart adds it there.

import type { ReactNode } from "react";
import type { ChartDataset } from "../../chart/chartDefaults";
import type { ChartDerived } from "../../chart/derive/pipeline";
import type { ToastFn } from "../../shell/ui/toast";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { ChartDisplayZone } from "../useDisplayZone";
import type { WorkspacesApi } from "../useWorkspaces";
import { helpCards, type HelpCard } from "../../shell/ui/help-cards";
import { ChartTab } from "./ChartTab";
import { DataTab, type RailData } from "./DataTab";
import type { RailLevels } from "./ReferencesPanel";
import type { RailGroupId } from "./railRules";
import { StyleTab } from "./StyleTab";
import { ToolsTab } from "./ToolsTab";

/** The chart's replay, as the Replay section drives it. */
export interface RailReplay {
  /** The label of the day being replayed, or null while no replay runs. */
  readonly running: string | null;
  /** Starts a replay of the session at that index at an exchange minute of day. */
  readonly start: (sessionIndex: number, minute: number) => void;
  readonly stop: () => void;
}

export interface RailContext {
  readonly prefs: ChartViewPrefs;
  readonly setPrefs: (patch: Partial<ChartViewPrefs>) => void;
  /** Null while the chart builds nothing yet. */
  readonly view: ChartDerived | null;
  readonly dataset: ChartDataset;
  readonly zone: ChartDisplayZone;
  /** The chart's preference key ("tp:prefs" or "tp:prefs:<label>"). */
  readonly prefsKey: string;
  readonly workspaces: WorkspacesApi;
  readonly toast: ToastFn;
  /** Forgets the chart's explicit price range (a change of proportional zoom does). */
  readonly dropPriceRange: () => void;
  /** Opens the settings dialog; absent while the chart has none. */
  readonly openSettings?: () => void;
  /** Absent while the chart has no replay to start. */
  readonly replay?: RailReplay;
  /** The price decimals of the chart's instrument. */
  readonly precision: number;
  /** The chart's levels store and the References section's folds. */
  readonly levels: RailLevels;
  /** The Data tab's tools and history; absent while the chart has none. */
  readonly data?: RailData;
}

export interface RailTab {
  readonly id: RailGroupId;
  readonly label: string;
  readonly icon: string;
  readonly card: HelpCard;
  /** The "data-tour" anchor of its button, when the tour points at it. */
  readonly tour?: string;
  readonly render: (ctx: RailContext) => ReactNode;
}

export const railTabs: readonly RailTab[] = Object.freeze([
  { id: "chart", label: "Chart", icon: "map", card: helpCards.railChart, render: (ctx) => <ChartTab {...ctx} /> },
  {
    id: "style",
    label: "Style",
    icon: "lighthouse",
    card: helpCards.railStyle,
    render: (ctx) => <StyleTab {...ctx} />,
  },
  { id: "levels", label: "Tools", icon: "tools", card: helpCards.railTools, render: (ctx) => <ToolsTab {...ctx} /> },
  {
    id: "data",
    label: "Data",
    icon: "scroll",
    card: helpCards.railData,
    tour: "data",
    render: (ctx) => <DataTab {...ctx} />,
  },
]);

/** Whether the rail has the tab (the ribbon's "Connect your data" opens the Data tab once it does). */
export function railHasTab(id: RailGroupId): boolean {
  return railTabs.some((t) => t.id === id);
}
