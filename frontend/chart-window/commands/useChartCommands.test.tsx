// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ViewMenuMarks } from "../../core/core";
import { installFakeCore, type FakeCore } from "../../core/testing/fakeCore";
import { chartMenuIds, type ChartMenuDeps } from "./chartMenu";
import { useChartCommands } from "./useChartCommands";

let fake: FakeCore | null = null;
afterEach(() => {
  fake?.uninstall();
  fake = null;
  localStorage.clear();
});

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

function menuDeps(seen: string[]): ChartMenuDeps {
  const note = (name: string) => (arg?: unknown) => seen.push(arg === undefined ? name : `${name}:${String(arg)}`);
  return {
    setView: note("view"),
    cameraCommand: note("camera"),
    toggleRail: note("rail"),
    toggleInsights: note("insights"),
    openSettings: note("settings"),
    openTerms: note("terms"),
    chooseCsv: note("csv"),
    exportPng: note("png"),
    exportWorkspace: note("export-workspace"),
    chooseWorkspace: note("workspace"),
    openLink: note("link"),
  };
}

function Chart(props: { active: boolean; marks: ViewMenuMarks; seen: string[]; actions: Record<string, () => void> }) {
  useChartCommands({ active: props.active, actions: props.actions, marks: props.marks, menu: menuDeps(props.seen) });
  return <input aria-label="field" />;
}

const multi: ViewMenuMarks = { view: "multi", railShown: true, insightsOpen: false };
const syncs = () => fake!.callsOf("sync_view_menu").map((c) => c.args);

describe("the front chart's menu, marks and keys", () => {
  it("syncs the View menu once per change of a mark and on coming to the front, never per render", async () => {
    fake = installFakeCore(window);
    const seen: string[] = [];
    const actions = {};
    const view = render(<Chart active marks={multi} seen={seen} actions={actions} />);
    await settle();
    view.rerender(<Chart active marks={{ ...multi }} seen={seen} actions={actions} />);
    view.rerender(<Chart active marks={{ ...multi }} seen={seen} actions={actions} />);
    await settle();
    expect(syncs()).toEqual([multi]);

    view.rerender(<Chart active marks={{ ...multi, view: "composite" }} seen={seen} actions={actions} />);
    await settle();
    view.rerender(<Chart active={false} marks={{ ...multi, view: "composite" }} seen={seen} actions={actions} />);
    view.rerender(<Chart active={false} marks={{ ...multi, railShown: false }} seen={seen} actions={actions} />);
    await settle();
    expect(syncs()).toHaveLength(2);
    // Back in front: the marks of this chart, at once.
    view.rerender(<Chart active marks={{ ...multi, railShown: false }} seen={seen} actions={actions} />);
    await settle();
    expect(syncs()).toEqual([multi, { ...multi, view: "composite" }, { ...multi, railShown: false }]);
  });

  it("a failing sync is ignored", async () => {
    fake = installFakeCore(window);
    fake.fail("sync_view_menu", "The menu is not built yet.");
    render(<Chart active marks={multi} seen={[]} actions={{}} />);
    await settle();
    expect(syncs()).toHaveLength(1);
  });

  it("answers each of its menu ids only while in front", async () => {
    fake = installFakeCore(window);
    const seen: string[] = [];
    const view = render(<Chart active marks={multi} seen={seen} actions={{}} />);
    await settle();
    for (const id of chartMenuIds) fake.emit("vm-menu", id);
    fake.emit("vm-menu", "new-chart-tab");
    expect(seen).toEqual([
      "settings",
      "csv",
      "png",
      "export-workspace",
      "workspace",
      "view:multi",
      "view:composite",
      "camera:reset",
      "camera:reset-all",
      "rail",
      "insights",
      "terms",
      "link:support",
      "link:website",
    ]);
    view.rerender(<Chart active={false} marks={multi} seen={seen} actions={{}} />);
    await settle();
    expect(fake.emit("vm-menu", "settings")).toBe(false);
    expect(seen).toHaveLength(14);
  });

  it("takes keys only while in front, Ctrl+K even in a field, and stops the browser's handling", async () => {
    const ran: string[] = [];
    const actions = {
      togglePalette: () => ran.push("palette"),
      toggleView: () => ran.push("view"),
      prevMinute: () => ran.push("minute back"),
    };
    const view = render(<Chart active marks={multi} seen={[]} actions={actions} />);
    const press = (init: KeyboardEventInit, target: EventTarget = window) => {
      const e = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    const field = view.getByLabelText("field");
    expect(press({ key: "m" }, field)).toBe(false);
    expect(press({ key: "k", ctrlKey: true }, field)).toBe(true);
    expect(press({ key: "m" })).toBe(true);
    expect(press({ key: "ArrowLeft", shiftKey: true })).toBe(true);
    // An action the chart lacks leaves the key to the browser.
    expect(press({ key: "v" })).toBe(false);
    expect(ran).toEqual(["palette", "view", "minute back"]);

    localStorage.setItem("tp:keymap", JSON.stringify({ v: 1, data: { toggleView: "g" } }));
    expect(press({ key: "m" })).toBe(false);
    expect(press({ key: "g" })).toBe(true);

    view.rerender(<Chart active={false} marks={multi} seen={[]} actions={actions} />);
    expect(press({ key: "g" })).toBe(false);
    expect(ran).toEqual(["palette", "view", "minute back", "view"]);
  });
});

describe("outside the program", () => {
  it("keeps its keys and sends no sync", () => {
    const ran = vi.fn();
    render(<Chart active marks={multi} seen={[]} actions={{ toggleRail: ran }} />);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "[", bubbles: true }));
    expect(ran).toHaveBeenCalledTimes(1);
  });
});
