// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readStore, writeStore } from "../store/stores";
import { railCollapseMark, volnumsRestoreMark } from "./prefs/loadPrefs";
import { useChartPrefs, type UseChartPrefsArgs } from "./useChartPrefs";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

function chart(prefsKey: string, root = "ES") {
  const args = (r: string): UseChartPrefsArgs => ({
    prefsKey,
    isMain: prefsKey === "tp:prefs",
    boot: null,
    startsEmpty: false,
    root: r,
  });
  return renderHook(({ root: r }) => useChartPrefs(args(r)), { initialProps: { root } });
}

const va = (key: string) => readStore<Record<string, unknown>>(key)?.vaPercent;

describe("useChartPrefs", () => {
  it("writes the record and the first-run marks at start, and the record again after a change", () => {
    const hook = chart("tp:prefs");
    expect(readStore<Record<string, unknown>>("tp:prefs")).toMatchObject({ vaPercent: 70, ibConeOn: false });
    expect([localStorage.getItem(railCollapseMark), localStorage.getItem(volnumsRestoreMark)]).toEqual(["1", "1"]);
    act(() => hook.result.current.setPrefs({ vaPercent: 65 }));
    expect(va("tp:prefs")).toBe(65);
  });

  it("ES, NQ, ES: the symbol's remembered look comes back and no root takes another's", () => {
    const hook = chart("tp:prefs", "ES");
    act(() => hook.result.current.setPrefs({ vaPercent: 60 }));
    hook.rerender({ root: "NQ" });
    act(() => hook.result.current.setPrefs({ vaPercent: 80 }));
    expect([va("symprefs:ES"), va("symprefs:NQ")]).toEqual([60, 80]);
    hook.rerender({ root: "ES" });
    expect(hook.result.current.prefs.vaPercent).toBe(60);
    expect([va("symprefs:ES"), va("symprefs:NQ"), va("tp:prefs")]).toEqual([60, 80, 60]);
  });

  it("keeps two charts' records apart: a new window starts from main's and writes its own", () => {
    writeStore("tp:prefs", { vaPercent: 55, themeName: "calm" });
    const extra = chart("tp:prefs:chart-2:tab-2");
    expect(extra.result.current.prefs).toMatchObject({ vaPercent: 55, themeName: "calm" });
    act(() => extra.result.current.setPrefs({ vaPercent: 90 }));
    expect([va("tp:prefs"), va("tp:prefs:chart-2:tab-2")]).toEqual([55, 90]);
  });

  it("applies a look through the same reading as a stored record", () => {
    const hook = chart("tp:prefs");
    act(() => void hook.result.current.applyLook({ theme: "cb", view: "composite", vaPercent: 500, drawings: [] }));
    expect(hook.result.current.prefs).toMatchObject({ themeName: "cb", view: "composite", vaPercent: 95 });
    expect(hook.result.current.captureLook()).toMatchObject({ theme: "cb", view: "composite" });
  });
});
