// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { migrateStoredPrefs, minuteMigrationMark } from "./minuteMigration";
import { readStore, writeStore } from "../../store/stores";
import { workspacesKey } from "./workspaces";
import { loadWindowPrefs, railCollapseMark, volnumsRestoreMark } from "./loadPrefs";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "./viewPrefs";
import { pageKeeperDeps, PrefsKeeper } from "./prefsKeeper";

const summer = Date.UTC(2026, 5, 17, 12);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

/** Refuses every write of the keys chosen while `refusing` is true. */
function quota(keys: (key: string) => boolean) {
  const state = { refusing: true };
  const real = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, k: string, v: string) {
    if (state.refusing && keys(k)) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    real.call(this, k, v);
  });
  return state;
}

describe("loading a chart's record", () => {
  it("takes its own record, else a copy of main's, else the all-off record with both first-run marks", () => {
    expect(loadWindowPrefs("tp:prefs:chart-2", summer).record).toMatchObject({ ibConeOn: false, vaPercent: 70 });
    expect(localStorage.getItem(railCollapseMark)).toBe("1");
    expect(localStorage.getItem(volnumsRestoreMark)).toBe("1");

    localStorage.clear();
    writeStore("tp:prefs", { vaPercent: 60 });
    const fromMain = loadWindowPrefs("tp:prefs:chart-2", summer);
    expect(fromMain).toEqual({ record: { vaPercent: 60 }, own: false });
    expect(localStorage.getItem(railCollapseMark)).toBeNull();

    writeStore("tp:prefs:chart-2", { vaPercent: 80 });
    expect(loadWindowPrefs("tp:prefs:chart-2", summer)).toEqual({ record: { vaPercent: 80 }, own: true });
  });

  it("moves stored UTC minutes to exchange time once: 810/1200 become 570/960 and stay so", () => {
    writeStore("tp:prefs", { sessionStart: 810, sessionEnd: 1200 });
    writeStore(workspacesKey, [{ name: "w", state: { sessionStart: 810 } }]);
    loadWindowPrefs("tp:prefs", summer);
    loadWindowPrefs("tp:prefs", summer);
    expect(readStore("tp:prefs")).toEqual({ sessionStart: 570, sessionEnd: 960 });
    expect(readStore(workspacesKey)).toEqual([{ name: "w", state: { sessionStart: 570 } }]);
    expect(localStorage.getItem(minuteMigrationMark("tp:prefs"))).toBe("1");
  });

  it("marks nothing when the rewrite is refused, so the next start migrates it", () => {
    writeStore("tp:prefs", { sessionStart: 810 });
    const full = quota((k) => k === "tp:prefs");
    migrateStoredPrefs("tp:prefs", summer);
    expect(localStorage.getItem(minuteMigrationMark("tp:prefs"))).toBeNull();
    expect(readStore("tp:prefs")).toEqual({ sessionStart: 810 });
    // The workspaces list had nothing to rewrite: marked.
    expect(localStorage.getItem(minuteMigrationMark(workspacesKey))).toBe("1");
    full.refusing = false;
    migrateStoredPrefs("tp:prefs", summer);
    expect(readStore("tp:prefs")).toEqual({ sessionStart: 570 });
    expect(localStorage.getItem(minuteMigrationMark("tp:prefs"))).toBe("1");
  });
});

const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const start = (over: Record<string, unknown> = {}): ChartViewPrefs =>
  readChartPrefs(over, { isMain: true, startsEmpty: false, hadOwnRecord: true, marks }).prefs;

describe("keeping a chart's record and its symbol memory", () => {
  it("ES, NQ, ES: each root keeps its own look, and coming back brings ES's look, not NQ's", () => {
    const keeper = new PrefsKeeper(pageKeeperDeps("tp:prefs", () => {}));
    // One pass of the chart: recall for the root, then save what is shown.
    let prefs = start({ vaPercent: 70 });
    const pass = (root: string) => {
      const recalled = keeper.recall(root, prefs);
      keeper.save(prefs, root);
      if (recalled !== null) {
        prefs = recalled.prefs;
        keeper.recall(root, prefs);
        keeper.save(prefs, root);
      }
    };
    const memory = (root: string) => readStore<Record<string, unknown>>(`symprefs:${root}`)?.vaPercent;

    pass("ES");
    prefs = patchedPrefs(prefs, { vaPercent: 60 });
    pass("ES");
    expect(memory("ES")).toBe(60);

    pass("NQ");
    prefs = patchedPrefs(prefs, { vaPercent: 80, themeName: "calm" });
    pass("NQ");
    expect([memory("ES"), memory("NQ")]).toEqual([60, 80]);

    pass("ES");
    expect(prefs.vaPercent).toBe(60);
    // The theme is the chart's, not the remembered one.
    expect(prefs.themeName).toBe("calm");
    expect([memory("ES"), memory("NQ")]).toEqual([60, 80]);
    expect(readStore<Record<string, unknown>>("tp:prefs")?.vaPercent).toBe(60);
  });

  it("neither reads nor writes the memory while it is switched off", () => {
    const keeper = new PrefsKeeper(pageKeeperDeps("tp:prefs", () => {}));
    writeStore("symprefs:NQ", { vaPercent: 40 });
    const prefs = start({ symbolMemoryOn: false, vaPercent: 75 });
    expect(keeper.recall("NQ", prefs)).toBeNull();
    keeper.save(prefs, "NQ");
    expect(readStore("symprefs:NQ")).toEqual({ vaPercent: 40 });
    expect(readStore<Record<string, unknown>>("tp:prefs")?.vaPercent).toBe(75);
  });

  it("a QuotaExceededError: one toast for the record and the memory, another only after a good write", () => {
    const told: string[] = [];
    const keeper = new PrefsKeeper(pageKeeperDeps("tp:prefs", (m) => told.push(m)));
    const full = quota((k) => k === "tp:prefs" || k.startsWith("symprefs:"));
    let prefs = start();
    for (const va of [61, 62, 63]) {
      prefs = patchedPrefs(prefs, { vaPercent: va });
      keeper.save(prefs, "ES");
    }
    expect(told).toHaveLength(1);
    expect(told[0]).toBe("There is no room left in the program's storage, so the change was not saved.");
    expect(localStorage.getItem("tp:prefs")).toBeNull();

    full.refusing = false;
    keeper.save(patchedPrefs(prefs, { vaPercent: 64 }), "ES");
    expect(readStore<Record<string, unknown>>("tp:prefs")?.vaPercent).toBe(64);
    full.refusing = true;
    keeper.save(patchedPrefs(prefs, { vaPercent: 65 }), "ES");
    expect(told).toHaveLength(2);
  });

  it("a workspace hand-over writes the look over the stored record, names it and reloads; a refusal keeps running", () => {
    const reload = vi.fn();
    const told: string[] = [];
    const deps = { ...pageKeeperDeps("tp:prefs:chart-2", (m) => told.push(m)), reload };
    writeStore("tp:prefs:chart-2", { vaPercent: 70, themeName: "dark" });
    const full = quota((k) => k === "tp:prefs:chart-2");
    const keeper = new PrefsKeeper(deps);
    keeper.restart({ themeName: "calm" }, "Morning");
    expect(reload).not.toHaveBeenCalled();
    expect(told).toHaveLength(1);

    full.refusing = false;
    keeper.restart({ themeName: "calm" }, "Morning");
    expect(readStore("tp:prefs:chart-2")).toEqual({ vaPercent: 70, themeName: "calm" });
    expect(localStorage.getItem("tp:ws-restart-name:tp:prefs:chart-2")).toBe("Morning");
    expect(reload).toHaveBeenCalledOnce();
    // Nothing is saved over the handed-over record before the page reloads.
    keeper.save(start({ themeName: "dark" }), "ES");
    expect(readStore("tp:prefs:chart-2")).toEqual({ vaPercent: 70, themeName: "calm" });
  });
});
