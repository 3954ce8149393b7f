// @vitest-environment jsdom
// The drawing layer inside the real canvas, with a context that draws nothing: what
// a gesture changes in the drawing lists, and that it never repaints the plot.
import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sampleDataset } from "../../chart/chartDefaults";
import { TpoView } from "../../chart/tpoView";
import { TpoChartCanvas } from "../canvas/TpoChartCanvas";
import { createMultiView, type MultiViewPrefs } from "../testing/multiView";
import { allOffPrefs } from "../prefs/chartPrefs";
import { useChartDrawings, useChartDrawingsStore, type ChartDrawings } from "./useChartDrawings";

const NOW = Date.UTC(2026, 5, 18, 19, 0);
const mv = createMultiView()(allOffPrefs as unknown as MultiViewPrefs, sampleDataset(42, NOW));
const now = () => NOW;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ width: 900, height: 600, x: 0, y: 0, top: 0, left: 0, right: 900, bottom: 600 }) as DOMRect,
  );
  vi.spyOn(SVGElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ width: 900, height: 600, x: 0, y: 0, top: 0, left: 0, right: 900, bottom: 600 }) as DOMRect,
  );
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
  Object.defineProperty(document, "fonts", { configurable: true, value: { load: () => new Promise(() => {}) } });
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
    return new Proxy(
      {},
      { get: (_t, key) => (key === "measureText" ? () => ({ width: 5 }) : () => undefined), set: () => true },
    ) as never;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function Chart({ onDrawings }: { onDrawings: (d: ChartDrawings) => void }) {
  const drawings = useChartDrawings(useChartDrawingsStore({ root: "ES", token: "t", toast: () => undefined }));
  onDrawings(drawings);
  return (
    <TpoChartCanvas groups={mv.groups} options={mv.options} theme={mv.theme} now={now} {...drawings.canvasProps} />
  );
}

function mount() {
  let latest: ChartDrawings | null = null;
  const view = render(<Chart onDrawings={(d) => (latest = d)} />);
  return { ...view, drawings: () => latest! };
}

const pointer = (type: string, x: number, y: number, target: EventTarget = window) =>
  act(() => {
    target.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, button: 0, bubbles: true, pointerId: 1 }));
  });

describe("the drawing layer over the canvas", () => {
  it("draws a trend line with a press, moves and a release, repainting no plot", () => {
    const paint = vi.spyOn(TpoView.prototype, "paint");
    const { container, drawings } = mount();
    act(() => drawings().store.selectDrawTool("trendline"));
    const painted = paint.mock.calls.length;
    const target = container.querySelector("[data-testid=drawing-create-target]")!;
    pointer("pointerdown", 300, 200, target);
    for (let i = 1; i <= 10; i++) pointer("pointermove", 300 + i * 12, 200 + i * 5);
    pointer("pointerup", 420, 250);
    const [line] = drawings().state.chart;
    expect(line.tool).toBe("trendline");
    expect(line.points).toHaveLength(2);
    expect(drawings().state.tool).toBe("cursor");
    expect(drawings().state.selected).toBe(line.id);
    expect(paint.mock.calls.length).toBe(painted);
  });

  it("moves a drawing with one patch per move and one undo step, repainting no plot", () => {
    const { container, drawings } = mount();
    expect(container.querySelector("[data-testid=drawing-create-target]")).toBeNull();
    act(() => drawings().store.selectDrawTool("arrowUp"));
    pointer("pointerdown", 400, 300, container.querySelector("[data-testid=drawing-create-target]")!);
    const made = drawings().state.chart[0];
    expect(made).toMatchObject({ tool: "arrowUp", color: "#3ecf8e" });
    const paint = vi.spyOn(TpoView.prototype, "paint");
    // A second after the mark was made, the move starts a new undo step.
    const later = Date.now() + 1000;
    vi.spyOn(Date, "now").mockReturnValue(later);
    const hit = container.querySelector(`[data-drawing-id="${made.id}"] [data-hit]`)!;
    pointer("pointerdown", 400, 300, hit);
    for (let i = 1; i <= 30; i++) pointer("pointermove", 400 + i * 4, 300 - i * 2);
    pointer("pointerup", 520, 240);
    const moved = drawings().state.chart[0];
    expect(moved.points[0].xf).toBeGreaterThan(made.points[0].xf);
    expect(moved.points[0].price).toBeGreaterThan(made.points[0].price);
    expect(paint).not.toHaveBeenCalled();
    // The moves came less than 500 ms apart: one undo puts the mark back where it was made.
    act(() => drawings().store.undoDrawing());
    expect(drawings().state.chart[0].points).toEqual(made.points);
  });

  it("keeps a locked drawing in place and opens its menu on a right click", () => {
    const { container, drawings } = mount();
    act(() => drawings().store.selectDrawTool("arrowDown"));
    pointer("pointerdown", 400, 300, container.querySelector("[data-testid=drawing-create-target]")!);
    const made = drawings().state.chart[0];
    act(() => drawings().store.updateDrawing(made.id, { locked: true }));
    const hit = container.querySelector(`[data-drawing-id="${made.id}"] [data-hit]`)!;
    pointer("pointerdown", 400, 300, hit);
    pointer("pointermove", 480, 340);
    pointer("pointerup", 480, 340);
    expect(drawings().state.chart[0].points).toEqual(made.points);
    fireEvent.contextMenu(hit, { clientX: 410, clientY: 305 });
    expect(drawings().state.menu).toEqual({ id: made.id, x: 410, y: 305 });
  });
});
