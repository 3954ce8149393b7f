import { describe, expect, it } from "vitest";
import { makeGridLayout } from "./gridLayout";
import {
  deleteGridLayout,
  loadGridLayout,
  readGridState,
  saveGridLayout,
  savedGridLayouts,
  savedGridLayoutsKey,
  writeGridState,
  type LayoutTextStore,
} from "./gridLayoutStore";

function memory(refuse = false): LayoutTextStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    read: (k) => data.get(k) ?? null,
    write: (k, t) => {
      if (refuse) return { ok: false, error: "The storage is full." };
      data.set(k, t);
      return { ok: true };
    },
  };
}

describe("a grid's own layout", () => {
  it("reads back what it wrote as plain JSON, with fresh cell ids", () => {
    const s = memory();
    const l = makeGridLayout(1, 2);
    expect(writeGridState(l, "tp:grid:tab-2", s)).toBe(true);
    expect(JSON.parse(s.data.get("tp:grid:tab-2")!)).toMatchObject({ rows: 1, cols: 2 }); // no envelope
    const back = readGridState("tp:grid:tab-2", s)!;
    expect(back.cells.map((c) => c.symbol)).toEqual(["ES", "NQ"]);
    expect(back.cells[0].id).not.toBe(l.cells[0].id);
  });

  it("reads nothing from a missing, unreadable or invalid text, and answers false for a refused write", () => {
    const s = memory();
    expect(readGridState("k", s)).toBeNull();
    s.data.set("k", "{not json");
    expect(readGridState("k", s)).toBeNull();
    s.data.set("k", JSON.stringify({ rows: 1, cols: 1, rowFr: [1], colFr: [1], cells: [{ symbol: "" }] }));
    expect(readGridState("k", s)).toBeNull();
    expect(writeGridState(makeGridLayout(1, 1), "k", memory(true))).toBe(false);
  });
});

describe("saved layouts", () => {
  it("trims names, replaces an exact name, keeps other letter case apart and sorts by locale", () => {
    const s = memory();
    expect(saveGridLayout("  Zulu ", makeGridLayout(1, 1), 10, s)).toBe(true);
    saveGridLayout("alpha", makeGridLayout(2, 2), 20, s);
    saveGridLayout("Zulu", makeGridLayout(2, 3), 30, s);
    saveGridLayout("zulu", makeGridLayout(1, 2), 40, s);
    expect(saveGridLayout("   ", makeGridLayout(1, 1), 50, s)).toBe(false);
    const list = savedGridLayouts(s);
    expect(list.map((e) => e.name)).toEqual(["alpha", "zulu", "Zulu"]);
    expect(list.find((e) => e.name === "Zulu")).toMatchObject({ savedAt: 30, layout: { rows: 2, cols: 3 } });
    expect(loadGridLayout("Zulu", s)!.cols).toBe(3);
    expect(loadGridLayout("ZULU", s)).toBeNull();
  });

  it("shows a list without its invalid entries and drops them from storage on the next save", () => {
    const s = memory();
    s.data.set(
      savedGridLayoutsKey,
      JSON.stringify([
        { name: "bad", layout: { rows: 9 } },
        { name: "", layout: makeGridLayout(1, 1) },
        "junk",
        { name: "good", layout: makeGridLayout(1, 1) },
      ]),
    );
    expect(savedGridLayouts(s).map((e) => [e.name, e.savedAt])).toEqual([["good", 0]]);
    saveGridLayout("new", makeGridLayout(1, 1), 5, s);
    expect(JSON.parse(s.data.get(savedGridLayoutsKey)!).map((e: { name: string }) => e.name)).toEqual(["good", "new"]);
    deleteGridLayout("good", s);
    expect(savedGridLayouts(s).map((e) => e.name)).toEqual(["new"]);
  });

  it("reads an unreadable or non-list store as empty, and a refused save answers false", () => {
    const s = memory();
    s.data.set(savedGridLayoutsKey, "{}");
    expect(savedGridLayouts(s)).toEqual([]);
    s.data.set(savedGridLayoutsKey, "[");
    expect(savedGridLayouts(s)).toEqual([]);
    expect(saveGridLayout("x", makeGridLayout(1, 1), 1, memory(true))).toBe(false);
  });
});
