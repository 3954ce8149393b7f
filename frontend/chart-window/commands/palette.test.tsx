// @vitest-environment jsdom
import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { nestSignalsOf, nestTabBadges, routeNestRequests, type NestTaken } from "../panel/readRules";
import { useChartDialogs } from "../useChartDialogs";
import { chartPaletteCommands, type ChartPaletteDeps } from "./chartPaletteCommands";
import { CommandPalette } from "./CommandPalette";
import { paletteKeyStep, paletteMatches, paletteRows } from "./palette";

function deps(over: Partial<ChartPaletteDeps> = {}): ChartPaletteDeps {
  const f = () => vi.fn();
  return {
    mod: "Ctrl+",
    ibLive: false,
    replay: true,
    action: f(),
    setView: f(),
    setTheme: f(),
    toggleWatchboard: f(),
    toggleSyncCrosshair: f(),
    openConnections: f(),
    connectIb: f(),
    disconnectIb: f(),
    newChartWindow: f(),
    addOvernight: f(),
    nest: f(),
    addLineAtPoc: f(),
    addVaZone: f(),
    chooseCsv: f(),
    loadSample: f(),
    exportPng: f(),
    openMorningBrief: f(),
    openSettings: f(),
    openFeedback: f(),
    openWhatsNew: f(),
    openAbout: f(),
    startTour: f(),
    startDebrief: f(),
    openShortcuts: f(),
    openReading: f(),
    ...over,
  };
}

const labels = (q: string, d = deps()) => paletteRows(chartPaletteCommands(d), q).map((e) => e.label);

describe("paletteMatches", () => {
  it.each([
    ["ib conn", "Connect IB feed"],
    ["CONN  ib", "Connect IB feed"],
    ["feeds", "Connections..."],
    ["globex", "Add overnight profile"],
    ["edit z", "Undo drawing"],
    ["app", "Open settings"],
  ])("%s finds %s", (query, label) => {
    expect(labels(query)).toContain(label);
  });

  it("needs every word; an empty query matches all", () => {
    const entry = { id: "x", label: "Toggle VWAP", group: "Display", hint: "V", run: () => undefined };
    expect(paletteMatches(entry, "vwap display")).toBe(true);
    expect(paletteMatches(entry, "vwap replay")).toBe(false);
    expect(paletteMatches(entry, "   ")).toBe(true);
    expect(labels("")).toHaveLength(chartPaletteCommands(deps()).length);
    expect(labels("zzz nothing")).toEqual([]);
  });
});

describe("the palette's keys", () => {
  it("stays at the first row on Up and at the last on Down", () => {
    expect(paletteKeyStep("ArrowUp", 0, 5)).toEqual({ kind: "move", index: 0 });
    expect(paletteKeyStep("ArrowDown", 4, 5)).toEqual({ kind: "move", index: 4 });
    expect(paletteKeyStep("ArrowDown", 1, 5)).toEqual({ kind: "move", index: 2 });
    expect(paletteKeyStep("ArrowDown", 0, 0)).toEqual({ kind: "move", index: 0 });
    expect(paletteKeyStep("Enter", 0, 5)).toEqual({ kind: "run" });
    expect(paletteKeyStep("Escape", 0, 5)).toEqual({ kind: "close" });
    expect(paletteKeyStep("a", 0, 5)).toBeNull();
  });
});

describe("the chart's entries", () => {
  it("are listed in their order with their hints", () => {
    const all = chartPaletteCommands(deps({ mod: "⌘" }));
    expect(all.map((e) => e.id)).toEqual([
      "view-multi",
      "view-composite",
      "fit-recent",
      "connections",
      "ib-connect",
      "theme-dark",
      "theme-calm",
      "theme-cb",
      "tg-watchboard",
      "tg-synccrosshair",
      "new-window",
      "tg-vwap",
      "add-overnight",
      "tg-replay",
      "journal-note",
      "tg-measure",
      "add-line",
      "add-zone",
      "import",
      "sample",
      "export",
      "morning-brief",
      "settings",
      "feedback",
      "whatsnew",
      "about",
      "replay-tour",
      "compass",
      "plan-new",
      "debrief",
      "shortcuts",
      "undo",
      "redo",
      "reset",
      "glossary",
      "reading",
    ]);
    const hint = (id: string) => all.find((e) => e.id === id)?.hint;
    expect([hint("fit-recent"), hint("tg-vwap"), hint("undo"), hint("redo")]).toEqual(["0", "V", "⌘Z", "⌘⇧Z"]);
  });

  it("name the IB entry after the feed's state and run what they say", () => {
    const d = deps({ ibLive: true });
    const byId = (id: string) => chartPaletteCommands(d).find((e) => e.id === id)!;
    expect(byId("ib-connect").label).toBe("Disconnect IB feed");
    byId("ib-connect").run();
    expect(d.disconnectIb).toHaveBeenCalled();
    byId("reset").run();
    expect(d.openSettings).toHaveBeenCalledWith(true);
    byId("tg-measure").run();
    byId("fit-recent").run();
    expect(d.action).toHaveBeenNthCalledWith(1, "tool:measure");
    expect(d.action).toHaveBeenNthCalledWith(2, "resetZoom");
    byId("glossary").run();
    expect(d.nest).toHaveBeenCalledWith("learn");
    expect(chartPaletteCommands(deps()).find((e) => e.id === "ib-connect")!.label).toBe("Connect IB feed");
  });

  it.each([
    ["journal-note", "Add note", "journal"],
    ["compass", "Compass", "read"],
    ["plan-new", "New battle plan scenario", "plan"],
    ["glossary", "Glossary (Learn tab)", "learn"],
  ] as const)("%s (%s) asks the window's panel for its %s tab, once per run", (id, label, tab) => {
    const dialogs = renderHook(() => useChartDialogs());
    const entry = chartPaletteCommands(deps({ nest: (r) => dialogs.result.current.signalNest(r) })).find(
      (e) => e.id === id,
    )!;
    expect(entry.label).toBe(label);
    // What the panel is handed, and what it served so far.
    let taken: NestTaken = nestTabBadges;
    const route = () => routeNestRequests(nestSignalsOf(dialogs.result.current.nestSignals), taken);
    const serve = () => {
      const r = route();
      for (const [key, value] of r.reports) taken = { ...taken, [key]: value };
      if (r.planEdit > 0) taken = { ...taken, plan: r.planEdit };
    };
    expect(route().tab).toBeNull();
    act(() => entry.run());
    expect(route().tab).toBe(tab);
    serve();
    expect(route().tab).toBeNull();
    // Run again after the trader left the tab: it opens again.
    act(() => entry.run());
    expect(route().tab).toBe(tab);
  });

  it("leave out what the chart cannot do yet", () => {
    const d = deps({
      replay: false,
      addLineAtPoc: undefined,
      addVaZone: undefined,
      chooseCsv: undefined,
      exportPng: undefined,
      startDebrief: undefined,
    });
    const ids = chartPaletteCommands(d).map((e) => e.id);
    for (const gone of ["tg-replay", "add-line", "add-zone", "import", "export", "debrief"])
      expect(ids).not.toContain(gone);
    expect(ids).toHaveLength(30);
  });
});

describe("CommandPalette", () => {
  const commands = () => [
    { id: "a", label: "Alpha", group: "One", run: vi.fn() },
    { id: "b", label: "Beta", group: "Two", icon: "layers", hint: "B", run: vi.fn() },
    { id: "c", label: "Gamma", group: "Two", run: vi.fn() },
  ];
  const active = () => screen.getAllByRole("option").find((o) => o.getAttribute("aria-selected") === "true");

  it("opens empty with the first row active and the field focused; runs a row after closing", () => {
    const list = commands();
    const order: string[] = [];
    const onClose = vi.fn(() => order.push("close"));
    list[1].run.mockImplementation(() => order.push("run"));
    render(<CommandPalette open onClose={onClose} commands={list} />);
    const input = screen.getByRole("combobox", { name: "Search commands" });
    expect(document.activeElement).toBe(input);
    expect((input as HTMLInputElement).value).toBe("");
    expect(active()?.textContent).toContain("Alpha");
    fireEvent.keyDown(input, { key: "ArrowUp" });
    expect(active()?.textContent).toContain("Alpha");
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(active()?.textContent).toContain("Gamma");
    // A new query puts the first row back in front.
    fireEvent.change(input, { target: { value: "two" } });
    expect(screen.getAllByRole("option").map((o) => o.dataset.command)).toEqual(["b", "c"]);
    expect(active()?.dataset.command).toBe("b");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(order).toEqual(["close", "run"]);
  });

  it("shows no rows for an unmatched query, where Enter does nothing", () => {
    const list = commands();
    const onClose = vi.fn();
    render(<CommandPalette open onClose={onClose} commands={list} />);
    const input = screen.getByRole("combobox");
    fireEvent.change(input, { target: { value: "nothing here" } });
    expect(screen.getByText("No matching commands")).toBeTruthy();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();
    for (const c of list) expect(c.run).not.toHaveBeenCalled();
  });

  it("closes on Escape and on a press outside its panel, not on one inside", () => {
    const onClose = vi.fn();
    const view = render(<CommandPalette open onClose={onClose} commands={commands()} />);
    fireEvent.pointerDown(screen.getByRole("dialog", { name: "Command palette" }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(screen.getByTestId("command-palette"));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByRole("combobox"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
    view.rerender(<CommandPalette open={false} onClose={onClose} commands={commands()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("makes a pointed row active and runs a clicked one", () => {
    const list = commands();
    render(<CommandPalette open onClose={() => undefined} commands={list} />);
    const gamma = screen.getAllByRole("option")[2];
    fireEvent.pointerMove(gamma);
    expect(active()).toBe(gamma);
    act(() => gamma.click());
    expect(list[2].run).toHaveBeenCalledTimes(1);
  });
});
