// The chart cell's view rules, slot and time conversions, the view across data
// changes, the geometry with its panes and dividers, and the price range.

import { describe, expect, it } from "vitest";
import { asEpochMs, type Bar } from "../../../analytics";
import { chartGeometry, dataRange, paneLayout, priceDecimals, priceToY, scaleOf, yToPrice } from "./geometry";
import { dragPaneDivider } from "./paneDrag";
import {
  clampGridView,
  defaultGridView,
  isAllView,
  medianBarSpacing,
  panGridView,
  slotAtTime,
  timeAtSlot,
  viewForTimeWindow,
  zoomGridView,
  type SlotView,
} from "./view";
import { ViewTracker, type ViewData } from "./viewTracker";
import { asSlot } from "./units";

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 15, 13, 30);

function bars(n: number, stepMin = 1, start = T0): Bar[] {
  return Array.from({ length: n }, (_, i) => ({
    time: start + i * stepMin * MIN,
    open: 100 + i,
    high: 101 + i,
    low: 99 + i,
    close: 100.5 + i,
    volume: 10,
  }));
}

const v = (first: number, count: number): SlotView => ({ first: asSlot(first), count });

describe("view rules", () => {
  it.each([
    ["3 bars show all 3 (at least min(5, n))", v(0, 1), 3, v(0, 3)],
    ["a non-finite view becomes all slots", v(NaN, 10), 40, v(0, 40)],
    ["count clamps to n, first to n - count", v(90, 500), 300, v(0, 300)],
    ["at least 5 slots", v(10, 2), 300, v(10, 5)],
    ["first stays inside", v(400, 100), 300, v(200, 100)],
  ])("%s", (_name, view, n, want) => {
    expect(clampGridView(view, n)).toEqual(want);
  });

  it("opens on the last 200 slots; with fewer, on all of them", () => {
    expect(defaultGridView(1000)).toEqual(v(800, 200));
    expect(defaultGridView(3)).toEqual(v(0, 3));
  });

  it("a wheel zoom at the right edge keeps the last slot; zooming out stops at all slots", () => {
    const home = defaultGridView(1000);
    const inView = zoomGridView(home, 1000, 1 / 1.15, 1);
    expect(inView.first + inView.count).toBeCloseTo(1000, 9);
    expect(inView.count).toBeCloseTo(200 / 1.15, 9);
    let out: SlotView = home;
    for (let k = 0; k < 30; k++) out = zoomGridView(out, 1000, 1.3225, 0.5);
    expect(out).toEqual(v(0, 1000));
    expect(isAllView(out, 1000)).toBe(true);
  });

  it("pans by slots, clamped", () => {
    expect(panGridView(v(100, 50), 300, -20)).toEqual(v(80, 50));
    expect(panGridView(v(100, 50), 300, 400)).toEqual(v(250, 50));
  });
});

describe("slots and times", () => {
  const b = bars(10, 5);

  it("takes the upper median of the positive gaps, 60 s without one", () => {
    const gaps = [0, 1, 3, 4, 8].map((m) => T0 + m * MIN); // gaps 1, 2, 1, 4 -> sorted 1 1 2 4 -> upper median 2
    expect(medianBarSpacing(gaps.map((time) => ({ ...b[0], time })))).toBe(2 * MIN);
    expect(medianBarSpacing([b[0]])).toBe(MIN);
    expect(medianBarSpacing([b[0], b[0]])).toBe(MIN);
  });

  it.each([
    ["an exact bar time", T0 + 10 * MIN, 2],
    ["nearest bar", T0 + 11 * MIN, 2],
    ["a tie goes to the earlier bar", T0 + 12.5 * MIN, 2],
    ["before the first bar", T0 - 60 * MIN, 0],
    ["after the last bar, fractional", T0 + 47.5 * MIN, 9.5],
  ])("slotAtTime: %s", (_name, time, slot) => {
    expect(slotAtTime(b, time)).toBeCloseTo(slot, 9);
  });

  it("timeAtSlot rounds, clamps to the future slots and steps on past the last bar", () => {
    expect(timeAtSlot(b, 2.4, 0)).toBe(T0 + 10 * MIN);
    expect(timeAtSlot(b, 11, 3)).toBe(T0 + 55 * MIN);
    expect(timeAtSlot(b, 99, 3)).toBe(T0 + 60 * MIN);
  });

  it("viewForTimeWindow: the slots of a window, or nothing when the bars cannot show it", () => {
    expect(viewForTimeWindow(b, T0 + 10 * MIN, T0 + 30 * MIN)).toEqual(v(2, 4));
    expect(viewForTimeWindow(b, T0 + 30 * MIN, T0 + 10 * MIN)).toBeNull();
    expect(viewForTimeWindow(b, T0 - 200 * MIN, T0 - 100 * MIN)).toBeNull();
    expect(viewForTimeWindow(b, T0 + 60 * MIN, T0 + 90 * MIN)).toBeNull();
    expect(viewForTimeWindow([], 0, 1)).toBeNull();
  });
});

describe("view across data changes", () => {
  const data = (list: Bar[], over: Partial<ViewData> = {}): ViewData => ({
    key: "ES|1m|candles",
    symbol: "ES",
    total: list.length,
    bars: list,
    timeAligned: true,
    futureBars: 0,
    ...over,
  });

  it("waits for more than one slot, then opens on a stored view clamped to the data", () => {
    const t = new ViewTracker({ first: 400, count: 100, vScale: 2 });
    t.update(data(bars(1)));
    expect(t.settled).toBe(false);
    t.update(data(bars(300)));
    expect(t.view).toEqual(v(200, 100));
    expect(t.vScale).toBe(2);
  });

  it("bars added in front keep the same bars in view; a home view stays home", () => {
    const t = new ViewTracker(null);
    const old = bars(1000, 1, T0);
    t.update(data(old));
    t.set(v(100, 80));
    const longer = [...bars(500, 1, T0 - 500 * MIN), ...old];
    expect(t.update(data(longer))).toBe(500);
    expect(t.view).toEqual(v(600, 80));

    const home = new ViewTracker(null);
    home.update(data(old));
    home.update(data(longer));
    expect(home.view).toEqual(defaultGridView(1500));
  });

  it("bars added at the end leave the view on its slots", () => {
    const t = new ViewTracker(null);
    t.update(data(bars(1000)));
    t.update(data(bars(1001)));
    expect(t.view).toEqual(v(800, 200));
  });

  it("5m to 15m keeps the time span with about a third of the slots; vScale stays", () => {
    const five = bars(600, 5);
    const fifteen = bars(200, 15);
    const t = new ViewTracker(null);
    t.update(data(five, { key: "ES|5m|candles" }));
    t.set(v(300, 90), 1.5);
    t.update(data(fifteen, { key: "ES|15m|candles" }));
    expect(t.view.first).toBeCloseTo(100, 0);
    expect(t.view.count).toBeCloseTo(30, 0);
    expect(t.vScale).toBe(1.5);
  });

  it("another symbol resets the view to home and vScale to 1", () => {
    const t = new ViewTracker(null);
    t.update(data(bars(600)));
    t.set(v(100, 50), 3);
    t.update(data(bars(600), { key: "NQ|1m|candles", symbol: "NQ" }));
    expect(t.view).toEqual(defaultGridView(600));
    expect(t.vScale).toBe(1);
  });

  it("a match request sets the window's view once; another timeframe only reports done", () => {
    const list = bars(600, 5);
    const t = new ViewTracker(null);
    t.update(data(list, { key: "ES|5m|candles" }));
    const req = {
      seq: 1,
      tf: "5m",
      kind: "candles",
      window: { home: false, t0: asEpochMs(list[100].time), t1: asEpochMs(list[150].time) },
    };
    expect(t.match(req, "5m", "candles")).toBe("done");
    expect(t.view).toEqual(v(100, 50));
    expect(t.match(req, "5m", "candles")).toBe("seen");
    expect(t.match({ ...req, seq: 2, tf: "15m" }, "5m", "candles")).toBe("done");
    expect(t.view).toEqual(v(100, 50));
  });

  it("reports nothing stored at home with vScale 1, a view otherwise, and only when it changed", () => {
    const t = new ViewTracker(null);
    t.update(data(bars(600)));
    expect(t.takeReport()).toBeUndefined(); // home, as stored (nothing)
    t.set(v(10, 50));
    expect(t.takeReport()).toEqual({ first: 10, count: 50, vScale: 1 });
    expect(t.takeReport()).toBeUndefined();
    t.set(defaultGridView(600), 1);
    expect(t.takeReport()).toBeNull();
  });
});

describe("geometry and panes", () => {
  it("four panes on a chart 200 px tall: area 162, each about 12.25 px", () => {
    const g = chartGeometry(
      400,
      200,
      false,
      ["a", "b", "c", "d"].map((id) => ({ id })),
    );
    expect(g.area).toBe(162);
    expect(g.panes.map((p) => p.height)).toEqual([12.25, 12.25, 12.25, 12.25].map((x) => expect.closeTo(x, 9)));
    expect(g.plotBottom).toBeCloseTo(178 - (49 + 32), 9);
    expect(g.panes[0].top).toBeCloseTo(g.plotBottom + 8, 9);
  });

  it.each([
    [178, 0],
    [179, 1],
  ])("an element %i px tall shows %i panes", (h, n) => {
    expect(chartGeometry(400, h, false, [{ id: "rsi" }]).panes).toHaveLength(n);
  });

  it("stored fractions, the 24 px floor and the 0.7 share", () => {
    expect(paneLayout(400, [{ id: "a", stored: 0.01 }])).toEqual([24]);
    expect(paneLayout(400, [{ id: "a", stored: 0.3 }, { id: "b" }])).toEqual([120, 80]);
    const big = paneLayout(400, [
      { id: "a", stored: 0.6 },
      { id: "b", stored: 0.6 },
    ]);
    expect(big[0] + big[1]).toBeCloseTo(400 * 0.7 - 16, 9);
  });

  it("the axis on the left moves the plot", () => {
    const g = chartGeometry(300, 200, true, []);
    expect([g.plotLeft, g.plotRight, g.axisBottom, g.plotBottom]).toEqual([56, 294, 178, 178]);
  });

  it("the divider above the only pane grows it to at most 0.7 - 8 / area", () => {
    const start = { ids: ["rsi"], fractions: [0.2], area: 400 };
    expect(dragPaneDivider(start, 0, -1000).rsi).toBeCloseTo(0.7 - 8 / 400, 9);
    expect(dragPaneDivider(start, 0, 1000).rsi).toBeCloseTo(24 / 400, 9);
  });

  it("a divider between two panes moves their border and keeps their sum", () => {
    const start = { ids: ["a", "b"], fractions: [0.2, 0.2], area: 400 };
    const moved = dragPaneDivider(start, 1, 40);
    expect(moved).toEqual({ a: expect.closeTo(0.3, 9), b: expect.closeTo(0.1, 9) });
    expect(dragPaneDivider(start, 1, 400)).toEqual({ a: expect.closeTo(0.34, 9), b: expect.closeTo(0.06, 9) });
  });
});

describe("price range", () => {
  it("margins in % of the visible range, then the stretch about the middle", () => {
    const r = scaleOf(100, 200, { log: false, marginTop: 4, marginBottom: 10, vScale: 1 });
    expect([r.pMin, r.pMax]).toEqual([90, 204]);
    const s = scaleOf(100, 200, { log: false, marginTop: 0, marginBottom: 0, vScale: 2 });
    expect([s.pMin, s.pMax]).toEqual([50, 250]);
    const l = scaleOf(100, 400, { log: true, marginTop: 0, marginBottom: 0, vScale: 2 });
    expect([l.pMin, l.pMax].map((x) => Math.round(x))).toEqual([50, 800]);
  });

  it("the data range is that of the visible items; 0..1 without bars", () => {
    const s = { count: 10, timeAligned: true, bars: bars(10), barVolumeMax: 10 };
    expect(dataRange(s, v(2, 3))).toEqual([101, 106]);
    expect(dataRange({ ...s, count: 0, bars: [] }, v(0, 1))).toEqual([0, 1]);
    const bricks = { ...s, bricks: [{ dir: 1 as const, lo: 5 as never, hi: 6 as never }] };
    expect(dataRange(bricks, v(0, 1))).toEqual([5, 6]);
  });

  it.each([
    ["auto, a range of 1 or more", 10, 11, 2],
    ["auto, 0.1", 1, 1.5, 3],
    ["auto, 0.001", 1, 1.0015, 5],
    ["auto, a flat range of a small price", 0.0004, 0.0004, 6],
  ])("decimals %s", (_name, lo, hi, want) => {
    expect(priceDecimals("auto", lo, hi)).toBe(want);
  });

  it("price and y convert both ways, linear and logarithmic", () => {
    for (const log of [false, true]) {
      const r = scaleOf(100, 1000, { log, marginTop: 0, marginBottom: 0, vScale: 1 });
      const y = priceToY(r, 16, 200);
      const p = yToPrice(r, 16, 200);
      expect(y(1000)).toBeCloseTo(16, 9);
      expect(y(100)).toBeCloseTo(216, 9);
      expect(p(y(316))).toBeCloseTo(316, 6);
    }
  });
});
