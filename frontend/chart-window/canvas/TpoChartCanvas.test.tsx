// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMultiView, type MultiViewPrefs } from "../testing/multiView";
import { allOffPrefs } from "../prefs/chartPrefs";
import { sampleDataset } from "../../chart/chartDefaults";
import { TpoChartCanvas } from "./TpoChartCanvas";
import { TpoView } from "../../chart/tpoView";

const NOW = Date.UTC(2026, 5, 18, 19, 0);
const mv = createMultiView()(allOffPrefs as unknown as MultiViewPrefs, sampleDataset(42, NOW));

// The page's pieces the canvas needs, as this test controls them.
let box = { width: 800, height: 500 };
const observers: (() => void)[] = [];
let fontsLoaded: () => void = () => {};

beforeEach(() => {
  box = { width: 800, height: 500 };
  observers.length = 0;
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ ...box, x: 0, y: 0, top: 0, left: 0, right: box.width, bottom: box.height }) as DOMRect,
  );
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private readonly cb: () => void) {}
      observe() {
        observers.push(this.cb);
      }
      disconnect() {}
    },
  );
  const fontsReady = new Promise<void>((resolve) => (fontsLoaded = resolve));
  Object.defineProperty(document, "fonts", { configurable: true, value: { load: () => fontsReady } });
  // A context that draws nothing: what is painted is the painters' tests' business.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
    return new Proxy(
      {},
      {
        get: (_t, key) => (key === "measureText" ? () => ({ width: 5 }) : () => undefined),
        set: () => true,
      },
    ) as never;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const props = { groups: mv.groups, options: mv.options, theme: mv.theme, camKey: "test", now: () => NOW };

describe("TpoChartCanvas", () => {
  it("paints once at its size, with a backing store of that size times the pixel ratio", () => {
    const paint = vi.spyOn(TpoView.prototype, "paint");
    vi.stubGlobal("devicePixelRatio", 2);
    const { getByTestId } = render(<TpoChartCanvas {...props} />);
    expect(paint).toHaveBeenCalledTimes(1);
    expect(paint.mock.calls[0][2]).toEqual({ width: 800, height: 500, dpr: 2 });
    const canvas = getByTestId("tpo-canvas") as HTMLCanvasElement;
    expect([canvas.width, canvas.height]).toEqual([1600, 1000]);
    expect(HTMLCanvasElement.prototype.getContext).toHaveBeenCalledWith("2d", { alpha: false });
  });

  it("repaints when an input changes, not when the same inputs come again", () => {
    const paint = vi.spyOn(TpoView.prototype, "paint");
    const { rerender } = render(<TpoChartCanvas {...props} />);
    rerender(<TpoChartCanvas {...props} />);
    expect(paint).toHaveBeenCalledTimes(1);
    rerender(<TpoChartCanvas {...props} currentPrice={5301.25} />);
    expect(paint).toHaveBeenCalledTimes(2);
    expect(paint.mock.calls[1][1].currentPrice).toBe(5301.25);
  });

  it("repaints at the new size when resized, and paints nothing while hidden (size 0)", () => {
    const paint = vi.spyOn(TpoView.prototype, "paint");
    const { getByTestId } = render(<TpoChartCanvas {...props} />);
    box = { width: 640.7, height: 360.2 };
    act(() => observers.forEach((cb) => cb()));
    expect(paint).toHaveBeenCalledTimes(2);
    expect(paint.mock.calls[1][2]).toMatchObject({ width: 640, height: 360 });
    expect((getByTestId("tpo-canvas") as HTMLCanvasElement).width).toBe(640);
    box = { width: 0, height: 0 };
    act(() => observers.forEach((cb) => cb()));
    expect(paint).toHaveBeenCalledTimes(2);
  });

  it("repaints once when the chart font has loaded", async () => {
    const paint = vi.spyOn(TpoView.prototype, "paint");
    render(<TpoChartCanvas {...props} />);
    expect(paint).toHaveBeenCalledTimes(1);
    await act(async () => fontsLoaded());
    expect(paint).toHaveBeenCalledTimes(2);
  });
});
