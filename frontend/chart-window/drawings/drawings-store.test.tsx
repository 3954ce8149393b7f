// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { TpoDrawing } from "../../chart/tpoDrawing";
import { writeTickerStoreChecked, type TickerWriteResult } from "../../store/stores";
import { ChartDrawingsStore, drawingsNotSavedText } from "./drawings-store";
import { useChartDrawings, useChartDrawingsStore } from "./useChartDrawings";

const T0 = 1_800_000_000_000;

const hline = (id: string, price: number): TpoDrawing => ({
  id,
  tool: "hline",
  points: [{ xf: 0, price }],
  color: "#e8b04b",
});
const mark = (id: string): TpoDrawing => ({ id, tool: "arrowUp", points: [{ xf: 5, price: 100 }], color: "#3ecf8e" });

function setup(o: { write?: (key: string, text: string, from: string) => TickerWriteResult } = {}) {
  let now = T0;
  const toasts: string[] = [];
  const writes: string[] = [];
  const store = new ChartDrawingsStore({
    token: "chart-a",
    toast: (m) => toasts.push(m),
    now: () => now,
    random: () => 0.5,
    schedule: (flush) => {
      flush();
      return () => undefined;
    },
    write: (key, text, from) => {
      writes.push(key);
      return (o.write ?? writeTickerStoreChecked)(key, text, from);
    },
  });
  return { store, toasts, writes, tick: (ms: number) => (now += ms) };
}

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");

beforeEach(() => localStorage.clear());

describe("the chart's drawings store", () => {
  it("loads both lists of the root, leaving out bad records once, and never writes back", () => {
    localStorage.setItem("draw:ES", JSON.stringify([hline("d:1", 100), { id: "d:2" }]));
    localStorage.setItem("cdraw:ES", JSON.stringify([mark("cd:1"), { tool: "pen" }, "x"]));
    const { store, toasts, writes } = setup();
    store.load("ES");
    expect(store.getState().level.map((d) => d.id)).toEqual(["d:1"]);
    expect(store.getState().chart.map((d) => d.id)).toEqual(["cd:1"]);
    expect(toasts).toEqual(["3 stored drawings could not be read and were left out."]);
    expect(writes).toEqual([]);
    // The bad records stay stored until the user changes the list.
    expect(stored("cdraw:ES")).toHaveLength(3);
  });

  it("tells bad stored records once per root shown, not again on each reload", () => {
    localStorage.setItem("draw:ES", JSON.stringify([hline("d:1", 100), { id: "d:2" }]));
    localStorage.setItem("cdraw:NQ", JSON.stringify([{ tool: "pen" }]));
    const { store, toasts } = setup();
    store.load("ES");
    // Another chart's writes of the other list make this chart read both again.
    localStorage.setItem("cdraw:ES", JSON.stringify([mark("cd:1")]));
    store.reload();
    localStorage.setItem("cdraw:ES", JSON.stringify([mark("cd:1"), mark("cd:2")]));
    store.reload();
    expect(store.getState().chart.map((d) => d.id)).toEqual(["cd:1", "cd:2"]);
    expect(toasts).toEqual(["1 stored drawing could not be read and were left out."]);
    // Another root is a new load and tells its own bad records; coming back tells again.
    store.load("NQ");
    store.reload();
    store.load("ES");
    expect(toasts).toEqual([
      "1 stored drawing could not be read and were left out.",
      "1 stored drawing could not be read and were left out.",
      "1 stored drawing could not be read and were left out.",
    ]);
  });

  it("tells bad records that first appear on a reload", () => {
    localStorage.setItem("draw:ES", JSON.stringify([hline("d:1", 100)]));
    const { store, toasts } = setup();
    store.load("ES");
    expect(toasts).toEqual([]);
    localStorage.setItem("draw:ES", JSON.stringify([hline("d:1", 100), { id: "d:2" }, { id: "d:3" }]));
    store.reload();
    store.reload();
    expect(store.getState().level.map((d) => d.id)).toEqual(["d:1"]);
    expect(toasts).toEqual(["2 stored drawings could not be read and were left out."]);
  });

  it("writes only the list an edit changed, under the root shown at the time", () => {
    localStorage.setItem("cdraw:NQ", JSON.stringify([mark("cd:nq")]));
    const { store, writes } = setup();
    store.load("ES");
    store.addChartDrawing(mark("cd:1"));
    expect(writes).toEqual(["cdraw:ES"]);
    store.load("NQ");
    expect(store.getState().chart.map((d) => d.id)).toEqual(["cd:nq"]);
    store.placeLevelAt(4000); // not the hline tool: nothing
    store.selectDrawTool("hline");
    store.placeLevelAt(4000.25);
    expect(writes).toEqual(["cdraw:ES", "draw:NQ"]);
    expect(stored("draw:NQ")).toEqual([
      {
        id: `d:${T0}:5000`,
        tool: "hline",
        points: [{ xf: 0, price: 4000.25 }],
        color: "#e8b04b",
        labelSide: "right",
        labelPlace: "above",
      },
    ]);
    expect(stored("cdraw:ES").map((d: TpoDrawing) => d.id)).toEqual(["cd:1"]);
    expect(store.getState().tool).toBe("cursor");
    expect(store.getState().selected).toBe(`d:${T0}:5000`);
  });

  it("undoes and redoes whole steps, clearing the selection, and starts again on a root switch", () => {
    const { store, tick } = setup();
    store.load("ES");
    store.undoDrawing(); // right after loading: nothing to undo
    expect(store.getState().canUndo).toBe(false);
    store.addChartDrawing(mark("cd:1"));
    tick(100);
    store.updateDrawing("cd:1", { color: "#ffffff" });
    tick(1000);
    store.addChartDrawing(mark("cd:2"));
    expect(store.getState().selected).toBe("cd:2");
    store.undoDrawing();
    expect(store.getState().chart.map((d) => [d.id, d.color])).toEqual([["cd:1", "#ffffff"]]);
    expect(store.getState().selected).toBeNull();
    expect(stored("cdraw:ES")).toHaveLength(1);
    store.undoDrawing();
    expect(store.getState().chart).toEqual([]);
    store.redoDrawing();
    store.redoDrawing();
    expect(store.getState().chart.map((d) => d.id)).toEqual(["cd:1", "cd:2"]);
    // An edit after the restore is recorded, not swallowed.
    tick(1000);
    store.deleteDrawing("cd:1");
    store.undoDrawing();
    expect(store.getState().chart.map((d) => d.id)).toEqual(["cd:1", "cd:2"]);
    store.load("NQ");
    store.load("ES");
    expect(store.getState().canUndo).toBe(false);
  });

  it("tells a refused write once, and again only after a write went through", () => {
    let full = true;
    const { store, toasts } = setup({
      write: (key, text, from) => (full ? { ok: false, error: "full" } : writeTickerStoreChecked(key, text, from)),
    });
    store.load("ES");
    store.addChartDrawing(mark("cd:1"));
    store.addChartDrawing(mark("cd:2"));
    expect(toasts).toEqual([drawingsNotSavedText("ES")]);
    // The lists on screen stay as they are.
    expect(store.getState().chart).toHaveLength(2);
    full = false;
    store.addChartDrawing(mark("cd:3"));
    full = true;
    store.addChartDrawing(mark("cd:4"));
    expect(toasts).toEqual([drawingsNotSavedText("ES"), drawingsNotSavedText("ES")]);
    expect(toasts[0]).toBe("Drawings for ES could not be saved: storage is full.");
  });

  it("writes a run of edits once, with the last lists, and writes what waits before a root switch", () => {
    const runs: (() => void)[] = [];
    let cancelled = 0;
    const writes: [string, number][] = [];
    const store = new ChartDrawingsStore({
      token: "chart-a",
      toast: () => undefined,
      schedule: (flush) => {
        runs.push(flush);
        return () => (cancelled += 1);
      },
      write: (key, text, from) => {
        writes.push([key, JSON.parse(text).length]);
        return writeTickerStoreChecked(key, text, from);
      },
    });
    store.load("ES");
    store.addChartDrawing(mark("cd:1"));
    store.updateDrawing("cd:1", { color: "#ffffff" });
    store.addChartDrawing(mark("cd:2"));
    expect(runs).toHaveLength(1);
    expect(writes).toEqual([]);
    runs[0]!();
    expect(writes).toEqual([["cdraw:ES", 2]]);
    expect(stored("cdraw:ES")[0].color).toBe("#ffffff");
    // Nothing waits now: a second run writes nothing more.
    runs[0]!();
    expect(writes).toHaveLength(1);
    store.addChartDrawing(mark("cd:3"));
    expect(runs).toHaveLength(2);
    store.load("NQ");
    expect(writes).toEqual([
      ["cdraw:ES", 2],
      ["cdraw:ES", 3],
    ]);
    expect(cancelled).toBe(1);
    expect(localStorage.getItem("cdraw:NQ")).toBeNull();
  });

  it("picks tools: measure turns the band on with the cursor, any other tool turns it off", () => {
    const { store } = setup();
    store.load("ES");
    store.addChartDrawing(mark("cd:1"));
    store.selectDrawTool("measure");
    expect(store.getState()).toMatchObject({ tool: "cursor", measure: true, selected: null });
    store.selectDrawTool("rect");
    expect(store.getState()).toMatchObject({ tool: "rect", measure: false });
  });

  it("replaces both lists from an applied look, each read as a stored list is", () => {
    const { store, toasts } = setup();
    store.load("ES");
    store.replaceDrawings({ drawings: [hline("d:1", 1), hline("d:1", 2)], cameraDrawings: "nonsense" });
    expect(store.getState().level.map((d) => d.points[0].price)).toEqual([1]);
    expect(store.getState().chart).toEqual([]);
    expect(toasts).toEqual(["1 stored drawing could not be read and were left out."]);
    expect(stored("draw:ES")).toHaveLength(1);
  });
});

describe("two charts on one root", () => {
  it("shows a drawing added in one chart in the other, whose undo history starts again", () => {
    const toast = () => undefined;
    const a = renderHook(() => useChartDrawings(useChartDrawingsStore({ root: "ES", token: "a", toast })));
    const b = renderHook(() => useChartDrawings(useChartDrawingsStore({ root: "ES", token: "b", toast })));
    act(() => {
      b.result.current.store.addChartDrawing(mark("cd:b"));
      b.result.current.store.flush();
    });
    expect(b.result.current.state.canUndo).toBe(true);
    act(() => {
      a.result.current.store.addChartDrawing(mark("cd:a"));
      a.result.current.store.flush();
    });
    expect(b.result.current.state.chart.map((d) => d.id)).toEqual(["cd:b", "cd:a"]);
    expect(b.result.current.state.canUndo).toBe(false);
    // The chart that wrote keeps its own history.
    expect(a.result.current.state.canUndo).toBe(true);
    expect(a.result.current.cameraDrawings.map((d) => d.id)).toEqual(["cd:b", "cd:a"]);
    // A storage event from another window reads the lists again too.
    localStorage.setItem("cdraw:ES", JSON.stringify([mark("cd:w")]));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "cdraw:ES", newValue: "[]" }));
    });
    expect(a.result.current.state.chart.map((d) => d.id)).toEqual(["cd:w"]);
    a.unmount();
    b.unmount();
  });

  it("hides both lists from the canvas while all drawings are hidden", () => {
    localStorage.setItem("draw:ES", JSON.stringify([hline("d:1", 1), { ...hline("d:2", 2), hidden: true }]));
    const h = renderHook(() =>
      useChartDrawings(useChartDrawingsStore({ root: "ES", token: "a", toast: () => undefined })),
    );
    expect(h.result.current.levelDrawings.map((d) => d.id)).toEqual(["d:1"]);
    act(() => h.result.current.store.setAllHidden(true));
    expect(h.result.current.levelDrawings).toEqual([]);
    h.unmount();
  });
});
