// The native menu's items that act on the chart in front, and the marks of its View
// menu. The menu itself knows nothing of charts: a click sends the item's id, and
// the front chart looks it up here with its state as it stands at the click. The
// items about the program (new charts, feedback, shortcuts, what's new, about,
// updates, grids) are answered by their own owners and are not in this table.

import type { ViewMenuMarks } from "../../core/core";
import type { SitePage } from "../../shell/updates/site-links";
import type { ChartViewPrefs } from "../prefs/viewPrefs";

export const chartMenuIds = Object.freeze([
  "settings",
  "import-csv",
  "export-png",
  "export-workspace",
  "import-workspace",
  "view-multi",
  "view-composite",
  "fit-recent",
  "fit-all",
  "toggle-rail",
  "toggle-insights",
  "terms",
  "help-support",
  "help-website",
] as const);

export type ChartMenuId = (typeof chartMenuIds)[number];

export interface ChartMenuDeps {
  readonly setView: (view: "multi" | "composite") => void;
  readonly cameraCommand: (dir: "reset" | "reset-all") => void;
  readonly toggleRail: () => void;
  readonly toggleInsights: () => void;
  readonly openSettings: () => void;
  readonly openTerms: () => void;
  /** Opens the CSV file chooser. */
  readonly chooseCsv: () => void;
  readonly exportPng: () => void;
  /** The workspaces store's export of the current state ("Current layout"). */
  readonly exportWorkspace: () => void;
  /** Opens the workspace file chooser. */
  readonly chooseWorkspace: () => void;
  readonly openLink: (page: SitePage) => void;
}

/** The front chart's handler of each of its menu ids. */
export function chartMenuHandlers(deps: ChartMenuDeps): Readonly<Record<ChartMenuId, () => void>> {
  return {
    settings: () => deps.openSettings(),
    "import-csv": () => deps.chooseCsv(),
    "export-png": () => deps.exportPng(),
    "export-workspace": () => deps.exportWorkspace(),
    "import-workspace": () => deps.chooseWorkspace(),
    "view-multi": () => deps.setView("multi"),
    "view-composite": () => deps.setView("composite"),
    "fit-recent": () => deps.cameraCommand("reset"),
    "fit-all": () => deps.cameraCommand("reset-all"),
    "toggle-rail": () => deps.toggleRail(),
    "toggle-insights": () => deps.toggleInsights(),
    terms: () => deps.openTerms(),
    "help-support": () => deps.openLink("support"),
    "help-website": () => deps.openLink("website"),
  };
}

/** The View menu's marks of a chart's settings. */
export function viewMenuMarks(prefs: Pick<ChartViewPrefs, "view" | "railCollapsed" | "insightsOpen">): ViewMenuMarks {
  return {
    view: prefs.view === "composite" ? "composite" : "multi",
    railShown: !prefs.railCollapsed,
    insightsOpen: prefs.insightsOpen,
  };
}
