// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sampleDataset } from "../chart/chartDefaults";
import { TpoView } from "../chart/tpoView";
import type { CrosshairChannel, OpenChannel } from "./crosshairSync";
import { createMultiView, type MultiViewPrefs } from "./testing/multiView";
import { allOffPrefs } from "./prefs/chartPrefs";
import { crosshairSymbolOf, SyncedTpoCanvas } from "./SyncedTpoCanvas";

const NOW = Date.UTC(2026, 5, 18, 19, 0);
const mv = createMultiView()(allOffPrefs as unknown as MultiViewPrefs, sampleDataset(42, NOW));

/** One in-memory channel that the test posts on as another chart would. */
function channel() {
  const listeners = new Set<(e: { data: unknown }) => void>();
  const open: OpenChannel = () =>
    ({
      postMessage: () => undefined,
      addEventListener: (_t: string, l: (e: { data: unknown }) => void) => listeners.add(l),
      removeEventListener: (_t: string, l: (e: { data: unknown }) => void) => listeners.delete(l),
      close: () => undefined,
    }) as CrosshairChannel;
  return { open, send: (data: unknown) => listeners.forEach((l) => l({ data })) };
}

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ width: 800, height: 500, x: 0, y: 0, top: 0, left: 0, right: 800, bottom: 500 }) as DOMRect,
  );
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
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

describe("the chart canvas in the shared crosshair", () => {
  it("draws another chart's crosshair without repainting the plot, 100 messages on", () => {
    const paint = vi.spyOn(TpoView.prototype, "paint");
    const ch = channel();
    const symbol = crosshairSymbolOf({ source: "sample", name: "Sample" });
    // A price the newest day traded, so that the line lies inside the plot.
    const levels = mv.groups.at(-1)!.cols[0].profile.levels;
    const price = levels[Math.floor(levels.length / 2)].price;
    const { getByTestId, queryByText } = render(
      <SyncedTpoCanvas
        groups={mv.groups}
        options={mv.options}
        theme={mv.theme}
        camKey="test"
        now={() => NOW}
        sync={{ enabled: true, ticker: symbol, latest: { high: 5400, low: 5300 }, decimals: 2, open: ch.open }}
      />,
    );
    expect(paint).toHaveBeenCalledTimes(1);
    act(() => {
      for (let i = 99; i >= 0; i--) {
        ch.send({ src: "iother0001", symbol, price: price + i * 0.25, frac: 0.5, at: Date.now() });
      }
    });
    expect(paint).toHaveBeenCalledTimes(1);
    expect(getByTestId("tpo-canvas")).toBeTruthy();
    expect(queryByText(`@ES# ${price.toFixed(2)}`)).not.toBeNull();
  });
});
