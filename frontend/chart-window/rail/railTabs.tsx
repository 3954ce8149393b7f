// The rail's tabs, in one list: a tab stands in the bar only once it has sections
// to show. The Data tab ("data", icon "scroll", help card `railData`, tour anchor
// "data") joins this list with its sections; the bar orders the tabs itself. Every tab is
// handed the one `RailContext` (the Chart and Style tabs the part of it that a live
// minute leaves alone, `steadyRailOf`): a tab that needs more of the chart adds it there.

import { memo, type ReactNode } from "react";
import type { ChartDataset } from "../../chart/chartDefaults";
import type { ChartDerived } from "../../chart/derive/pipeline";
import type { ToastFn } from "../../shell/ui/toast";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import type { ChartDisplayZone } from "../useDisplayZone";
import type { WorkspacesApi } from "../useWorkspaces";
import { sameData } from "../panel/sameData";
import { helpCards, type HelpCard } from "../../shell/ui/help-cards";
import { ChartTab } from "./ChartTab";
import { DataTab, type RailData } from "./DataTab";
import type { RailLevels } from "./ReferencesPanel";
import type { RailGroupId } from "./railRules";
import type { RailTools } from "./railTools";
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
  /** The Tools tab's drawings, alerts and window state; absent before the chart has them. */
  readonly tools?: RailTools;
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

/** What the Chart and Style tabs read of the chart's view: none of it moves with a live minute. */
export type RailView = Pick<ChartDerived, "keyBounds" | "compositeRanges" | "theme" | "focusIndex">;

/** A day the Replay section can start on: the session's index and its label. */
export interface RailReplayDay {
  readonly value: number;
  readonly label: string;
}

/**
 * The context of the tabs that show nothing a live minute changes (Chart, Style): the
 * view and the dataset narrowed to what they read, without the tools and the data.
 * Built afresh on each render, it is compared by value, so those tabs skip a live
 * minute's render.
 */
export interface SteadyRailContext extends Omit<RailContext, "view" | "dataset" | "tools" | "data" | "levels"> {
  readonly view: RailView | null;
  readonly dataset: Pick<ChartDataset, "instrument" | "source">;
  /** The sessions with bars, for the Replay section's day list. */
  readonly replayDays: readonly RailReplayDay[];
}

export function steadyRailOf(ctx: RailContext): SteadyRailContext {
  const { view, dataset, tools: _tools, data: _data, levels: _levels, ...rest } = ctx;
  return {
    ...rest,
    view:
      view === null
        ? null
        : {
            keyBounds: view.keyBounds,
            compositeRanges: view.compositeRanges,
            theme: view.theme,
            focusIndex: view.focusIndex,
          },
    dataset: { instrument: dataset.instrument, source: dataset.source },
    replayDays: dataset.sessions.flatMap((s, i) => (s.bars.length > 0 ? [{ value: i, label: s.label || s.key }] : [])),
  };
}

// Compared by value: the rail hands them a fresh narrowed context on every render.
const SteadyChartTab = memo(ChartTab, sameData);
const SteadyStyleTab = memo(StyleTab, sameData);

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
  {
    id: "chart",
    label: "Chart",
    icon: "map",
    card: helpCards.railChart,
    render: (ctx) => <SteadyChartTab {...steadyRailOf(ctx)} />,
  },
  {
    id: "style",
    label: "Style",
    icon: "lighthouse",
    card: helpCards.railStyle,
    render: (ctx) => <SteadyStyleTab {...steadyRailOf(ctx)} />,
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
