// The drawing interaction as the cell drives it: presses, moves and releases at
// screen positions over a scene of 20 one-minute bars with 5 future slots.

import { describe, expect, it, vi } from "vitest";
import type { Bar } from "../../analytics/types";
import { chartGeometry, scaleOf } from "../cell/plot/geometry";
import { asSlot } from "../cell/plot/units";
import { sceneMaths, type DrawingScene } from "./drawingScene";
import type { GridDrawing } from "./gridDrawing";
import { newGridDrawing } from "./gridDrawingTools";
import { DrawingInteraction, placedPictureSize, type DrawingInputs } from "./interaction";
import { claimSelection, joinSelectionBus } from "./selectionBus";

const T0 = Date.UTC(2024, 6, 1, 14, 30);
const MIN = 60_000;
const bars: Bar[] = Array.from({ length: 20 }, (_, i) => ({
  time: T0 + i * MIN,
  open: 100 + i,
  high: 104 + i,
  low: 98 + i,
  close: 101 + i,
  volume: 10,
}));

function sceneOf(over: Partial<DrawingScene> = {}): DrawingScene {
  return {
    geometry: chartGeometry(800, 400, false, []),
    view: { first: asSlot(0), count: 25 },
    range: scaleOf(90, 130, { log: false, marginTop: 0, marginBottom: 0, vScale: 1 }),
    bars,
    futureBars: 5,
    timeAligned: true,
    background: "#0a0e17",
    mutedText: "#8a97ab",
    grey: false,
    ...over,
  };
}

function setup(inputs: Partial<DrawingInputs> = {}, scene = sceneOf()) {
  let now = 1_000_000;
  const changes: (readonly GridDrawing[])[] = [];
  const toolDone = vi.fn();
  const it = new DrawingInteraction({
    now: () => now,
    onDrawingsChange: (l) => {
      changes.push(l);
      it.setInputs({ ...it.currentInputs, drawings: l });
    },
    onToolDone: toolDone,
  });
  it.setScene(scene);
  it.setInputs({
    tool: "cursor",
    magnet: "off",
    lockAll: false,
    hideAll: false,
    stayInMode: false,
    drawings: [],
    ...inputs,
  });
  const m = sceneMaths(scene);
  /** The screen x of slot i and the y of a price. */
  const x = (slot: number) => m.projection.x(T0 + slot * MIN);
  const y = (price: number) => m.projection.y(price);
  const tick = (ms: number) => (now += ms);
  const tool = (t: string, extra: Partial<DrawingInputs> = {}) =>
    it.setInputs({ ...it.currentInputs, tool: t, ...extra });
  return { it, changes, toolDone, x, y, tick, tool, m };
}

describe("placing drawings", () => {
  it("stores a two-point drag and drops a press without movement", () => {
    const s = setup({ tool: "trendline" });
    expect(s.it.press(s.x(2), s.y(110))).toBe("handled");
    s.it.release();
    expect(s.changes).toHaveLength(0);
    expect(s.toolDone).toHaveBeenCalledTimes(1);
    s.it.press(s.x(2), s.y(110));
    s.it.move(s.x(8), s.y(120));
    s.it.release();
    expect(s.changes).toHaveLength(1);
    const d = s.changes[0][0];
    expect(d.tool).toBe("trendline");
    expect(d.points).toEqual([
      { time: T0 + 2 * MIN, price: expect.closeTo(110, 6) },
      { time: T0 + 8 * MIN, price: expect.closeTo(120, 6) },
    ]);
    expect(s.it.getSnapshot().selectedId).toBe(d.id);
  });

  it("ends a polyline by a second click within 8 px and 350 ms, and drops one with a single fixed point", () => {
    const s = setup({ tool: "polyline", stayInMode: true });
    s.it.press(s.x(1), s.y(105));
    s.tick(500);
    s.it.press(s.x(4), s.y(115));
    s.tick(500);
    s.it.press(s.x(7), s.y(108));
    s.tick(120);
    s.it.press(s.x(7) + 3, s.y(108) + 2);
    expect(s.changes).toHaveLength(1);
    expect(s.changes[0][0].points.map((p) => p.time)).toEqual([T0 + MIN, T0 + 4 * MIN, T0 + 7 * MIN]);
    expect(s.toolDone).not.toHaveBeenCalled();
    // A double-click right after the first click stores nothing.
    s.it.press(s.x(10), s.y(110));
    s.tick(100);
    s.it.press(s.x(10), s.y(110));
    expect(s.changes).toHaveLength(1);
    expect(s.it.getSnapshot().placing).toBe(false);
    // A slow second click at the same place is a new point.
    s.it.press(s.x(12), s.y(110));
    s.tick(400);
    s.it.press(s.x(12), s.y(110));
    expect(s.it.getSnapshot().placing).toBe(true);
  });

  it("places three-point tools click by click, the next point following the pointer", () => {
    const s = setup({ tool: "pchannel" });
    s.it.press(s.x(1), s.y(105));
    s.it.release();
    s.it.move(s.x(6), s.y(112));
    expect(s.it.getSnapshot().draft!.points[1].time).toBe(T0 + 6 * MIN);
    s.it.press(s.x(6), s.y(112));
    s.it.release();
    expect(s.changes).toHaveLength(0);
    s.it.press(s.x(3), s.y(120));
    expect(s.changes).toHaveLength(1);
    expect(s.changes[0][0].points).toHaveLength(3);
    expect(s.toolDone).toHaveBeenCalledTimes(1);
  });

  it("drops a three-point placement on Escape and clears the selection", () => {
    const s = setup({ tool: "pitchfork" });
    s.it.press(s.x(1), s.y(105));
    s.it.press(s.x(3), s.y(110));
    expect(s.it.key("Escape")).toBe(true);
    expect(s.it.getSnapshot()).toMatchObject({ draft: null, placing: false, selectedId: null });
    expect(s.changes).toHaveLength(0);
  });

  it("draws freehand at 2 px steps and keeps strokes of two points or more", () => {
    const s = setup({ tool: "brush" });
    s.it.press(s.x(2), s.y(110));
    s.it.move(s.x(2) + 1, s.y(110) + 1);
    expect(s.it.getSnapshot().draft!.points).toHaveLength(1);
    s.it.move(s.x(5), s.y(115));
    s.it.move(s.x(8), s.y(112));
    s.it.release();
    expect(s.changes[0][0].points).toHaveLength(3);
    s.tool("highlighter");
    s.it.press(s.x(2), s.y(110));
    s.it.release();
    expect(s.changes).toHaveLength(1);
  });

  it("opens the text editor on a new text drawing and removes it when left empty", () => {
    const s = setup({ tool: "note" });
    s.it.press(s.x(4), s.y(110));
    expect(s.changes).toHaveLength(1);
    expect(s.it.getSnapshot().editor).toMatchObject({ cell: null, text: "" });
    expect(s.it.editorBox()).toMatchObject({ placeholder: "text…" });
    s.it.setEditorText("   ");
    s.it.commitEditor();
    expect(s.changes.at(-1)).toEqual([]);
    s.tool("text");
    s.it.press(s.x(4), s.y(110));
    s.it.cancelEditor();
    expect(s.changes.at(-1)).toEqual([]);
  });

  it("commits the editor on blur, except within 350 ms of opening", () => {
    const s = setup({ tool: "callout" });
    s.it.press(s.x(4), s.y(110));
    s.it.setEditorText("  VWAP test ");
    s.tick(200);
    expect(s.it.editorBlur()).toBe(true);
    expect(s.it.getSnapshot().editor).not.toBeNull();
    s.tick(200);
    expect(s.it.editorBlur()).toBe(false);
    expect(s.changes.at(-1)![0].text).toBe("VWAP test");
  });

  it("starts a table with its editor on the first cell and edits a cell on double-click", () => {
    const s = setup({ tool: "table" });
    s.it.press(s.x(2), s.y(125));
    expect(s.it.getSnapshot().editor).toMatchObject({ cell: 0 });
    s.it.setEditorText("Level");
    s.it.commitEditor();
    let t = s.changes.at(-1)![0];
    expect(t.table!.cells[0]).toBe("Level");
    s.tool("cursor");
    // Double-click the second row, second column.
    const cx = s.x(2) + 96 + 10;
    const cy = s.y(125) + 24 + 10;
    expect(s.it.doubleClick(cx, cy)).toBe(true);
    expect(s.it.getSnapshot().editor).toMatchObject({ id: t.id, cell: 4, text: "" });
    s.it.setEditorText("ES");
    s.it.commitEditor();
    t = s.changes.at(-1)![0];
    expect(t.table!.cells[4]).toBe("ES");
    // The add-row button of the selected table: below the table, left of its middle.
    s.it.select(t.id);
    const before = s.changes.length;
    expect(s.it.press(s.x(2) + 144 - 10, s.y(125) + 72 + 10)).toBe("handled");
    expect(s.changes).toHaveLength(before + 1);
    expect(s.changes.at(-1)![0].table!.rows).toBe(4);
  });

  it("places nothing outside the plot, nothing for the picture tools, and nothing without a time-aligned series", () => {
    const s = setup({ tool: "trendline" });
    expect(s.it.press(s.x(2), 2)).toBe("none");
    s.tool("image");
    expect(s.it.press(s.x(2), s.y(110))).toBe("none");
    const r = setup({ tool: "trendline" }, sceneOf({ timeAligned: false }));
    expect(r.it.press(r.x(2), r.y(110))).toBe("none");
    r.tool("cursor");
    expect(r.it.press(r.x(2), r.y(110))).toBe("pan");
    const h = setup({ tool: "cursor", hideAll: true });
    expect(h.it.press(h.x(2), h.y(110))).toBe("pan");
  });
});

describe("the magnet", () => {
  it("snaps within 10 px when weak, always when strong, and never in a future slot", () => {
    const s = setup({ tool: "hline", magnet: "weak", stayInMode: true });
    const high = bars[5].high;
    s.it.press(s.x(5), s.y(high) - 8);
    expect(s.changes.at(-1)!.at(-1)!.points[0].price).toBe(high);
    s.it.press(s.x(5), s.y(high) - 12);
    expect(s.changes.at(-1)!.at(-1)!.points[0].price).toBeCloseTo(high + 12 * (40 / (s.y(90) - s.y(130))), 6);
    s.tool("hline", { magnet: "strong" });
    s.it.press(s.x(5), s.y(high) - 60);
    expect(s.changes.at(-1)!.at(-1)!.points[0].price).toBe(high);
    s.it.press(s.x(22), s.y(110));
    const p = s.changes.at(-1)!.at(-1)!.points[0];
    expect(p.time).toBe(T0 + 22 * MIN);
    expect(p.price).toBeCloseTo(110, 6);
  });
});

describe("selecting and changing drawings", () => {
  const line = (a: number, b: number, extra: Partial<GridDrawing> = {}): GridDrawing => ({
    ...newGridDrawing("trendline", [
      { time: T0 + a * MIN, price: 110 },
      { time: T0 + b * MIN, price: 110 },
    ]),
    ...extra,
  });

  it("drags a body by whole slots, the points stopping at the last future slot", () => {
    const d = line(2, 6);
    const s = setup({ drawings: [d] });
    expect(s.it.press(s.x(4), s.y(110))).toBe("handled");
    s.it.move(s.x(7) + 5, s.y(112));
    s.it.release();
    let moved = s.changes.at(-1)![0];
    expect(moved.points.map((p) => p.time)).toEqual([T0 + 5 * MIN, T0 + 9 * MIN]);
    expect(moved.points[0].price).toBeCloseTo(112, 6);
    s.it.press(s.x(7), s.y(112));
    s.it.move(s.x(24), s.y(112));
    s.it.release();
    moved = s.changes.at(-1)![0];
    expect(moved.points.map((p) => p.time)).toEqual([T0 + 22 * MIN, T0 + 24 * MIN]);
  });

  it("moves a handle and stores nothing for a press without movement", () => {
    const d = line(2, 6);
    const s = setup({ drawings: [d] });
    s.it.select(d.id);
    expect(s.it.press(s.x(6) + 3, s.y(110) - 3)).toBe("handled");
    s.it.release();
    expect(s.changes).toHaveLength(0);
    s.it.press(s.x(6), s.y(110));
    s.it.move(s.x(10), s.y(118));
    s.it.release();
    expect(s.changes.at(-1)![0].points[1].time).toBe(T0 + 10 * MIN);
    expect(s.changes.at(-1)![0].points[0].time).toBe(T0 + 2 * MIN);
  });

  it("hits from the top down, skipping hidden and locked drawings, and pans on empty space", () => {
    const low = line(2, 8);
    const top = line(2, 8, { locked: true });
    const s = setup({ drawings: [low, top] });
    s.it.press(s.x(5), s.y(110));
    expect(s.it.getSnapshot().selectedId).toBe(low.id);
    s.it.release();
    expect(s.it.press(s.x(5), s.y(125))).toBe("pan");
    expect(s.it.getSnapshot().selectedId).toBeNull();
  });

  it("erases the topmost hit, never a locked one, and pans every press while everything is locked", () => {
    const a = line(2, 8);
    const b = line(2, 8);
    const s = setup({ tool: "eraser", drawings: [a, b, line(2, 8, { locked: true })] });
    s.it.press(s.x(5), s.y(110));
    expect(s.changes.at(-1)!.map((d) => d.id)).toEqual([a.id, expect.any(String)]);
    const l = setup({ tool: "eraser", lockAll: true, drawings: [a] });
    expect(l.it.press(l.x(5), l.y(110))).toBe("none");
    l.tool("cursor");
    expect(l.it.press(l.x(5), l.y(110))).toBe("pan");
    expect(l.changes).toHaveLength(0);
  });

  it("deletes the selection by key, but not a locked one nor under lock all", () => {
    const d = line(2, 8);
    const s = setup({ drawings: [d] });
    s.it.select(d.id);
    expect(s.it.key("Delete")).toBe(true);
    expect(s.changes.at(-1)).toEqual([]);
    const locked = line(2, 8, { locked: true });
    const k = setup({ drawings: [locked] });
    k.it.select(locked.id);
    expect(k.it.key("Delete")).toBe(false);
    expect(k.it.key("Backspace")).toBe(false);
    const all = setup({ drawings: [d], lockAll: true });
    all.it.select(d.id);
    expect(all.it.key("Delete")).toBe(false);
    expect(k.changes).toHaveLength(0);
    expect(all.changes).toHaveLength(0);
  });

  it("merges style changes into the selected drawing and shows the style bar only when it may change", () => {
    const d = line(2, 8);
    const s = setup({ drawings: [d] });
    s.it.select(d.id);
    expect(s.it.styleBarAnchor()).not.toBeNull();
    s.it.applyStyle({ width: 2.5 });
    expect(s.changes.at(-1)![0].style).toEqual({ ...d.style, width: 2.5 });
    s.it.applyStyle({ width: 2.5 });
    expect(s.changes).toHaveLength(1);
    s.it.setInputs({ ...s.it.currentInputs, lockAll: true });
    expect(s.it.styleBarAnchor()).toBeNull();
  });

  it("keeps one selection per grid: a press in one chart clears the other's", () => {
    const d = line(2, 8);
    const a = setup({ drawings: [d] });
    const b = setup({ drawings: [line(2, 8)] });
    const offA = joinSelectionBus(a.it, () => a.it.clearSelection());
    const offB = joinSelectionBus(b.it, () => b.it.clearSelection());
    a.it.select(d.id);
    claimSelection(b.it);
    expect(a.it.getSnapshot().selectedId).toBeNull();
    offA();
    offB();
  });
});

describe("pictures", () => {
  it("places a dropped picture within 200 × 200 px, never enlarged, centred on the drop", () => {
    expect(placedPictureSize(512, 128)).toEqual({ width: 200, height: 50 });
    expect(placedPictureSize(120, 80)).toEqual({ width: 120, height: 80 });
    const s = setup({ tool: "cursor" });
    expect(s.it.placePicture("data:image/png;base64,AAAA", 512, 128, s.x(10), s.y(110))).toBe(true);
    const d = s.changes.at(-1)![0];
    expect(d.tool).toBe("image");
    expect(d.src).toBe("data:image/png;base64,AAAA");
    // Corners sit on slot times: the box is 200 px wide to within one slot.
    const slotW = s.x(1) - s.x(0);
    expect(Math.abs(((d.points[1].time - d.points[0].time) / MIN) * slotW - 200)).toBeLessThanOrEqual(slotW);
    expect(s.y(d.points[1].price) - s.y(d.points[0].price)).toBeCloseTo(50, 6);
    s.tool("stickerbmp");
    s.it.placePicture("data:image/png;base64,AAAA", 512, 128, s.x(10), s.y(110));
    expect(s.changes.at(-1)!.at(-1)!.tool).toBe("stickerbmp");
  });

  it.each([
    ["an SVG document", "data:image/svg+xml;base64,PHN2Zz4="],
    ["a remote address", "https://example.invalid/a.png"],
    ["a script address", "javascript:alert(1)"],
    ["a data URL that is not base64", "data:image/png,AAAA"],
    ["an empty picture", "data:image/png;base64,"],
  ])("places nothing for %s", (_, src) => {
    for (const tool of ["cursor", "stickerbmp"]) {
      const s = setup({ tool });
      expect(s.it.placePicture(src, 64, 64, s.x(10), s.y(110))).toBe(false);
      expect(s.changes).toEqual([]);
    }
  });
});
