import { describe, expect, it } from "vitest";
import { readRefs } from "./levels-store";
import { applyLook } from "./look";
import { normalizeManualLines, normalizeManualZones } from "./prefs/levelSets";
import { patchedPrefs, readChartPrefs } from "./prefs/viewPrefs";

const base = readChartPrefs(
  {},
  {
    isMain: true,
    startsEmpty: false,
    hadOwnRecord: true,
    marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
  },
).prefs;

describe("applyLook", () => {
  it("of a look holding only view single sets the multi view and changes nothing else", () => {
    const from = patchedPrefs(base, { view: "composite", themeName: "calm", vaPercent: 55 });
    const applied = applyLook(from, { view: "single" });
    expect(applied.prefs).toEqual({ ...from, view: "multi" });
    expect(applied.state).toEqual({});
    expect(applied.droppedDrawings).toBe(0);
  });

  it("reads the drawings, lines and zones as stored lists are, leaving out what cannot be read", () => {
    const hline = { id: "d:1", tool: "hline", points: [{ xf: 0, price: 100 }], color: "#e8b04b" };
    const trend = {
      id: "c:1",
      tool: "trendline",
      points: [
        { xf: 10, price: 100 },
        { xf: 50, price: 101 },
      ],
    };
    const applied = applyLook(base, {
      drawings: [hline, { id: "d:2", tool: "hline", points: [] }, "junk", hline],
      cameraDrawings: [trend, { tool: "trendline" }],
      manualLines: [
        { id: "m:1", price: 4500.25, label: "  Weekly  ", color: "red", style: "dashed", note: " keep " },
        { id: "m:2", price: -1 },
        { id: "m:3", price: "4500" },
        null,
        { price: 4510, label: "", color: "#00ff00", createdAt: 7 },
      ],
      manualZones: [
        { id: "z:1", top: 4490, bottom: 4495, label: "Box", color: "#112233" },
        { id: "z:2", top: 4490, bottom: 0 },
        [4490, 4495],
      ],
      vwapAnchored: "yes",
      vwapAnchorPeriod: 3.7,
    });
    const { state } = applied;
    expect(state.drawings?.map((d) => d.id)).toEqual(["d:1"]);
    expect(state.cameraDrawings?.map((d) => d.id)).toEqual(["c:1"]);
    expect(applied.droppedDrawings).toBe(4);
    expect(state.manualLines).toEqual([
      {
        id: "m:1",
        price: 4500.25,
        label: "Weekly",
        color: "#35c5d8",
        style: "dashed",
        source: "manual",
        kind: "custom",
        note: "keep",
      },
      {
        id: "m:stored:4",
        price: 4510,
        label: "Line",
        color: "#00ff00",
        style: "solid",
        source: "manual",
        kind: "custom",
        createdAt: 7,
      },
    ]);
    expect(state.manualZones).toEqual([
      { id: "z:1", top: 4495, bottom: 4490, label: "Box", color: "#112233", source: "manual" },
    ]);
    // A field of the wrong type is left to the chart.
    expect("vwapAnchored" in state).toBe(false);
    expect(state.vwapAnchorPeriod).toBe(3);
  });

  it("reads a list field that is not a list as an empty list", () => {
    const { state } = applyLook(base, { drawings: { a: 1 }, manualLines: "none", manualZones: 4 });
    expect(state).toEqual({ drawings: [], manualLines: [], manualZones: [] });
  });
});

describe("the chart's own lines and zones", () => {
  it("keep the first of a repeated id", () => {
    const lines = normalizeManualLines([
      { id: "a", price: 1, label: "first" },
      { id: "a", price: 2, label: "second" },
    ]);
    expect(lines.map((l) => l.label)).toEqual(["first"]);
    expect(normalizeManualZones([{ id: "z", top: 2, bottom: 1 }])[0].label).toBe("Zone");
  });

  it("are read from the store by the same rules, an older list of lines included", () => {
    const stored = {
      lines: [
        { id: "m:1", price: 10 },
        { id: "m:2", price: 0 },
      ],
      zones: [{ id: "z", top: "x" }],
    };
    expect(readRefs(stored).lines.map((l) => l.id)).toEqual(["m:1"]);
    expect(readRefs(stored).zones).toEqual([]);
    expect(readRefs([{ id: "m:9", price: 3 }]).lines.map((l) => l.id)).toEqual(["m:9"]);
    expect(readRefs("junk")).toEqual({ lines: [], zones: [] });
  });
});
