import { describe, expect, it } from "vitest";
import { parseBootPayload } from "../../store/windowRecords";
import {
  addChartTab,
  addGridTab,
  closeTab,
  initialTabs,
  renameTab,
  reportSymbol,
  restoreTabs,
  selectTab,
  tabInstanceLabel,
  tabsRecord,
  type Tab,
  type TabsState,
} from "./tabs-model";

const now = 1_760_000_000_000;
const ids = (s: TabsState) => s.tabs.map((t) => t.id);

describe("restoreTabs", () => {
  it("keeps main, tab-3 and tab-7 of main, tab-3, tab-3 again, tab-x, tab-7 and sets next to 8", () => {
    const r = restoreTabs(
      {
        tabs: [
          { id: "main", label: "ES" },
          { id: "tab-3", label: "NQ" },
          { id: "tab-3", label: "again" },
          { id: "tab-x", label: "bad id" },
          { id: "tab-7", label: "Grid 7", kind: "grid" },
        ],
        active: "tab-7",
        next: 4,
      },
      now,
    )!;
    expect(ids(r.state)).toEqual(["main", "tab-3", "tab-7"]);
    expect(r.state.next).toBe(8);
    expect(r.state.active).toBe("tab-7");
    expect(r.state.tabs.map((t) => t.instanceLabel)).toEqual([undefined, "tab-3", "tab-7"]);
  });

  const cases: [string, unknown, string[] | null, string, number][] = [
    ["nothing stored", null, null, "", 0],
    ["tabs that are not a list", { tabs: { id: "main" } }, null, "", 0],
    ["no usable entry", { tabs: [{ id: "main", label: "" }, 5, null, ["x"]] }, null, "", 0],
    ["no main entry: Chart 1 goes first", { tabs: [{ id: "tab-2", label: "CL" }] }, ["main", "tab-2"], "main", 3],
    [
      "an active tab that was not restored",
      { tabs: [{ id: "main", label: "ES" }], active: "tab-9" },
      ["main"],
      "main",
      2,
    ],
    ["a stored next above the numbers", { tabs: [{ id: "main", label: "ES" }], next: 12.8 }, ["main"], "main", 12],
    [
      "a stored next that is not a number",
      { tabs: [{ id: "tab-4", label: "x" }], next: "9" },
      ["main", "tab-4"],
      "main",
      5,
    ],
    [
      "a label that is not text",
      {
        tabs: [
          { id: "main", label: 7 },
          { id: "tab-2", label: "ok" },
        ],
      },
      ["main", "tab-2"],
      "main",
      3,
    ],
  ];
  it.each(cases)("%s", (_name, stored, expectedIds, active, next) => {
    const r = restoreTabs(stored, now);
    if (expectedIds === null) return expect(r).toBeNull();
    expect(ids(r!.state)).toEqual(expectedIds);
    expect(r!.state.active).toBe(active);
    expect(r!.state.next).toBe(next);
  });

  it("gives a chart tab its trimmed upper-case root and a restoring boot record; a grid tab neither", () => {
    const r = restoreTabs(
      {
        tabs: [
          { id: "main", label: "Chart 1", root: "gc", source: "ib" },
          { id: "tab-5", label: "es", root: " es ", source: "rithmic", custom: true },
          { id: "tab-6", label: "Grid 6", kind: "grid", root: "NQ", source: "ib" },
          { id: "tab-8", label: "x", root: "CL", source: "iqfeed", custom: "yes" },
        ],
      },
      now,
    )!;
    expect(r.state.tabs).toEqual<Tab[]>([
      { id: "main", label: "Chart 1", root: "GC", source: "ib" },
      { id: "tab-5", label: "es", root: "ES", source: "rithmic", custom: true, instanceLabel: "tab-5" },
      { id: "tab-6", label: "Grid 6", kind: "grid", instanceLabel: "tab-6" },
      { id: "tab-8", label: "x", root: "CL", instanceLabel: "tab-8" },
    ]);
    // The first tab's chart restores its own symbol; only numbered tabs get records.
    expect(r.boots.map((b) => b.label)).toEqual(["tab-5", "tab-8"]);
    expect(parseBootPayload(r.boots[0].text, now)).toEqual({
      root: "ES",
      fillDays: null,
      at: now,
      source: "rithmic",
      restore: true,
    });
    expect(parseBootPayload(r.boots[1].text, now)).toEqual({ root: "CL", fillDays: null, at: now, restore: true });
  });
});

describe("initialTabs", () => {
  const stored = {
    tabs: [
      { id: "main", label: "ES" },
      { id: "tab-2", label: "NQ" },
    ],
    active: "tab-2",
    next: 3,
  };
  const cases: [string, string, boolean, unknown, Tab[]][] = [
    [
      "main restores",
      "main",
      false,
      stored,
      [
        { id: "main", label: "ES" },
        { id: "tab-2", label: "NQ", instanceLabel: "tab-2" },
      ],
    ],
    ["main ignores view=grid", "main", true, null, [{ id: "main", label: "Chart 1" }]],
    ["an extra window never restores", "chart-3", false, stored, [{ id: "main", label: "Chart 1" }]],
    ["an extra window with view=grid", "chart-3", true, null, [{ id: "main", label: "Grid 1", kind: "grid" }]],
  ];
  it.each(cases)("%s", (_name, windowLabel, gridQuery, s, tabs) => {
    expect(initialTabs({ windowLabel, gridQuery, stored: s, nowMs: now }).state.tabs).toEqual(tabs);
  });
});

describe("tab instance labels", () => {
  it("are the tab id in the main window and carry the window label in an extra one", () => {
    expect(tabInstanceLabel("main", "main")).toBeUndefined();
    expect(tabInstanceLabel("chart-2", "main")).toBeUndefined();
    expect(tabInstanceLabel("main", "tab-3")).toBe("tab-3");
    expect(tabInstanceLabel("chart-2", "tab-3")).toBe("chart-2:tab-3");
  });

  it("keep the keys of the main window's tab-2 and chart-2's tab-2 apart", () => {
    const start = initialTabs({ windowLabel: "main", gridQuery: false, stored: null, nowMs: now }).state;
    const inMain = addChartTab(start, "main", { root: "ES", fillDays: 5 }, now);
    const inExtra = addChartTab(start, "chart-2", { root: "ES", fillDays: 5 }, now);
    expect(inMain.state.tabs[1]).toMatchObject({ id: "tab-2", instanceLabel: "tab-2" });
    expect(inExtra.state.tabs[1]).toMatchObject({ id: "tab-2", instanceLabel: "chart-2:tab-2" });
    expect(inMain.boot!.label).toBe("tab-2");
    expect(inExtra.boot!.label).toBe("chart-2:tab-2");
    expect(closeTab(inExtra.state, "tab-2")!.removeKeys).toEqual(["tp:prefs:chart-2:tab-2"]);
    const grid = addGridTab(start, "chart-2");
    expect(closeTab(grid, "tab-2")!.removeKeys).toEqual(["tp:grid:chart-2:tab-2", "tp:grid-feed:chart-2:tab-2"]);
  });
});

describe("new tabs", () => {
  const start: TabsState = { tabs: [{ id: "main", label: "Chart 1" }], active: "main", next: 2 };

  it("takes the next number and becomes active; a boot request names the tab and leaves a record", () => {
    const plain = addChartTab(start, "main", undefined, now);
    expect(plain.state).toEqual({
      tabs: [start.tabs[0], { id: "tab-2", label: "Chart 2", instanceLabel: "tab-2" }],
      active: "tab-2",
      next: 3,
    });
    expect(plain.boot).toBeUndefined();
    const booted = addChartTab(plain.state, "main", { root: "NQ", fillDays: 10, source: "databento" }, now);
    expect(booted.state.tabs[2]).toEqual({ id: "tab-3", label: "NQ", instanceLabel: "tab-3" });
    expect(parseBootPayload(booted.boot!.text, now)).toEqual({
      root: "NQ",
      fillDays: 10,
      at: now,
      source: "databento",
    });
    const grid = addGridTab(booted.state, "main");
    expect(grid.tabs[3]).toEqual({ id: "tab-4", label: "Grid 4", kind: "grid", instanceLabel: "tab-4" });
    expect(grid.active).toBe("tab-4");
    expect(grid.next).toBe(5);
  });
});

describe("closeTab", () => {
  const four: TabsState = {
    tabs: [
      { id: "main", label: "ES" },
      { id: "tab-2", label: "NQ", instanceLabel: "tab-2" },
      { id: "tab-3", label: "CL", instanceLabel: "tab-3" },
      { id: "tab-4", label: "Grid 4", kind: "grid", instanceLabel: "tab-4" },
    ],
    active: "tab-3",
    next: 5,
  };
  const cases: [string, string, string, string, string[], string[]][] = [
    ["the active third of four", "tab-3", "tab-3", "tab-2", ["main", "tab-2", "tab-4"], ["tp:prefs:tab-3"]],
    ["the active first tab", "main", "main", "tab-2", ["tab-2", "tab-3", "tab-4"], []],
    ["an inactive tab", "tab-3", "tab-2", "tab-3", ["main", "tab-3", "tab-4"], ["tp:prefs:tab-2"]],
    ["the grid tab", "main", "tab-4", "main", ["main", "tab-2", "tab-3"], ["tp:grid:tab-4", "tp:grid-feed:tab-4"]],
  ];
  it.each(cases)("%s", (_name, active, id, nextActive, left, removed) => {
    const r = closeTab({ ...four, active }, id)!;
    expect(r.state.active).toBe(nextActive);
    expect(ids(r.state)).toEqual(left);
    expect(r.removeKeys).toEqual(removed);
    expect(r.state.next).toBe(5);
  });

  it("refuses to close the only tab", () => {
    expect(closeTab({ tabs: [{ id: "main", label: "ES" }], active: "main", next: 2 }, "main")).toBeNull();
  });

  it("does not reuse a closed tab's number", () => {
    const r = closeTab(four, "tab-4")!;
    expect(addGridTab(r.state, "main").tabs.at(-1)!.id).toBe("tab-5");
  });
});

describe("rename and symbol report", () => {
  const state: TabsState = {
    tabs: [
      { id: "main", label: "ES", root: "ES", source: "ib" },
      { id: "tab-2", label: "Chart 2", instanceLabel: "tab-2" },
    ],
    active: "main",
    next: 3,
  };

  it("keeps the label for a blank draft and marks a real one as the user's", () => {
    expect(renameTab(state, "main", "   ")).toBe(state);
    expect(renameTab(state, "main", "  Morning  ").tabs[0]).toEqual({
      id: "main",
      label: "Morning",
      custom: true,
      root: "ES",
      source: "ib",
    });
  });

  const cases: [string, Partial<Tab>, string, string | undefined, Partial<Tab>][] = [
    ["a new symbol", {}, "NQ", "rithmic", { label: "NQ", root: "NQ", source: "rithmic" }],
    ["no symbol keeps the root", {}, "Chart", "ib", { label: "Chart", root: "ES", source: "ib" }],
    [
      "a named tab keeps its label",
      { label: "Mine", custom: true },
      "NQ",
      "ib",
      { label: "Mine", root: "NQ", source: "ib" },
    ],
    ["an unknown feed is not kept", {}, "ES", "csv", { label: "ES", root: "ES" }],
  ];
  it.each(cases)("%s", (_name, over, symbol, source, expected) => {
    const s: TabsState = { ...state, tabs: [{ ...state.tabs[0], ...over }, state.tabs[1]] };
    const tab = reportSymbol(s, "main", symbol, source).tabs[0];
    expect(tab).toMatchObject(expected);
    expect(tab.source).toBe(expected.source);
  });

  it("leaves the state untouched when nothing changed", () => {
    expect(reportSymbol(state, "main", "ES", "ib")).toBe(state);
    expect(reportSymbol(state, "tab-9", "NQ", "ib")).toBe(state);
  });

  it("selects only tabs that exist", () => {
    expect(selectTab(state, "tab-2").active).toBe("tab-2");
    expect(selectTab(state, "tab-9")).toBe(state);
  });
});

describe("tabsRecord", () => {
  it("stores set fields only, without instance labels, and restores to the same tabs", () => {
    const state: TabsState = {
      tabs: [
        { id: "main", label: "ES", root: "ES", source: "ib" },
        { id: "tab-2", label: "Grid 2", kind: "grid", instanceLabel: "tab-2" },
        { id: "tab-3", label: "Mine", custom: true, root: "NQ", instanceLabel: "tab-3" },
      ],
      active: "tab-3",
      next: 4,
    };
    const record = tabsRecord(state);
    expect(record).toEqual({
      tabs: [
        { id: "main", label: "ES", root: "ES", source: "ib" },
        { id: "tab-2", label: "Grid 2", kind: "grid" },
        { id: "tab-3", label: "Mine", custom: true, root: "NQ" },
      ],
      active: "tab-3",
      next: 4,
    });
    expect(restoreTabs(JSON.parse(JSON.stringify(record)), now)!.state).toEqual(state);
  });
});
