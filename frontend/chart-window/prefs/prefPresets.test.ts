// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { allOffPrefs, defaultPrefs, featureToggleKeys, readingPrefKeys } from "./chartPrefs";
import {
  applyCaptainPreset,
  captainUndoFailedText,
  captainUndoKey,
  hasCaptainUndo,
  hasDefaultPrefs,
  prefsWithDefaults,
  resetPrefsKeeping,
  resetSettingsForCrash,
  restoreCaptainUndo,
  startingPrefs,
  symbolPrefsKey,
  symbolPrefsOf,
  withSymbolPrefs,
  type PrefsRecord,
} from "./prefPresets";
import { readStore, wrapStoreValue, type KeyValueStorage } from "../../store/stores";

beforeEach(() => localStorage.clear());

function snapshot(): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i)!;
    out[k] = localStorage.getItem(k);
  }
  return out;
}

const rec = (key: string) => readStore<PrefsRecord>(key)!;

function seed() {
  localStorage.setItem(
    "tp:prefs",
    wrapStoreValue({ themeName: "calm", readingZoom: 1.3, ibEndpoint: "127.0.0.1:4002" }),
  );
  localStorage.setItem("tp:prefs:chart-2", wrapStoreValue({ showVwap: false, openSections: { Drawings: false } }));
  localStorage.setItem("symprefs:ES", wrapStoreValue({ periodMinutes: 15 }));
  localStorage.setItem("tp:workspaces", wrapStoreValue([{ name: "A", state: {} }]));
}

describe("the built-in preset and its undo copy", () => {
  it("overwrites every window with the defaults, keeps foreign keys and opens the Workspace section", () => {
    seed();
    const reload = vi.fn();
    expect(applyCaptainPreset("tp:prefs:chart-2", { reload })).toBe(true);
    expect(reload).toHaveBeenCalledTimes(1);
    const main = rec("tp:prefs");
    expect(main.themeName).toBe("dark");
    expect(main.ibEndpoint).toBe("127.0.0.1:4002");
    expect(main.readingZoom).toBe(1.3);
    expect(main.openSections).toEqual(defaultPrefs.openSections);
    const current = rec("tp:prefs:chart-2");
    expect(current.showVwap).toBe(true);
    expect(current.openSections).toEqual({ Drawings: false, Workspace: true });
    expect(localStorage.getItem("symprefs:ES")).toBeNull();
    expect(localStorage.getItem("tp:workspaces")).not.toBeNull();
    expect(hasCaptainUndo()).toBe(true);
  });

  it("keeps the first copy when applied twice, so restoring returns to before the first", () => {
    seed();
    const before = snapshot();
    applyCaptainPreset("tp:prefs", { reload: () => undefined, now: () => 1 });
    const firstCopy = localStorage.getItem(captainUndoKey);
    localStorage.setItem("tp:prefs", wrapStoreValue({ themeName: "cb" }));
    applyCaptainPreset("tp:prefs", { reload: () => undefined, now: () => 2 });
    expect(localStorage.getItem(captainUndoKey)).toBe(firstCopy);
    expect(JSON.parse(firstCopy!).savedAt).toBe(1);

    const reload = vi.fn();
    expect(restoreCaptainUndo({ reload })).toBe(true);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(snapshot()).toEqual(before);
  });

  it("restoring removes a window key that did not exist and symbol records made later", () => {
    seed();
    const before = snapshot();
    // The current window had no record when the copy was taken: saved as null.
    applyCaptainPreset("tp:prefs:tab-4", { reload: () => undefined });
    expect(JSON.parse(localStorage.getItem(captainUndoKey)!).prefs["tp:prefs:tab-4"]).toBeNull();
    expect(localStorage.getItem("tp:prefs:tab-4")).not.toBeNull();
    localStorage.setItem("symprefs:NQ", wrapStoreValue({ periodMinutes: 5 }));
    restoreCaptainUndo({ reload: () => undefined });
    expect(snapshot()).toEqual(before);
  });

  const unusable: [string, string | null][] = [
    ["no copy", null],
    ["a copy that is not JSON", "{nope"],
    ["a copy without memory", JSON.stringify({ savedAt: 1, prefs: {} })],
  ];
  it.each(unusable)("does nothing with %s", (_name, text) => {
    seed();
    if (text !== null) localStorage.setItem(captainUndoKey, text);
    const before = snapshot();
    const reload = vi.fn();
    expect(restoreCaptainUndo({ reload })).toBe(false);
    expect(reload).not.toHaveBeenCalled();
    expect(snapshot()).toEqual(before);
  });

  it("changes nothing and says so when the undo copy cannot be written", () => {
    seed();
    const before = snapshot();
    // Storage is full: the copy (the largest write) is refused.
    const full: KeyValueStorage = {
      get length() {
        return localStorage.length;
      },
      key: (i) => localStorage.key(i),
      getItem: (k) => localStorage.getItem(k),
      removeItem: (k) => localStorage.removeItem(k),
      setItem: (k, v) => {
        if (k === captainUndoKey) throw new DOMException("full", "QuotaExceededError");
        localStorage.setItem(k, v);
      },
    };
    const reload = vi.fn();
    const toast = vi.fn();
    expect(applyCaptainPreset("tp:prefs", { storage: full, reload, toast })).toBe(false);
    expect(snapshot()).toEqual(before);
    expect(reload).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledWith(captainUndoFailedText, "error");
  });

  it.each([
    ["the built-in defaults", undefined, true],
    ["a preset of one key", { view: "multi" }, true],
    ["a key whose value is off", { notesSnapOn: false }, true],
    ["a preset without keys", {}, false],
  ] as const)("offers the preset for %s", (_, preset, offered) => {
    expect(hasDefaultPrefs(preset)).toBe(offered);
  });
});

describe("the reset that keeps the reading settings", () => {
  it("clears every switch in every window, keeps readingZoom where it was defined and forgets symbols", () => {
    seed();
    localStorage.setItem("tp:prefs:tab-2", wrapStoreValue({ readingFont: "lato", weakRefsOn: true }));
    resetPrefsKeeping("tp:prefs", readingPrefKeys);
    for (const key of ["tp:prefs", "tp:prefs:chart-2", "tp:prefs:tab-2"]) {
      const r = rec(key);
      for (const k of featureToggleKeys) expect(r[k], `${key} ${k}`).toBe(false);
      expect(r.themeName).toBe("dark");
      expect(Object.keys(r).length).toBeGreaterThanOrEqual(172);
    }
    expect(rec("tp:prefs").readingZoom).toBe(1.3);
    expect(rec("tp:prefs").ibEndpoint).toBeUndefined();
    expect("readingZoom" in rec("tp:prefs:chart-2")).toBe(false);
    expect(rec("tp:prefs:tab-2").readingFont).toBe("lato");
    expect(localStorage.getItem("symprefs:ES")).toBeNull();
    expect(localStorage.getItem("tp:workspaces")).not.toBeNull();
  });

  it("the crash reset turns every window's switches off, keeps reading settings and crash reports go back to off", () => {
    localStorage.setItem("tp:prefs", wrapStoreValue({ readingZoom: 1.2, showVwap: true }));
    localStorage.setItem("tp:prefs:chart-2", wrapStoreValue({ lvnOn: true }));
    localStorage.setItem("tp:crashReports", wrapStoreValue(true));
    resetSettingsForCrash();
    const main = readStore<Record<string, unknown>>("tp:prefs")!;
    expect(main.readingZoom).toBe(1.2);
    for (const key of ["tp:prefs", "tp:prefs:chart-2"]) {
      const r = readStore<Record<string, unknown>>(key)!;
      expect(featureToggleKeys.every((k) => r[k] === false)).toBe(true);
    }
    expect(localStorage.getItem("tp:crashReports")).toBeNull();
  });
});

describe("starting records and the per-symbol memory", () => {
  it("a window without a record copies the main window's; with neither it starts all off", () => {
    expect(startingPrefs("tp:prefs:chart-3")).toEqual(allOffPrefs);
    localStorage.setItem("tp:prefs", wrapStoreValue({ themeName: "calm" }));
    expect(startingPrefs("tp:prefs:chart-3")).toEqual({ themeName: "calm" });
    localStorage.setItem("tp:prefs:chart-3", wrapStoreValue({ view: "composite" }));
    expect(startingPrefs("tp:prefs:chart-3")).toEqual({ view: "composite" });
  });

  it("reads the note-snapshot and plan-outcome switches as off when a record lacks them", () => {
    expect([defaultPrefs.notesSnapOn, defaultPrefs.planOutcomesOn]).toEqual([true, true]);
    const older = prefsWithDefaults({ themeName: "calm" });
    expect([older.notesSnapOn, older.planOutcomesOn, older.themeName, older.vaPercent]).toEqual([
      false,
      false,
      "calm",
      70,
    ]);
    expect(prefsWithDefaults({ ...allOffPrefs }).notesSnapOn).toBe(true);
    expect(prefsWithDefaults({ planOutcomesOn: true }).planOutcomesOn).toBe(true);
  });

  it("leaves the per-window keys out of a symbol's record without touching the input", () => {
    const input = { manualLines: [{ price: 1 }], timezone: "UTC", theme: "Calm", periodMinutes: 15 };
    expect(symbolPrefsOf(input)).toEqual({ periodMinutes: 15 });
    expect(input.manualLines).toHaveLength(1);
    expect(input.timezone).toBe("UTC");
    expect(symbolPrefsKey("MES")).toBe("symprefs:MES");
    expect(withSymbolPrefs({ theme: "Dark", periodMinutes: 30 }, { periodMinutes: 15, theme: "Calm" })).toEqual({
      theme: "Dark",
      periodMinutes: 15,
    });
  });
});
