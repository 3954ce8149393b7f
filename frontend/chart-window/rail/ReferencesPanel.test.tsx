// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import type { LevelLine } from "../../analytics/levelLines";
import { sampleDataset } from "../../chart/chartDefaults";
import type { ProfileSet } from "../../chart/profileSets";
import { allOffPrefs } from "../prefs/chartPrefs";
import type { HeldReference, ManualZone } from "../prefs/levelSets";
import { patchedPrefs, readChartPrefs, type ChartViewPrefs } from "../prefs/viewPrefs";
import { chartDisplayZone } from "../useDisplayZone";
import type { WorkspacesApi } from "../useWorkspaces";
import type { RailContext } from "./railTabs";
import { ReferencesPanel, type PanelLevels } from "./ReferencesPanel";
import {
  clearHeldText,
  lvnThresholdOf,
  priorWidthOf,
  sourceChecked,
  toggledFold,
  withListed,
  withSource,
} from "./referencesRules";

afterEach(cleanup);

const NOW = Date.UTC(2026, 5, 17, 18);
const dataset = sampleDataset(42, NOW);
const firstStart = readChartPrefs(allOffPrefs, {
  isMain: true,
  startsEmpty: false,
  hadOwnRecord: false,
  marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
}).prefs;

const set = (id: string, name: string, color: string): ProfileSet => ({
  ...firstStart.profileSets[0]!,
  id,
  name,
  color,
  span: undefined,
});
const sets = [set("rth", "RTH", "#3a86ff"), set("on", "ON", "#ff9f1c"), set("eu", "EU", "#2ec4b6")];
const ids = sets.map((s) => s.id);

const held = (n: number): HeldReference[] =>
  Array.from({ length: n }, (_, i) => ({
    key: `weak|rth|high|${100 + i}`,
    side: "high",
    anchor: 100 + i,
    letter: 0.25,
    originTs: 0,
    label: `Weak High ${100 + i}`,
  }));

const line = (id: string, patch: Partial<LevelLine> = {}): LevelLine => ({
  id,
  price: 5012.25,
  label: "Line",
  color: "#35c5d8",
  style: "solid",
  source: "manual",
  kind: "custom",
  ...patch,
});
const zone: ManualZone = {
  id: "z:1",
  top: 5020.5,
  bottom: 5010,
  label: "VA zone",
  color: "#35c5d8",
  source: "manual",
};

const workspaces = {} as WorkspacesApi;

interface Harness {
  prefs: ChartViewPrefs;
  levels: { held: readonly HeldReference[]; lines: LevelLine[]; zones: ManualZone[] };
  exportLevelSet: Mock<() => void>;
  importLevelSetFile: Mock<(file: Blob) => Promise<void>>;
}

function renderPanel(
  patch: Partial<ChartViewPrefs> = {},
  start: { held?: readonly HeldReference[]; lines?: LevelLine[]; zones?: ManualZone[] } = {},
) {
  const h: Harness = {
    prefs: patchedPrefs(firstStart, { profileSets: sets, openSections: { References: true }, ...patch }),
    levels: { held: start.held ?? [], lines: start.lines ?? [], zones: start.zones ?? [] },
    exportLevelSet: vi.fn<() => void>(),
    importLevelSetFile: vi.fn<(file: Blob) => Promise<void>>(async () => {}),
  };
  function Panel() {
    const [prefs, setState] = useState(h.prefs);
    const [lv, setLv] = useState(h.levels);
    const [folded, setFolded] = useState<ReadonlySet<string>>(() => new Set());
    const apply = <T,>(prev: T, next: T | ((p: T) => T)) =>
      typeof next === "function" ? (next as (p: T) => T)(prev) : next;
    const update = (patch: Partial<Harness["levels"]>) =>
      setLv((s) => {
        h.levels = { ...s, ...patch };
        return h.levels;
      });
    const store: PanelLevels = {
      heldLevels: lv.held,
      manualLines: lv.lines,
      manualZones: lv.zones,
      setHeldLevels: (next) => update({ held: apply(lv.held, next) }),
      setManualLines: (next) => update({ lines: apply(lv.lines, next) }),
      setManualZones: (next) => update({ zones: apply(lv.zones, next) }),
      exportLevelSet: h.exportLevelSet,
      importLevelSetFile: h.importLevelSetFile,
    };
    const ctx: RailContext = {
      prefs,
      setPrefs: (p) =>
        setState((s) => {
          h.prefs = patchedPrefs(s, p);
          return h.prefs;
        }),
      view: null,
      dataset,
      zone: chartDisplayZone(prefs.timezone, NOW),
      prefsKey: "tp:prefs",
      workspaces,
      toast: vi.fn(),
      dropPriceRange: vi.fn(),
      precision: 2,
      levels: { store, collapsedRefs: folded, toggleRefPanel: (id) => setFolded((s) => toggledFold(s, id)) },
    };
    return <ReferencesPanel {...ctx} />;
  }
  render(<Panel />);
  return h;
}

const family = (id: string) => within(document.querySelector<HTMLElement>(`[data-ref-family="${id}"]`)!);
const checks = (group: string) =>
  within(screen.getByRole("group", { name: group }))
    .getAllByRole("checkbox")
    .map((c) => (c as HTMLInputElement).checked);
const check = (group: string, name: string) =>
  fireEvent.click(within(screen.getByRole("group", { name: group })).getByRole("checkbox", { name }));

describe("the References rules", () => {
  it("a weak set's sources: no entry reads every set; an entry back to every set is removed", () => {
    expect(sourceChecked({}, "rth", "on")).toBe(true);
    const off = withSource({}, "rth", "on", false, ids);
    expect(off).toEqual({ rth: ["rth", "eu"] });
    expect(sourceChecked(off, "rth", "on")).toBe(false);
    expect(withSource(off, "rth", "on", true, ids)).toEqual({});
    // Other sets' entries are kept; an id checked again moves to the end.
    expect(withSource({ on: ["on"], rth: ["eu"] }, "rth", "rth", true, ids)).toEqual({
      on: ["on"],
      rth: ["eu", "rth"],
    });
  });

  it.each([
    ["0", 1],
    ["abc", 1],
    ["", 1],
    ["150.7", 150],
    ["-3", 1],
    ["200", 200],
  ])("an LVN threshold typed %j stores %d", (text, want) => expect(lvnThresholdOf(text)).toBe(want));

  it.each([
    ["10", 6],
    ["0.1", 0.5],
    ["", 1.5],
    ["x", 1.5],
    ["2.5", 2.5],
  ])("a prior line width typed %j stores %d", (text, want) => expect(priorWidthOf(text)).toBe(want));

  it("the held button counts its levels", () => {
    expect(clearHeldText(1)).toBe("Clear 1 held level");
    expect(clearHeldText(3)).toBe("Clear 3 held levels");
  });

  it("a listed id is added once, at the end", () => {
    expect(withListed(["a", "b"], "a", true)).toEqual(["b", "a"]);
    expect(withListed(["a", "b"], "a", false)).toEqual(["b"]);
    expect(withListed([], "a", true)).toEqual(["a"]);
  });
});

describe("the References section", () => {
  it("naked VPOC sets: empty checks every set, an uncheck stores the others, checking all keeps the full list", () => {
    const h = renderPanel({ autoRefsOn: true, virginGenSets: [] });
    const group = "Naked VPOC generate for sets";
    expect(checks(group)).toEqual([true, true, true]);
    check(group, "ON");
    expect(h.prefs.virginGenSets).toEqual(["rth", "eu"]);
    expect(checks(group)).toEqual([true, false, true]);
    check(group, "ON");
    expect(h.prefs.virginGenSets).toEqual(["rth", "eu", "on"]);
    expect(checks(group)).toEqual([true, true, true]);
  });

  it("weak references: no generating set asks for one; a source unchecked and checked again leaves no entry", () => {
    const h = renderPanel({ weakRefsOn: true, weakGenSets: [] });
    const weak = family("weak");
    expect(weak.getByText("Pick a set under Generate for sets first.")).toBeTruthy();
    check("Weak references generate for sets", "ON");
    expect(h.prefs.weakGenSets).toEqual(["on"]);
    const reads = within(screen.getByRole("group", { name: "ON reads" }));
    const own = reads.getByRole("checkbox", { name: "ON (own prior day)" }) as HTMLInputElement;
    expect(own.checked).toBe(true);
    fireEvent.click(reads.getByRole("checkbox", { name: "EU" }));
    expect(h.prefs.weakSourceSets).toEqual({ on: ["rth", "on"] });
    fireEvent.click(reads.getByRole("checkbox", { name: "EU" }));
    expect(h.prefs.weakSourceSets).toEqual({});
  });

  it("clearing sets show only for the specific scope, with their note", () => {
    const h = renderPanel({ poorRefsOn: true, poorScope: "same", poorRepairSets: [] });
    const poor = family("poor");
    expect(poor.queryByRole("group", { name: "Poor references clearing sets" })).toBeNull();
    fireEvent.change(poor.getByRole("combobox", { name: "Poor reference return scope" }), {
      target: { value: "2" },
    });
    expect(h.prefs.poorScope).toBe("specific");
    check("Poor references clearing sets", "EU");
    expect(h.prefs.poorRepairSets).toEqual(["eu"]);
    expect(poor.getByText("Whichever checked set trades 2 letters through clears it.")).toBeTruthy();
  });

  it("LVN thresholds and the prior line width are read as typed, the box keeping the text until it leaves", () => {
    const h = renderPanel({ lvnOn: true, priorLevelsOn: true });
    const interior = screen.getByRole("spinbutton", { name: "Interior LVN threshold (contracts)" });
    for (const [text, want] of [
      ["0", 1],
      ["150.7", 150],
    ] as const) {
      fireEvent.change(interior, { target: { value: text } });
      expect(h.prefs.lvnInteriorMax).toBe(want);
    }
    expect((interior as HTMLInputElement).value).toBe("150.7");
    fireEvent.blur(interior);
    expect((interior as HTMLInputElement).value).toBe("150");
    const width = screen.getByRole("spinbutton", { name: "Prior level line width" });
    for (const [text, want] of [
      ["10", 6],
      ["0.1", 0.5],
      ["", 1.5],
    ] as const) {
      fireEvent.change(width, { target: { value: text } });
      expect(h.prefs.priorLineWidth).toBe(want);
    }
  });

  it("a family switched off keeps its settings and shows them again unless folded", () => {
    const h = renderPanel({ singlePrintsOn: true, spGenSets: ["on"] });
    const sp = () => family("single");
    expect(sp().getByRole("group", { name: "Single prints generate for sets" })).toBeTruthy();
    fireEvent.click(sp().getByRole("switch", { name: "Single Prints" }));
    expect(h.prefs.singlePrintsOn).toBe(false);
    expect(sp().queryByRole("button", { name: "Settings" })).toBeNull();
    expect(sp().queryByRole("group", { name: "Single prints generate for sets" })).toBeNull();
    fireEvent.click(sp().getByRole("switch", { name: "Single Prints" }));
    expect(checks("Single prints generate for sets")).toEqual([false, true, false]);
    const fold = sp().getByRole("button", { name: "Settings" });
    expect(fold.textContent).toBe("▾");
    fireEvent.click(fold);
    expect(sp().getByRole("button", { name: "Settings" }).textContent).toBe("▸");
    expect(sp().queryByRole("group", { name: "Single prints generate for sets" })).toBeNull();
  });

  it("the naked VPOC line colour: set colour by default, a colour box once unchecked", () => {
    const h = renderPanel({ autoRefsOn: true, refLineColors: { ...firstStart.refLineColors, virgin: "set" } });
    const v = family("virgin");
    expect(v.queryByRole("button", { name: "Choose naked VPOC line color" })).toBeNull();
    fireEvent.click(v.getAllByRole("checkbox", { name: "Use set color" })[0]!);
    expect(h.prefs.refLineColors.virgin).toBe("#ff8c42");
    // The other colours of the map are kept.
    expect(h.prefs.refLineColors.weakHigh).toBe(firstStart.refLineColors.weakHigh);
    expect(v.getByRole("button", { name: "Choose naked VPOC line color" })).toBeTruthy();
  });

  it("the prior grid writes period:kind ids; the set row is disabled until a set is chosen", () => {
    const h = renderPanel({ priorLevelsOn: true, priorLevelSet: ["day:high"], priorSetId: null });
    fireEvent.click(screen.getByRole("checkbox", { name: "Prior week VAL" }));
    expect(h.prefs.priorLevelSet).toEqual(["day:high", "week:val"]);
    fireEvent.click(screen.getByRole("checkbox", { name: "Prior day H" }));
    expect(h.prefs.priorLevelSet).toEqual(["week:val"]);
    const setHigh = screen.getByRole("checkbox", { name: "Set prior day H" }) as HTMLInputElement;
    expect(setHigh.disabled).toBe(true);
    fireEvent.change(screen.getByRole("combobox", { name: "Prior day of another set" }), { target: { value: "on" } });
    expect(h.prefs.priorSetId).toBe("on");
    fireEvent.click(screen.getByRole("checkbox", { name: "Set prior day POC" }));
    expect(h.prefs.priorSetKinds).toEqual([...firstStart.priorSetKinds.filter((k) => k !== "poc"), "poc"]);
    fireEvent.change(screen.getByRole("combobox", { name: "Prior day from" }), { target: { value: "1" } });
    expect(h.prefs.priorDaySetId).toBe("on");
  });

  it.each([
    [1, "Clear 1 held level"],
    [3, "Clear 3 held levels"],
  ])("with %d held levels the button reads %j and empties them", (n, text) => {
    const h = renderPanel({ holdLevels: true }, { held: held(n) });
    fireEvent.click(screen.getByRole("button", { name: text }));
    expect(h.levels.held).toEqual([]);
    expect(screen.queryByRole("button", { name: /^Clear/ })).toBeNull();
  });

  it("hold off hides carry and the clear button; the switches write their preferences", () => {
    const h = renderPanel({ holdLevels: false, carryLevels: false }, { held: held(2) });
    expect(screen.queryByRole("switch", { name: "Carry held levels across symbol change" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Clear 2 held levels" })).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Hold levels" }));
    expect(h.prefs.holdLevels).toBe(true);
    fireEvent.click(screen.getByRole("switch", { name: "Carry held levels across symbol change" }));
    expect(h.prefs.carryLevels).toBe(true);
  });

  it("manual lines and zones: edits, style flip, removal, and the level-set files", async () => {
    renderPanel();
    const manual = () => family("manual");
    expect(manual().queryByRole("button", { name: /Export levels/ })).toBeNull();
    expect(manual().getByRole("button", { name: /Import levels/ })).toBeTruthy();
    cleanup();
    const h2 = renderPanel({}, { lines: [line("m:1"), line("m:2", { style: "dashed", price: 5000 })], zones: [zone] });
    const rows = within(screen.getByRole("list", { name: "Manual lines" })).getAllByRole("listitem");
    expect(within(rows[0]!).getByText("5012.25")).toBeTruthy();
    const [toSolid] = within(rows[1]!).getAllByRole("button", { name: "Toggle dashed" });
    expect(toSolid!.textContent).toBe("┈");
    fireEvent.click(toSolid!);
    expect(h2.levels.lines[1]!.style).toBe("solid");
    fireEvent.change(within(rows[0]!).getByRole("textbox", { name: "Line label" }), { target: { value: "Pivot" } });
    const note = within(rows[0]!).getByPlaceholderText("Why this level? Shows when you hover the line.");
    expect(note.getAttribute("maxlength")).toBe("500");
    fireEvent.change(note, { target: { value: "Held twice" } });
    expect(h2.levels.lines[0]).toMatchObject({ id: "m:1", label: "Pivot", note: "Held twice" });
    fireEvent.click(within(rows[1]!).getByRole("button", { name: "Remove" }));
    expect(h2.levels.lines.map((l) => l.id)).toEqual(["m:1"]);

    const zoneRow = within(screen.getByRole("list", { name: "Manual zones" })).getByRole("listitem");
    expect(within(zoneRow).getByText("5010.00–5020.50")).toBeTruthy();
    fireEvent.click(within(zoneRow).getByRole("button", { name: "Remove" }));
    expect(h2.levels.zones).toEqual([]);

    fireEvent.click(manual().getByRole("button", { name: /Export levels/ }));
    expect(h2.exportLevelSet).toHaveBeenCalledTimes(1);
    const input = document.querySelector<HTMLInputElement>("[data-level-set-file]")!;
    expect(input.accept).toBe(".json,application/json");
    const file = new File(["{}"], "levels.json", { type: "application/json" });
    await act(async () => {
      fireEvent.change(input, { target: { files: [file] } });
    });
    expect(h2.importLevelSetFile).toHaveBeenCalledWith(file);
  });

  it("label size and its fixed switch write the display options", () => {
    const h = renderPanel();
    fireEvent.click(screen.getByRole("switch", { name: "Fixed reference label size" }));
    expect(h.prefs.display.refTextFixed).toBe(true);
    expect((screen.getByRole("slider", { name: "Reference label size" }) as HTMLInputElement).value).toBe("12");
  });
});
