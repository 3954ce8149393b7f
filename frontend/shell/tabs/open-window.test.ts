import { describe, expect, it } from "vitest";
import type { WebviewWindowOptions } from "../../core/facilities";
import { parseBootPayload } from "../../store/windowRecords";
import { openChartWindow, type OpenWindowDeps } from "./open-window";

const now = 1_760_000_000_000;

// A shell with some windows open; every step is logged in order.
function shell(open: string[], createFails = false) {
  const log: string[] = [];
  const boots = new Map<string, string>();
  const created: WebviewWindowOptions[] = [];
  const deps: Partial<OpenWindowDeps> = {
    desktop: () => true,
    openLabels: async () => [...open],
    create: async (o) => {
      log.push(`create ${o.label} boot=${boots.has(o.label)}`);
      if (createFails) throw new Error("The window could not be made.");
      created.push(o);
    },
    now: () => now,
    writeBoot: (label, text) => {
      log.push(`boot ${label}`);
      boots.set(label, text);
    },
    clearBoot: (label) => {
      log.push(`clear ${label}`);
      boots.delete(label);
    },
    report: (message) => log.push(message),
    openBrowserTab: (address) => log.push(`tab ${address}`),
  };
  return { deps, log, boots, created };
}

describe("openChartWindow", () => {
  const cases: [string, string[], string | undefined, string | null, number][] = [
    ["the first free label", ["main"], undefined, "chart-2", 1],
    ["a gap between open windows", ["main", "chart-2", "chart-4"], undefined, "chart-3", 1],
    ["all four open", ["main", "chart-2", "chart-3", "chart-4", "chart-5"], undefined, null, 0],
    ["a label that is open already", ["main", "chart-4"], "chart-4", "chart-4", 0],
    ["a free label asked for", ["main"], "chart-5", "chart-5", 1],
    ["a label that is no extra window's", ["main"], "chart-6", null, 0],
    ["the main window's label", ["main"], "main", null, 0],
  ];
  it.each(cases)("%s", async (_name, open, label, expected, creates) => {
    const s = shell(open);
    expect(await openChartWindow(label, undefined, {}, s.deps)).toBe(expected);
    expect(s.created).toHaveLength(creates);
  });

  it("asks for the program's page at 1280 x 820, as a grid with the grid option", async () => {
    const s = shell(["main"]);
    await openChartWindow(undefined, undefined, { grid: true }, s.deps);
    await openChartWindow(undefined, undefined, {}, { ...s.deps, openLabels: async () => ["main", "chart-2"] });
    expect(s.created).toEqual([
      { label: "chart-2", url: "index.html?view=grid", title: "Vellamont", width: 1280, height: 820, resizable: true },
      { label: "chart-3", url: "index.html", title: "Vellamont", width: 1280, height: 820, resizable: true },
    ]);
  });

  it("leaves the boot record before the window is created", async () => {
    const s = shell(["main"]);
    await openChartWindow(undefined, { root: "es", fillDays: 20, source: "ib" }, {}, s.deps);
    expect(s.log).toEqual(["boot chart-2", "create chart-2 boot=true"]);
    expect(parseBootPayload(s.boots.get("chart-2")!, now)).toEqual({ root: "ES", fillDays: 20, at: now, source: "ib" });
  });

  it("removes the boot record of a window the shell failed to create, and says so on the console", async () => {
    const s = shell(["main"], true);
    expect(await openChartWindow(undefined, { root: "NQ", fillDays: null }, {}, s.deps)).toBe("chart-2");
    expect(s.log).toEqual(["boot chart-2", "create chart-2 boot=true", "Chart window error:", "clear chart-2"]);
    expect(s.boots.size).toBe(0);
  });

  it("opens a browser tab outside the program", async () => {
    const s = shell([]);
    expect(await openChartWindow(undefined, undefined, { grid: true }, { ...s.deps, desktop: () => false })).toBe(
      "tab",
    );
    expect(s.log).toEqual(["tab /?view=grid"]);
  });

  it("opens nothing when the shell cannot list its windows", async () => {
    const s = shell([]);
    const r = await openChartWindow(
      undefined,
      undefined,
      {},
      {
        ...s.deps,
        openLabels: async () => Promise.reject(new Error("no")),
      },
    );
    expect(r).toBeNull();
    expect(s.created).toHaveLength(0);
  });
});
