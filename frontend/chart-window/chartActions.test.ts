import { describe, expect, it, vi } from "vitest";
import { hotkeyActions } from "../chart/hotkeys";
import { chartActions, type ChartActionDeps } from "./chartActions";

function deps(over: Partial<ChartActionDeps> = {}) {
  const prefs = { view: "multi" as const, showVwap: true, railCollapsed: false, insightsOpen: true };
  const d = {
    setPrefs: vi.fn(),
    selectDrawTool: vi.fn(),
    undo: vi.fn(),
    redo: vi.fn(),
    cameraCommand: vi.fn(),
  };
  return { d, table: chartActions({ prefs: () => prefs, hasCamera: () => true, ...d, ...over }) };
}

describe("chartActions", () => {
  it("has an entry for every hotkey action, the minute steps and undo / redo", () => {
    const { table } = deps();
    for (const a of hotkeyActions) expect(table[a.id], a.id).toBeTypeOf("function");
    for (const id of ["togglePalette", "toggleCheatsheet", "prevMinute", "nextMinute", "undo", "redo"])
      expect(table[id], id).toBeTypeOf("function");
  });

  it("flips the panels and views through the chart's settings", () => {
    const { d, table } = deps();
    table.toggleRail();
    table.toggleInsights();
    table.toggleVwap();
    table.toggleView();
    expect(d.setPrefs.mock.calls).toEqual([
      [{ railCollapsed: true }],
      [{ insightsOpen: false }],
      [{ showVwap: false }],
      [{ view: "composite" }],
    ]);
  });

  it("picks tools, measure included, and undoes and redoes drawings", () => {
    const { d, table } = deps();
    table["tool:rect"]();
    table["tool:measure"]();
    table.undo();
    table.redo();
    expect(d.selectDrawTool.mock.calls).toEqual([["rect"], ["measure"]]);
    expect([d.undo.mock.calls.length, d.redo.mock.calls.length]).toEqual([1, 1]);
  });

  it("zooms the camera with day groups, else the plain layout's price range", () => {
    const zoom = vi.fn();
    const reset = vi.fn();
    const withCamera = deps();
    withCamera.table.zoomIn();
    withCamera.table.zoomOut();
    withCamera.table.resetZoom();
    expect(withCamera.d.cameraCommand.mock.calls).toEqual([["in"], ["out"], ["reset"]]);
    const plain = deps({ hasCamera: () => false, priceRange: { zoom, reset } });
    plain.table.zoomIn();
    plain.table.zoomOut();
    plain.table.resetZoom();
    expect(zoom.mock.calls).toEqual([[0.7], [1.4]]);
    expect(reset).toHaveBeenCalledTimes(1);
    expect(plain.d.cameraCommand).not.toHaveBeenCalled();
  });

  it("does nothing for what the chart has not got", () => {
    const { table } = deps();
    expect(() => {
      table.toggleReplay();
      table.replayPlay();
      table.prev();
      table.togglePalette();
    }).not.toThrow();
  });
});
