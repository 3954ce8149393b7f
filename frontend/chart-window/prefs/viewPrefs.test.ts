import { describe, expect, it } from "vitest";
import { defaultProfileSets } from "../../chart/profileSets";
import { defaultDisplayOptions } from "../../chart/style";
import { allOffPrefs, featureToggleKeys } from "./chartPrefs";
import { closeTab, tabInstanceLabel } from "../../shell/tabs/tabs-model";
import { chartPrefsKey } from "../../store/chartKeys";
import { continuousDefaultMark } from "./loadPrefs";
import { applyLook, captureLook } from "../look";
import { patchedPrefs, readChartPrefs, storedRecordOf, type PrefsReadContext } from "./viewPrefs";

const marked: PrefsReadContext["marks"] = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const ctx: PrefsReadContext = { isMain: true, startsEmpty: false, hadOwnRecord: true, marks: marked };
const read = (stored: unknown, over: Partial<PrefsReadContext> = {}) => readChartPrefs(stored, { ...ctx, ...over });

describe("reading a stored record", () => {
  // [field, first start (the all-off record), missing (an empty record)]
  it.each([
    ["themeName", "dark", "dark"],
    ["showComposite", false, true],
    ["openFramework", "both", "tolvane"],
    ["ticksPerLevel", 2, 1],
    ["timezone", "local", "local"],
    ["showSetLegend", false, true],
    ["compositeRangeMode", "week", "custom"],
    ["compositeStartDate", "2025-12-21", ""],
    ["compositePeriod", 60, 30],
    ["autoRefsOn", false, true],
    ["cessationOn", false, true],
    ["priorCrossed", "keep", "keep"],
    ["holdLevels", true, false],
    ["ibConeDays", 21, null],
    ["ibZoneFillOpacity", 0.15, 0.09],
    ["bmEdgeWidth", 2, 0],
    ["autoCenterBias", 0.4, 0.5],
    ["vwapBandCount", 0, 0],
    ["selIndex", 999, 999],
    ["replaySpeed2", 3, 3],
  ] as const)("%s: %j at a first start, %j when missing", (field, first, missing) => {
    expect(read(allOffPrefs).prefs[field]).toEqual(first);
    expect(read({}).prefs[field]).toEqual(missing);
  });

  it("writes at a first start the all-off record with the missing values and the equity index roots", () => {
    const unmarked = { volnumsRestore: false, railCollapse: false, continuousDefault: false };
    const record = storedRecordOf(read(allOffPrefs, { marks: unmarked }).prefs);
    expect(record).toMatchObject({ timezone: "local", insightsW: 288, replaySpeed2: 3 });
    expect(record.continuousRoots).toEqual(["ES", "MES", "NQ", "MNQ", "RTY", "M2K", "YM", "MYM"]);
    for (const k of featureToggleKeys) expect(record[k]).toBe(false);
    expect((record.profileSets as { id: string }[]).map((s) => s.id)).toEqual([
      "set:1782128700838",
      "rth",
      "set:1782169498064",
    ]);
  });

  it("takes the sets, display and references as the defaults when they are missing", () => {
    const { prefs } = read({});
    expect(prefs.profileSets.map((s) => s.id)).toEqual(defaultProfileSets.map((s) => s.id));
    expect(prefs.display).toEqual(defaultDisplayOptions);
    expect(prefs.virginScope).toBe("same");
    expect(prefs.compositeStyle.blockMode).toBe(true);
  });

  it.each([
    ["an unknown theme", { themeName: "neon" }, "themeName", "dark"],
    ["a stored single view", { view: "single" }, "view", "multi"],
    ["a value-area percent above the slider", { vaPercent: 120 }, "vaPercent", 95],
    ["a period not offered", { periodMinutes: 7 }, "periodMinutes", 30],
    ["a minute outside the day", { sessionStart: 1450 }, "sessionStart", 10],
    ["the older complex cone mode", { ibConeMode: "complex" }, "ibConeMode", "program"],
    ["the older bands switch", { vwapBandsOn: true }, "vwapBandCount", 3],
    ["the older replay speed", { replaySpeed: 1 }, "replaySpeed2", 3],
    ["a naked VPOC width out of range", { virginLineWidth: 9 }, "virginLineWidth", 1.5],
    ["a crossed rule of dimming", { priorCrossed: "dim" }, "priorCrossed", "dim"],
    ["a crossed rule not known", { priorCrossed: "fade" }, "priorCrossed", "keep"],
    ["reference colours laid over the defaults", { refLineColors: { gap: "#123456" } }, "refLineColors", undefined],
  ] as const)("%s", (_name, stored, field, expected) => {
    const value = read(stored).prefs[field];
    if (field === "refLineColors") {
      expect(value).toMatchObject({ gap: "#123456", cessation: "#a855f7", priorHigh: "#8fb3d9" });
    } else {
      expect(value).toEqual(expected);
    }
  });

  it("writes back exactly the known fields: legacy and unknown ones are dropped", () => {
    const record = storedRecordOf(read({ replaySpeed: 2, vwapBandsOn: true, oldField: 1, vaPercent: 60 }).prefs);
    expect(record).toMatchObject({ vaPercent: 60, replaySpeed2: 4, vwapBandCount: 3 });
    for (const gone of ["replaySpeed", "vwapBandsOn", "oldField"]) expect(record).not.toHaveProperty(gone);
    // What is written reads back the same.
    expect(storedRecordOf(read(record).prefs)).toEqual(record);
  });

  it("applies each one-time reset only while its mark is missing, and says which marks to write", () => {
    const stored = { display: { showVolumeNumbers: false }, openSections: { refs: true }, continuousRoots: ["CL"] };
    const once = read(stored, { marks: { volnumsRestore: false, railCollapse: false, continuousDefault: false } });
    expect(once.prefs.display.showVolumeNumbers).toBe(true);
    expect(once.prefs.openSections).toEqual({});
    expect(once.prefs.continuousRoots).toEqual(expect.arrayContaining(["CL", "ES", "NQ"]));
    expect(once.writeMarks).toEqual({ volnumsRestore: true, railCollapse: true, continuousDefault: true });
    const later = read(stored);
    expect(later.prefs.display.showVolumeNumbers).toBe(false);
    expect(later.prefs.openSections).toEqual({ refs: true });
    expect(later.prefs.continuousRoots).toEqual(["CL"]);
    expect(later.writeMarks).toEqual({ volnumsRestore: false, railCollapse: false, continuousDefault: false });
  });

  it("starts the ticker from the boot root, empty for a chart that starts empty, else the stored one", () => {
    expect(read({ ibContract: "cl" }, { bootRoot: "NQ" }).prefs.ibContract).toBe("NQ");
    expect(read({ ibContract: "CL" }, { startsEmpty: true, hadOwnRecord: false }).prefs.ibContract).toBe("");
    expect(read({ ibContract: " cl " }).prefs.ibContract).toBe("CL");
    expect(read({}).prefs.ibContract).toBe("ES");
  });
});

describe("letter colours of the stored sets", () => {
  const colours = { cLetter: "#111111", cSingle: "#222222", cOut: "#333333" };
  it.each([
    ["kept without a stored colour mode (the written form)", undefined, true],
    ["kept for a custom colour mode", "custom", true],
    ["cleared for the set colour mode", "set", false],
    ["cleared for a theme colour mode", "theme", false],
  ])("%s", (_name, colorMode, kept) => {
    const set = { ...defaultProfileSets[0], style: { ...colours, ...(colorMode ? { colorMode } : {}) } };
    const style = read({ profileSets: [set] }).prefs.profileSets[0].style;
    expect(style).not.toHaveProperty("colorMode");
    if (kept) expect(style).toMatchObject(colours);
    else for (const k of Object.keys(colours)) expect(style).not.toHaveProperty(k);
  });

  it("survive a restart: written and read again unchanged", () => {
    const set = { ...defaultProfileSets[0], style: { ...colours, colorMode: "custom" } };
    const first = read({ profileSets: [set] }).prefs;
    const again = read(JSON.parse(JSON.stringify(storedRecordOf(first)))).prefs;
    expect(again.profileSets[0].style).toMatchObject(colours);
  });
});

describe("changes and looks", () => {
  const base = read({}).prefs;

  it("reads a patched field as a stored one and keeps every other field's identity", () => {
    const next = patchedPrefs(base, { vaPercent: 20, view: "single", nonsense: 1 });
    expect(next.vaPercent).toBe(30);
    expect(next.view).toBe("multi");
    expect(next).not.toHaveProperty("nonsense");
    expect(next.profileSets).toBe(base.profileSets);
    expect(next.display).toBe(base.display);
  });

  it("captures the look's fields and applies them back, theme by its id, state passed through", () => {
    const look = captureLook(patchedPrefs(base, { themeName: "calm", vaPercent: 55 }), { vwapAnchored: true });
    expect(look).toMatchObject({ theme: "calm", vaPercent: 55, vwapAnchored: true });
    expect(look).not.toHaveProperty("compositeExtras");
    const applied = applyLook(base, { ...look, view: "single", selIndex: 3 });
    expect(applied.prefs).toMatchObject({ themeName: "calm", vaPercent: 55, view: "multi", selIndex: 999 });
    expect(applied.state).toEqual({ vwapAnchored: true });
  });
});

describe("per-chart keys", () => {
  it("keeps main's second tab apart from chart-2's second tab", () => {
    const mains = chartPrefsKey(tabInstanceLabel("main", "tab-2")!);
    const extras = chartPrefsKey(tabInstanceLabel("chart-2", "tab-2")!);
    expect(mains).toBe("tp:prefs:tab-2");
    expect(extras).toBe("tp:prefs:chart-2:tab-2");
    expect(continuousDefaultMark(mains)).not.toBe(continuousDefaultMark(extras));
    expect(chartPrefsKey("main")).toBe("tp:prefs");
    expect(chartPrefsKey("chart-2")).toBe("tp:prefs:chart-2");
  });

  it("closing chart-2's tab removes its own record only", () => {
    const state = {
      tabs: [
        { id: "main", label: "Chart 1" },
        { id: "tab-2", label: "Chart 2", instanceLabel: tabInstanceLabel("chart-2", "tab-2") },
      ],
      active: "tab-2",
      next: 3,
    };
    expect(closeTab(state, "tab-2")?.removeKeys).toEqual(["tp:prefs:chart-2:tab-2"]);
  });
});
