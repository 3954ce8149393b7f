// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LevelLine } from "../analytics/levelLines";
import type { HeldReference } from "./prefs/levelSets";
import { readStore, wrapStoreValue, writeTickerStore } from "../store/stores";
import { LevelsStore } from "./levels-store";
import { useLevelsStore } from "./useLevelsStore";

const NOW = Date.UTC(2026, 0, 6, 15);

function line(price: number, label: string): LevelLine {
  return { id: `m:${price}`, price, label, color: "#112233", style: "solid", source: "manual", kind: "custom" };
}

function held(key: string): HeldReference {
  return { key, side: "high", anchor: 4500, letter: 0.25, originTs: 1, label: key };
}

function store(carry = false) {
  const toasts: [string, string | undefined][] = [];
  const downloads: [string, string, string][] = [];
  const s = new LevelsStore(
    {
      symbolKey: () => "ES",
      storeToken: "tok",
      toast: (m, t) => toasts.push([m, t]),
      now: () => NOW,
      download: (n, t, type) => downloads.push([n, t, type]),
    },
    false,
    carry,
  );
  return { s, toasts, downloads };
}

const file = (lines: unknown[]) =>
  new Blob([JSON.stringify({ format: "vellamont-levels@1", symbol: "ES", exportedAt: "", lines, zones: [] })]);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("levels store", () => {
  it("reads a bare list as lines, saves later changes and skips the save its own read caused", () => {
    localStorage.setItem("refs:ES", wrapStoreValue([line(1, "a")]));
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const { s } = store();
    s.load("ES");
    expect(s.manualLines.map((l) => l.label)).toEqual(["a"]);
    expect(setItem).not.toHaveBeenCalled();
    s.setManualLines((l) => [...l, line(2, "b")]);
    expect(readStore("refs:ES")).toEqual({ lines: [line(1, "a"), line(2, "b")], zones: [] });
  });

  it("carries held references to the next ticker only when carrying is on; renames Virgin VPOC", () => {
    localStorage.setItem("held:ES", wrapStoreValue([held("Virgin VPOC 1"), held("b")]));
    localStorage.setItem("held:NQ", wrapStoreValue([held("b")]));
    for (const [carry, keys] of [
      [true, ["b", "Naked VPOC 1"]],
      [false, ["b"]],
    ] as const) {
      const { s } = store(carry);
      s.load("ES");
      s.load("NQ");
      expect(s.heldLevels.map((h) => h.label)).toEqual(keys);
    }
  });

  it("export: nothing to export is an error; otherwise a JSON download and the count toast", () => {
    const { s, toasts, downloads } = store();
    s.load("ES");
    s.exportLevelSet();
    expect(toasts).toEqual([["No lines or zones to export yet", "error"]]);
    s.setManualLines([line(1, "a"), line(2, "b")]);
    s.exportLevelSet();
    expect(downloads[0][0]).toBe("vellamont-levels-ES-2026-01-06.json");
    expect(downloads[0][2]).toBe("application/json");
    expect(toasts.at(-1)).toEqual(["Saved 2 lines to Downloads", "success"]);
  });

  it("import: unreadable, refused, the same file again, and 190 lines plus a 250-line file", async () => {
    const { s, toasts } = store();
    s.load("ES");
    const broken = { text: () => Promise.reject(new Error("gone")) } as unknown as Blob;
    await s.importLevelSetFile(broken);
    await s.importLevelSetFile(new Blob(["{"]));
    expect(toasts.splice(0)).toEqual([
      ["Could not read that file", "error"],
      ["Not a readable file (invalid JSON).", "error"],
    ]);
    s.setManualLines(Array.from({ length: 190 }, (_, i) => line(1000 + i, `c${i}`)));
    await s.importLevelSetFile(file(Array.from({ length: 250 }, (_, i) => ({ price: 5000 + i, label: `f${i}` }))));
    expect(s.manualLines.length).toBe(200);
    expect(toasts.at(-1)).toEqual(["Imported 10 levels (190 over the 200-line limit)", "success"]);
    await s.importLevelSetFile(file([{ price: 1000, label: "c0" }]));
    expect(toasts.at(-1)).toEqual(["Nothing new: every level in the file is already on the chart", "info"]);
    await s.importLevelSetFile(file([{ price: 9000, label: "new" }]));
    expect(toasts.at(-1)).toEqual(["Nothing imported (1 over the 200-line limit)", "error"]);
  });

  it("a refused save is toasted", () => {
    const { s, toasts } = store();
    s.load("ES");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    s.setManualLines([line(1, "a")]);
    expect(toasts).toEqual([
      [
        "Lines and zones not saved. There is no room left in the program's storage, so the change was not saved.",
        "error",
      ],
    ]);
  });
});

describe("useLevelsStore", () => {
  it("loads on a ticker switch and follows another instance's writes", () => {
    localStorage.setItem("refs:ES", wrapStoreValue({ lines: [line(1, "es")], zones: [] }));
    localStorage.setItem("refs:NQ", wrapStoreValue({ lines: [line(2, "nq")], zones: [] }));
    const toast = vi.fn();
    const hook = renderHook(
      (p: { root: string }) => useLevelsStore({ symbolKey: p.root, storeSymbol: p.root, toast, storeToken: "mine" }),
      { initialProps: { root: "ES" } },
    );
    expect(hook.result.current.manualLines.map((l) => l.label)).toEqual(["es"]);
    hook.rerender({ root: "NQ" });
    expect(hook.result.current.manualLines.map((l) => l.label)).toEqual(["nq"]);
    act(() => {
      writeTickerStore("refs:NQ", wrapStoreValue({ lines: [line(3, "other")], zones: [] }), "theirs");
    });
    expect(hook.result.current.manualLines.map((l) => l.label)).toEqual(["other"]);
    const setter = hook.result.current.setManualLines;
    hook.rerender({ root: "NQ" });
    expect(hook.result.current.setManualLines).toBe(setter);
    expect(toast).not.toHaveBeenCalled();
  });
});
