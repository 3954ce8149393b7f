import { describe, expect, it } from "vitest";
import {
  defaultGridCell,
  gridPresets,
  gridReducer,
  makeGridLayout,
  nextSyncGroup,
  normalizeGridLayout,
  type GridCellState,
  type GridLayout,
} from "./gridLayout";
import { gridWindowReducer, initialWindowState, type GridWindowState } from "./gridWindowState";
import { emptyHistory, recordBeforeDrawingChange, redoLayout, undoLayout, undoStepsKept } from "./layoutHistory";

const cell = (over: Record<string, unknown> = {}) => ({ symbol: "ES", ...over });
const stored = (over: Record<string, unknown> = {}) => ({
  rows: 1,
  cols: 2,
  rowFr: [1],
  colFr: [1, 2],
  cells: [cell(), cell({ symbol: "NQ" })],
  ...over,
});
const symbols = (l: GridLayout) => l.cells.map((c) => c.symbol);

describe("layout presets and defaults", () => {
  it("offers six shapes labelled with the multiplication sign", () => {
    expect(gridPresets.map((p) => p.label)).toEqual(["1×1", "1×2", "2×1", "2×2", "2×3", "3×3"]);
    expect(gridPresets.every((p) => p.label.includes("\u00d7"))).toBe(true);
  });

  it("gives new cells the default symbols by slot and fresh increasing ids", () => {
    const l = makeGridLayout(3, 4);
    expect(symbols(l)).toEqual(["ES", "NQ", "YM", "RTY", "CL", "GC", "SI", "ZB", "ZN", "ES", "NQ", "YM"]);
    const ids = l.cells.map((c) => Number(c.id.replace("cell-", "")));
    expect(ids.every((n, i) => i === 0 || n === ids[i - 1] + 1)).toBe(true);
    expect(l.cells[0]).toEqual({
      id: l.cells[0].id,
      feedId: "ib",
      symbol: "ES",
      timeframe: "5m",
      type: "candles",
      syncGroup: 0,
      indicators: [],
    });
    expect(l.rowFr).toEqual([1, 1, 1]);
    expect(l.colFr).toEqual([1, 1, 1, 1]);
  });

  it("cycles sync groups 0, 1, 2, 3, 0", () => {
    expect([0, 1, 2, 3].map(nextSyncGroup)).toEqual([1, 2, 3, 0]);
  });
});

describe("gridReducer", () => {
  const base = () => makeGridLayout(2, 2);

  it("returns the same value for every action that changes nothing", () => {
    const l = base();
    const c = l.cells[1];
    const same: Parameters<typeof gridReducer>[1][] = [
      { type: "patchCell", index: 1, patch: { symbol: c.symbol, timeframe: c.timeframe, indicators: c.indicators } },
      { type: "patchCell", index: 1, patch: { view: undefined } },
      { type: "patchCell", index: 9, patch: { symbol: "GC" } },
      { type: "matchAll", index: 0 },
      { type: "matchAll", index: 7 },
      { type: "setTracks", colFr: [1, 1] },
      { type: "setTracks", colFr: [1, 1, 1] },
      { type: "preset", rows: 2, cols: 2 },
      { type: "preset", rows: 9, cols: 1 },
      { type: "unknown" } as never,
    ];
    for (const a of same) expect(gridReducer(l, a)).toBe(l);
  });

  it("patches by identity: a new list with equal contents is a change; an absent key clears the field", () => {
    const l = base();
    const withInd = gridReducer(l, { type: "patchCell", index: 0, patch: { indicators: [] } });
    expect(withInd).not.toBe(l);
    const viewed = gridReducer(l, {
      type: "patchCell",
      index: 0,
      patch: { view: { first: 1, count: 10, vScale: 1 } as never },
    });
    const cleared = gridReducer(viewed, { type: "patchCell", index: 0, patch: { view: undefined } });
    expect("view" in cleared.cells[0]).toBe(false);
    expect(cleared.cells[1]).toBe(l.cells[1]);
  });

  it("preset 3×3 on 2×2 keeps the four cells in slots 0..3 and fills CL, GC, SI, ZB, ZN; tracks reset", () => {
    const l = gridReducer(base(), { type: "setTracks", colFr: [1, 3], rowFr: [2, 1] });
    const nine = gridReducer(l, { type: "preset", rows: 3, cols: 3 });
    expect(nine.cells.slice(0, 4)).toEqual(l.cells);
    expect(symbols(nine).slice(4)).toEqual(["CL", "GC", "SI", "ZB", "ZN"]);
    expect(nine.rowFr).toEqual([1, 1, 1]);
    expect(nine.colFr).toEqual([1, 1, 1]);
    // Cut to 1×2: slots 0 and 1 stay.
    const two = gridReducer(nine, { type: "preset", rows: 1, cols: 2 });
    expect(two.cells).toEqual(nine.cells.slice(0, 2));
  });

  it("matchAll copies timeframe and type, clears changed views, and is idempotent", () => {
    let l = base();
    l = gridReducer(l, { type: "patchCell", index: 0, patch: { timeframe: "15m", type: "renko" } });
    const v = { first: 3, count: 40, vScale: 1 } as never;
    l = gridReducer(l, { type: "patchCell", index: 1, patch: { timeframe: "15m", type: "renko", view: v } });
    l = gridReducer(l, { type: "patchCell", index: 2, patch: { view: v } });
    const m = gridReducer(l, { type: "matchAll", index: 0 });
    expect(m.cells.map((c) => `${c.timeframe} ${c.type}`)).toEqual(Array(4).fill("15m renko"));
    expect(m.cells[1]).toBe(l.cells[1]); // already equal: untouched, keeps its view
    expect("view" in m.cells[2]).toBe(false);
    expect(gridReducer(m, { type: "matchAll", index: 0 })).toBe(m);
  });

  it("setTracks replaces the given list and keeps the other", () => {
    const l = base();
    const t = gridReducer(l, { type: "setTracks", colFr: [1.8, 0.2] });
    expect(t.colFr).toEqual([1.8, 0.2]);
    expect(t.rowFr).toBe(l.rowFr);
    expect(t.cells).toBe(l.cells);
  });
});

describe("normalizeGridLayout", () => {
  it.each([
    ["not an object", "nope"],
    ["rows 9", stored({ rows: 9, rowFr: Array(9).fill(1), cells: Array(18).fill(cell()) })],
    ["cols 0", stored({ cols: 0, colFr: [] })],
    ["rows 1.5", stored({ rows: 1.5 })],
    ["rowFr with a 0", stored({ rows: 2, rowFr: [1, 0], cells: Array(4).fill(cell()) })],
    ["colFr too short", stored({ colFr: [1] })],
    ["colFr with NaN text", stored({ colFr: [1, "2"] })],
    ["3 cells for a 2×2 board", { rows: 2, cols: 2, rowFr: [1, 1], colFr: [1, 1], cells: Array(3).fill(cell()) }],
    ["one cell with an empty symbol", stored({ cells: [cell(), cell({ symbol: "" })] })],
    ["one cell without a symbol", stored({ cells: [cell(), { timeframe: "5m" }] })],
    ["one cell that is not an object", stored({ cells: [cell(), null] })],
  ])("refuses the whole layout: %s", (_, value) => {
    expect(normalizeGridLayout(value)).toBeNull();
  });

  it("reads an older cell field by field", () => {
    const l = normalizeGridLayout(
      stored({
        cells: [
          cell({ timeframeMin: 60, feedId: "sample", syncGroup: 7, type: "sparkles", id: "cell-999", extra: 1 }),
          cell({ symbol: "NQ", feedId: 4, syncGroup: 1.5, timeframe: "bogus", timeframeMin: 7 }),
        ],
      }),
    )!;
    const [a, b] = l.cells;
    expect(a).toMatchObject({
      feedId: "ib",
      symbol: "ES",
      timeframe: "1h",
      syncGroup: 3,
      type: "candles",
      indicators: [],
    });
    expect(a.id).not.toBe("cell-999");
    expect("extra" in a).toBe(false);
    expect(b).toMatchObject({ feedId: "ib", timeframe: "5m", syncGroup: 0 });
    expect(
      normalizeGridLayout(stored({ cells: [cell({ syncGroup: -2 }), cell({ feedId: "csv" })] }))!.cells.map((c) => [
        c.syncGroup,
        c.feedId,
      ]),
    ).toEqual([
      [0, "ib"],
      [0, "csv"],
    ]);
    expect(l.colFr).toEqual([1, 2]);
  });

  it("gives every read cell a fresh id", () => {
    const text = stored();
    const first = normalizeGridLayout(text)!.cells.map((c) => c.id);
    const second = normalizeGridLayout(text)!.cells.map((c) => c.id);
    expect(new Set([...first, ...second]).size).toBe(4);
  });

  it.each<[string, unknown, Record<string, number> | undefined]>([
    ["only the heights below 0.95 and above 0", { rsi: 0.3, macd: 0.95, cvd: 0, vol: -1, x: "0.2" }, { rsi: 0.3 }],
    ["none survive", { macd: 0.95 }, undefined],
    ["not an object", [0.3], undefined],
  ])("pane heights: %s", (_, paneHeights, want) => {
    const c = normalizeGridLayout(stored({ cells: [cell({ paneHeights }), cell()] }))!.cells[0];
    expect(c.paneHeights).toEqual(want);
    if (want === undefined) expect("paneHeights" in c).toBe(false);
  });

  it.each<[string, unknown, unknown]>([
    ["count 0 drops the view", { first: 10, count: 0 }, undefined],
    ["first below 0 drops it", { first: -1, count: 50 }, undefined],
    ["a missing count drops it", { first: 10 }, undefined],
    ["vScale clamped to 20", { first: 10, count: 50, vScale: 99 }, { first: 10, count: 50, vScale: 20 }],
    ["vScale 1 when not finite", { first: 0, count: 5, vScale: "x" }, { first: 0, count: 5, vScale: 1 }],
  ])("views: %s", (_, view, want) => {
    expect(normalizeGridLayout(stored({ cells: [cell({ view }), cell()] }))!.cells[0].view).toEqual(want);
  });

  it("drops an appearance and drawings that leave nothing, and keeps what is valid", () => {
    const l = normalizeGridLayout(
      stored({
        cells: [
          cell({ appearance: { crosshairDash: "wavy" }, drawings: [{ tool: "nope", points: [] }] }),
          cell({
            appearance: { pricePrecision: 12, mode: "grey" },
            drawings: [
              { tool: "hline", points: [{ time: 1, price: 2 }], style: { color: "#fff", width: 2, dash: "dotted" } },
            ],
          }),
        ],
      }),
    )!;
    expect("appearance" in l.cells[0] || "drawings" in l.cells[0]).toBe(false);
    expect(l.cells[1].appearance).toEqual({ pricePrecision: 8, mode: "grey" });
    expect(l.cells[1].drawings).toHaveLength(1);
  });

  it("reads back what a layout writes", () => {
    let l = makeGridLayout(2, 3);
    l = gridReducer(l, { type: "patchCell", index: 4, patch: { syncGroup: 2, type: "heikin", timeframe: "1D" } });
    const back = normalizeGridLayout(JSON.parse(JSON.stringify(l)))!;
    const strip = (c: GridCellState) => ({ ...c, id: "" });
    expect(back.cells.map(strip)).toEqual(l.cells.map(strip));
  });
});

describe("layout undo of drawing changes", () => {
  const layouts = (n: number) => Array.from({ length: n }, () => makeGridLayout(1, 1, [defaultGridCell(0)]));

  it("keeps the last 60 of 61 steps", () => {
    const ls = layouts(62);
    let h = emptyHistory;
    for (let i = 0; i < 61; i++) h = recordBeforeDrawingChange(h, ls[i]);
    expect(h.undo).toHaveLength(undoStepsKept);
    expect(h.undo[0]).toBe(ls[1]);
    expect(h.undo[59]).toBe(ls[60]);
  });

  it("undoes and redoes whole layouts; a new drawing change empties the redo stack", () => {
    const [a, b, c] = layouts(3);
    let h = recordBeforeDrawingChange(recordBeforeDrawingChange(emptyHistory, a), b);
    const u = undoLayout(h, c)!;
    expect(u.layout).toBe(b);
    const r = redoLayout(u.history, u.layout)!;
    expect(r.layout).toBe(c);
    expect(redoLayout(r.history, c)).toBeNull();
    h = recordBeforeDrawingChange(u.history, b);
    expect(h.redo).toEqual([]);
    expect(undoLayout(emptyHistory, a)).toBeNull();
  });
});

describe("the grid window's state", () => {
  const drawing = (n: number) => [
    {
      id: `d${n}`,
      tool: "hline",
      points: [{ time: n, price: n }],
      style: { color: "#fff", width: 1, dash: "solid" as const },
    },
  ];
  const draw = (s: GridWindowState, n: number) =>
    gridWindowReducer(s, { type: "patchCell", index: 0, patch: { drawings: drawing(n) } });

  it("three drawing changes and a timeframe change: undo takes back the last drawing and the timeframe with it", () => {
    let s = initialWindowState(makeGridLayout(2, 2));
    for (const n of [1, 2, 3]) s = draw(s, n);
    s = gridWindowReducer(s, { type: "patchCell", index: 1, patch: { timeframe: "15m" } });
    const afterTf = s.layout;
    s = gridWindowReducer(s, { type: "undo" });
    expect(s.layout.cells[0].drawings![0].id).toBe("d2");
    expect(s.layout.cells[1].timeframe).toBe("5m");
    s = gridWindowReducer(s, { type: "redo" });
    expect(s.layout).toBe(afterTf);
  });

  it("61 drawing changes keep 60 undo steps", () => {
    let s = initialWindowState(makeGridLayout(1, 1));
    for (let n = 1; n <= 61; n++) s = draw(s, n);
    let undone = 0;
    for (;;) {
      const next = gridWindowReducer(s, { type: "undo" });
      if (next === s) break;
      s = next;
      undone++;
    }
    expect(undone).toBe(60);
    expect(s.layout.cells[0].drawings![0].id).toBe("d1");
  });

  it("removing all drawings is final: undo goes to the layout before the last drawing change before it", () => {
    let s = initialWindowState(makeGridLayout(1, 2));
    s = draw(s, 1);
    s = draw(s, 2);
    s = gridWindowReducer(s, { type: "removeAllDrawings" });
    expect(s.layout.cells[0].drawings).toEqual([]);
    expect(gridWindowReducer(s, { type: "removeAllDrawings" })).toBe(s);
    s = gridWindowReducer(s, { type: "undo" });
    expect(s.layout.cells[0].drawings![0].id).toBe("d1");
  });

  it("a preset or a saved layout clears the history; an unchanged patch records nothing", () => {
    let s = draw(initialWindowState(makeGridLayout(2, 2)), 1);
    expect(gridWindowReducer(s, { type: "patchCell", index: 0, patch: { drawings: s.layout.cells[0].drawings } })).toBe(
      s,
    );
    s = gridWindowReducer(s, { type: "applyPreset", rows: 1, cols: 2 });
    expect(s.history.undo).toEqual([]);
    expect(gridWindowReducer(s, { type: "undo" })).toBe(s);
  });

  it("removing a CSV used by cells 2 and 5 of a 2×3 board turns them into YM and GC on feed ib", () => {
    let s = initialWindowState(makeGridLayout(2, 3));
    for (const i of [2, 5])
      s = gridWindowReducer(s, { type: "patchCell", index: i, patch: { feedId: "csv", symbol: "trades.csv" } });
    s = gridWindowReducer(s, { type: "patchCell", index: 0, patch: { feedId: "csv", symbol: "other.csv" } });
    s = gridWindowReducer(s, { type: "removeCsv", name: "trades.csv" });
    expect(s.layout.cells.map((c) => `${c.feedId}:${c.symbol}`)).toEqual([
      "csv:other.csv",
      "ib:NQ",
      "ib:YM",
      "ib:RTY",
      "ib:CL",
      "ib:GC",
    ]);
  });
});
