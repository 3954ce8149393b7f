import { describe, expect, it } from "vitest";
import { defaultLabelPlacement, tpoToolColor, tpoToolKind } from "./drawTools";
import {
  chartDrawingId,
  droppedDrawingsText,
  labelPlacement,
  levelDrawingId,
  normalizeTpoDrawings,
  parseTpoDrawings,
  type DrawingListKind,
} from "./tpoDrawing";

const pt = (xf: number, price: number, extra: object = {}) => ({ xf, price, ...extra });
const line = (id: string, extra: object = {}) => ({
  id,
  tool: "trendline",
  points: [pt(10, 100), pt(50, 101)],
  color: "#e8b04b",
  ...extra,
});

describe("reading stored drawing lists", () => {
  type Case = [string, DrawingListKind, unknown, { ids: string[]; dropped: number }];
  const cases: Case[] = [
    ["a list that is not a list is empty", "chart", { id: "x" }, { ids: [], dropped: 0 }],
    ["null is empty", "level", null, { ids: [], dropped: 0 }],
    [
      "records without a text id are left out",
      "chart",
      [line("a"), line(""), { ...line("b"), id: 7 }],
      { ids: ["a"], dropped: 2 },
    ],
    ["a record that is not a record is left out", "chart", [line("a"), "x", null, [1]], { ids: ["a"], dropped: 3 }],
    [
      "an unknown tool, the cursor and the measure band are no drawings",
      "chart",
      [line("a"), line("b", { tool: "laser" }), line("c", { tool: "cursor" }), line("d", { tool: "measure" })],
      { ids: ["a"], dropped: 3 },
    ],
    [
      "a segment needs exactly two finite points",
      "chart",
      [
        line("a", { points: [pt(1, 1)] }),
        line("b", { points: [pt(1, 1), pt(2, NaN)] }),
        line("c", { points: [pt(1, 1), { xf: "2", price: 3 }] }),
        line("d", { points: [pt(1, 1), pt(2, 2), pt(3, 3)] }),
        line("e", { points: "none" }),
        line("f"),
      ],
      { ids: ["f"], dropped: 5 },
    ],
    [
      "point counts by tool",
      "chart",
      [
        line("pen1", { tool: "pen", points: [pt(1, 1)] }),
        line("pen3", { tool: "pen", points: [pt(1, 1), pt(2, 2), pt(3, 3)] }),
        line("rot2", { tool: "rotrect" }),
        line("rot3", { tool: "rotrect", points: [pt(1, 1), pt(2, 2), pt(3, 3)] }),
        line("long2", { tool: "long" }),
        line("note2", { tool: "note" }),
        line("note1", { tool: "note", points: [pt(1, 1)] }),
      ],
      { ids: ["pen3", "rot3", "long2", "note1"], dropped: 3 },
    ],
    [
      "the first of a repeated id wins",
      "chart",
      [line("a"), line("a", { color: "#ffffff" }), line("b")],
      { ids: ["a", "b"], dropped: 1 },
    ],
    [
      "a level-list record of another tool stays, known or not, with finite points",
      "level",
      [
        { id: "d:1", tool: "hline", points: [pt(0, 100)], color: "#e8b04b" },
        { id: "d:2", tool: "zone", points: [pt(0, 100), pt(0, 101)], color: "#e8b04b" },
        { id: "d:3", tool: "trendline", points: [pt(0, 100)], color: "#e8b04b" },
        { id: "d:4", tool: "zone", points: [pt(0, Infinity)], color: "#e8b04b" },
        { id: "d:5", tool: "zone", points: [], color: "#e8b04b" },
        { id: "d:6", tool: "hline", points: [pt(0, 1), pt(0, 2)], color: "#e8b04b" },
      ],
      { ids: ["d:1", "d:2", "d:3"], dropped: 3 },
    ],
  ];
  it.each(cases)("%s", (_name, list, value, want) => {
    const r = normalizeTpoDrawings(value, list);
    expect(r.drawings.map((d) => d.id)).toEqual(want.ids);
    expect(r.dropped).toBe(want.dropped);
  });

  it("keeps a record whose optional fields are bad, without those fields", () => {
    const stored = {
      ...line("a"),
      color: "url(#x)",
      width: -2,
      dash: "yes",
      fillColor: 12,
      fillOpacity: 3,
      text: 5,
      fontSize: NaN,
      labelSide: "middle",
      labelPlace: "below",
      labelStats: 0,
      labelPrice: false,
      hidden: "no",
      locked: true,
      extra: { big: true },
      points: [
        pt(1, 2, { pin: { date: "6/17/26", ddx: "x" } }),
        pt(3, 4, { pin: { date: "6/17/26", ddx: 4, setId: "rth" } }),
      ],
    };
    const [d] = normalizeTpoDrawings([stored], "chart").drawings;
    expect(d).toEqual({
      id: "a",
      tool: "trendline",
      color: "#e8b04b",
      fillOpacity: 1,
      labelPlace: "below",
      labelPrice: false,
      locked: true,
      points: [pt(1, 2), pt(3, 4, { pin: { date: "6/17/26", ddx: 4 } })],
    });
  });

  it("keeps every good field and a whole pin", () => {
    const good = {
      id: "cd:1:2",
      tool: "rect",
      points: [pt(1, 2, { pin: { date: "6/17/26", ddx: 1, setId: "rth", dx: 0.5 } }), pt(3, 4)],
      color: "#112233",
      width: 2.5,
      dash: true,
      fillColor: "rgba(1, 2, 3, 0.5)",
      fillOpacity: 0.3,
      text: "box",
      fontSize: 1.4,
      labelSide: "right",
      labelPlace: "above",
      labelStats: false,
      labelPrice: true,
      hidden: false,
      locked: false,
    };
    expect(normalizeTpoDrawings([good], "chart").drawings).toEqual([good]);
  });

  it.each([
    ["missing", null],
    ["empty", ""],
    ["not JSON", "[{"],
  ])("reads %s stored text as an empty list and reports nothing", (_name, text) => {
    expect(parseTpoDrawings(text, "level")).toEqual({ drawings: [], dropped: 0 });
  });

  it("counts the records left out in its message", () => {
    expect(droppedDrawingsText(1)).toBe("1 stored drawing could not be read and were left out.");
    expect(droppedDrawingsText(3)).toBe("3 stored drawings could not be read and were left out.");
  });
});

describe("the tool table", () => {
  it.each([
    ["cursor", "select", "#e8b04b", undefined],
    ["pen", "free", "#e8b04b", undefined],
    ["highlighter", "free", "#ffd166", undefined],
    ["arrowUp", "point", "#3ecf8e", undefined],
    ["hline", "point", "#e8b04b", { labelSide: "right", labelPlace: "above" }],
    ["hray", "point", "#e8b04b", { labelSide: "right", labelPlace: "above" }],
    ["rect", "segment", "#e8b04b", { labelSide: "left", labelPlace: "above" }],
    ["short", "segment", "#f0556f", undefined],
    ["priceNote", "text", "#e8b04b", undefined],
    ["measure", undefined, "#e8b04b", undefined],
  ])("%s: kind %s, colour %s, placement %j", (tool, kind, color, placement) => {
    expect(tpoToolKind(tool)).toBe(kind);
    expect(tpoToolColor(tool, "#e8b04b")).toBe(color);
    expect(defaultLabelPlacement(tool)).toEqual(placement);
  });

  it("places a label left for old level lines and boxes, right for every other tool, above by default", () => {
    expect(labelPlacement({ tool: "hline" })).toEqual({ side: "left", place: "above" });
    expect(labelPlacement({ tool: "rect" })).toEqual({ side: "left", place: "above" });
    expect(labelPlacement({ tool: "hray" })).toEqual({ side: "right", place: "above" });
    expect(labelPlacement({ tool: "hline", labelSide: "right", labelPlace: "below" })).toEqual({
      side: "right",
      place: "below",
    });
  });

  it("makes ids from the clock and a random integer up to 10000", () => {
    expect(chartDrawingId(1234, () => 0.99996)).toBe("cd:1234:10000");
    expect(levelDrawingId(99, () => 0.12344)).toBe("d:99:1234");
  });
});
