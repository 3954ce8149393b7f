import { describe, expect, it, vi } from "vitest";
import { chartMenuHandlers, chartMenuIds, viewMenuMarks, type ChartMenuDeps } from "./chartMenu";

function deps() {
  const d = {
    setView: vi.fn(),
    cameraCommand: vi.fn(),
    toggleRail: vi.fn(),
    toggleInsights: vi.fn(),
    openSettings: vi.fn(),
    openTerms: vi.fn(),
    chooseCsv: vi.fn(),
    exportPng: vi.fn(),
    exportWorkspace: vi.fn(),
    chooseWorkspace: vi.fn(),
    openLink: vi.fn(),
  } satisfies ChartMenuDeps;
  return d;
}

describe("the chart's menu items", () => {
  const reaches: [string, keyof ReturnType<typeof deps>, unknown[]][] = [
    ["settings", "openSettings", []],
    ["import-csv", "chooseCsv", []],
    ["export-png", "exportPng", []],
    ["export-workspace", "exportWorkspace", []],
    ["import-workspace", "chooseWorkspace", []],
    ["view-multi", "setView", ["multi"]],
    ["view-composite", "setView", ["composite"]],
    ["fit-recent", "cameraCommand", ["reset"]],
    ["fit-all", "cameraCommand", ["reset-all"]],
    ["toggle-rail", "toggleRail", []],
    ["toggle-insights", "toggleInsights", []],
    ["terms", "openTerms", []],
    ["help-support", "openLink", ["support"]],
    ["help-website", "openLink", ["website"]],
  ];

  it.each(reaches)("%s reaches its action and nothing else", (id, dep, args) => {
    const d = deps();
    const table: Record<string, () => void> = chartMenuHandlers(d);
    table[id]();
    expect(d[dep]).toHaveBeenCalledTimes(1);
    expect(d[dep]).toHaveBeenCalledWith(...args);
    const others = Object.entries(d).filter(([k]) => k !== dep);
    for (const [, fn] of others) expect(fn).not.toHaveBeenCalled();
  });

  it("has exactly the fourteen ids, none of those other owners answer", () => {
    expect(new Set(reaches.map(([id]) => id))).toEqual(new Set(chartMenuIds));
    const table = chartMenuHandlers(deps());
    for (const owned of ["new-chart-tab", "new-chart-window", "feedback", "shortcuts", "whatsnew", "about"])
      expect(owned in table).toBe(false);
  });
});

describe("the View menu's marks", () => {
  it("follow the view, the rail and the reads panel", () => {
    expect(viewMenuMarks({ view: "composite", railCollapsed: true, insightsOpen: false })).toEqual({
      view: "composite",
      railShown: false,
      insightsOpen: false,
    });
    expect(viewMenuMarks({ view: "multi", railCollapsed: false, insightsOpen: true })).toEqual({
      view: "multi",
      railShown: true,
      insightsOpen: true,
    });
  });
});
