import { describe, expect, it } from "vitest";
import { readChartPrefs, storedRecordOf } from "../chart-window/prefs/viewPrefs";
import { allOffPrefs } from "../chart-window/prefs/chartPrefs";
import { colorSetKeys, defaultSetStyle, stampSetColor, updateProfileSetStyle } from "./profileSets";
import { footprintVolumeStyle, mergeStylePatch, type ProfileStyle, type VolumeColumnStyle } from "./style";
import {
  editableColumns,
  imbalanceFloorFromEntry,
  imbalanceRatioFromEntry,
  movedOrder,
  moveColumn,
  orderRows,
  paintFromSetPatch,
  styleSummary,
  tierMidPct,
  tierPctFromEntry,
  undoPaintPatch,
  withFootprint,
} from "./stylePanel";

describe("number boxes", () => {
  it.each([
    // typed, the other cut, stored
    ["80", 30, 70],
    ["45.6", 30, 46],
    ["-5", 30, 0],
    ["", 30, 0],
    ["abc", 10, 0],
    ["100", 0, 100],
    ["50", 100, 0],
  ])("a tier cut typed %j beside %i stores %i", (typed, other, stored) => {
    expect(tierPctFromEntry(typed, other)).toBe(stored);
  });

  it("shows the mid share, never below 0", () => {
    expect(tierMidPct(70, 30)).toBe(0);
    expect(tierMidPct(20, 30)).toBe(50);
    expect(tierMidPct(80, 30)).toBe(0);
  });

  it.each([
    ["50", 100],
    ["2000", 1000],
    ["", 300],
    ["x", 300],
    ["312.4", 312],
    ["300", 300],
  ])('"Ratio %" typed %j stores %i', (typed, stored) => expect(imbalanceRatioFromEntry(typed)).toBe(stored));

  it.each([
    ["", 0],
    ["x", 0],
    ["-3", 0],
    ["12.5", 13],
    ["250000", 100000],
    ["20", 20],
  ])('"Min volume" typed %j stores %i', (typed, stored) => expect(imbalanceFloorFromEntry(typed)).toBe(stored));
});

describe("paint from the set colour and its undo", () => {
  // A style with some of the painted keys and without others (vpocColor, cTpo*, volumes).
  const style: ProfileStyle = { ...defaultSetStyle, cVolHigh: "#111111", cDataMid: "#222222" };
  const patch = paintFromSetPatch(style, "#3a86ff");
  const painted = mergeStylePatch(style, patch);

  it("stamps every colour, with the volume columns, and keeps what it overwrote (null for absent keys)", () => {
    expect(painted).toMatchObject(stampSetColor({ ...style, volumes: editableColumns(style) }, "#3a86ff"));
    expect(painted.volumes).toHaveLength(1);
    const undo = painted.stampUndo as Record<string, unknown>;
    expect(Object.keys(undo).sort()).toEqual([...colorSetKeys].sort());
    expect(undo).toMatchObject({ cVolHigh: "#111111", cDataMid: "#222222", vpocColor: null, volumes: null });
  });

  it("undo gives back exactly the style before the paint: absent keys absent", () => {
    expect(mergeStylePatch(painted, undoPaintPatch(painted))).toEqual(style);
  });

  it("undo still removes the absent keys after the record was written and read back", () => {
    const sets = updateProfileSetStyle(readChartPrefs(allOffPrefs, ctx).prefs.profileSets, "rth", patch);
    const prefs = { ...readChartPrefs(allOffPrefs, ctx).prefs, profileSets: sets };
    const stored = JSON.parse(JSON.stringify(storedRecordOf(prefs)));
    const reread = readChartPrefs(stored, { ...ctx, hadOwnRecord: true }).prefs;
    const set = reread.profileSets.find((s) => s.id === "rth")!;
    expect((set.style.stampUndo as Record<string, unknown>).vpocColor).toBeNull();
    const undone = mergeStylePatch(set.style, undoPaintPatch(set.style));
    for (const k of ["vpocColor", "tpocLineColor", "cTpoHigh", "cCpMid", "volumes", "stampUndo"]) {
      expect(undone).not.toHaveProperty(k);
    }
    const before = prefs.profileSets.find((s) => s.id === "rth")!;
    expect(undone.vaEdgeColor).toBe((before.style.stampUndo as Record<string, unknown>).vaEdgeColor);
  });
});

const ctx = {
  isMain: true,
  startsEmpty: false,
  hadOwnRecord: false,
  marks: { volnumsRestore: true, railCollapse: true, continuousDefault: true },
};

describe("the volume column list", () => {
  const a: VolumeColumnStyle = { width: 1 };
  const fp: VolumeColumnStyle = { ...footprintVolumeStyle };
  const b: VolumeColumnStyle = { width: 2 };

  it("moves a column past the footprint to the next plain column; not past either end", () => {
    expect(moveColumn([a, fp, b], 0, 1)).toEqual([b, fp, a]);
    expect(moveColumn([a, fp, b], 2, -1)).toEqual([b, fp, a]);
    expect(moveColumn([a, fp, b], 2, 1)).toEqual([a, fp, b]);
    expect(moveColumn([a, fp, b], 0, -1)).toEqual([a, fp, b]);
  });

  it("footprint on appends one; off removes every footprint column", () => {
    expect(withFootprint([a], true)).toEqual([a, footprintVolumeStyle]);
    expect(withFootprint([fp, a, fp, b], false)).toEqual([a, b]);
  });

  it("edits the legacy single column as one column built from the style's keys", () => {
    const cols = editableColumns({ volWidth: 3, cVolHigh: "#010203" });
    expect(cols).toHaveLength(1);
    expect(cols[0]).toMatchObject({ width: 3, cHigh: "#010203" });
  });
});

describe("the order list", () => {
  const stored: ProfileStyle = { objectOrder: ["volume", "tpo", "cp", "data"] };

  it("shows the normalised order, only data and volume for a span set", () => {
    expect(orderRows(stored, false)).toEqual(["volume", "tpo", "cp", "data", "footprint", "cpdata", "expanded"]);
    expect(orderRows(stored, true)).toEqual(["volume", "data"]);
  });

  it("moves Volume past Data in a span set although hidden parts lie between them", () => {
    expect(movedOrder(stored, "data", -1, true)).toEqual([
      "data",
      "tpo",
      "cp",
      "volume",
      "footprint",
      "cpdata",
      "expanded",
    ]);
    expect(movedOrder(stored, "volume", -1, true)).toEqual(orderRows(stored, false));
  });
});

describe("style summary", () => {
  it.each([
    [{ ...defaultSetStyle }, false, "Tolvane, vol, VA"],
    [
      { ...defaultSetStyle, tpoColorScheme: "volume" as const, showExpanded: true, showData: true },
      false,
      "Classic, vol, exp, data, VA",
    ],
    [{ ...defaultSetStyle, showCurrentVol: true, showExpanded: true }, true, "Tolvane, vol, VA"],
  ])("%#: %s", (style, spanSet, text) => expect(styleSummary(style, spanSet)).toBe(text));
});
