// Every tool's hit test at either side of its reach, on an identity projection
// (screen x = time, screen y = price), and the number rules of the tools.

import { describe, expect, it } from "vitest";
import type { Bar } from "../../analytics/types";
import type { GridDrawing } from "./gridDrawing";
import { gridDrawingTools, gridToolDef, newGridDrawing } from "./gridDrawingTools";
import { clipSegment, durationText, fibLevelText, gridPriceText, percentText, signedChangeText } from "./primitives";
import { addTableColumn, addTableRow, newGridTable, removeTableColumn, removeTableRow, setTableCell } from "./table";
import type { BarContext, PlotBounds, Projection } from "./toolDef";
import { extensionLevels, retracementLevels } from "./tools/fib";
import { anchoredVwapSeries, positionRisk, rangeVolumeProfile, riskRewardText } from "./tools/forecast";
import { regressionChannel } from "./tools/lines";
import { legRatio, ratioText } from "./tools/patterns";
import { arcThroughPoints, rotatedRectCorners } from "./tools/shapes";

const identity: Projection = { x: (t) => t, y: (p) => p };
const bounds: PlotBounds = { left: 0, right: 1000, top: 0, bottom: 600 };

/** Ten bars at times 0, 10, .. 90 closing at 100, 110, .. 190 (5 either side for high and low). */
const bars: Bar[] = Array.from({ length: 10 }, (_, i) => ({
  time: i * 10,
  open: 100 + i * 10,
  high: 105 + i * 10,
  low: 95 + i * 10,
  close: 100 + i * 10,
  volume: 1,
}));
const barCtx: BarContext = {
  bars,
  indexForTime: (t) => Math.round(t / 10),
};

const drawing = (tool: string, pts: [number, number][], extra: Partial<GridDrawing> = {}): GridDrawing => ({
  ...newGridDrawing(
    tool,
    pts.map(([time, price]) => ({ time, price })),
  ),
  ...extra,
});

const zigzag = (n: number): [number, number][] =>
  Array.from({ length: n }, (_, i) => [100 + i * 50, i % 2 === 0 ? 300 : 200]);

const s = Math.SQRT1_2;

interface HitRow {
  tool: string;
  pts: [number, number][];
  extra?: Partial<GridDrawing>;
  /** A point on the drawing's edge and the way out of it. */
  on: [number, number];
  dir: [number, number];
  /** The reach of the hit test from `on` (6 px for strokes; 0 for boxes that have none). */
  reach?: number;
}

const hitRows: HitRow[] = [
  {
    tool: "trendline",
    pts: [
      [100, 100],
      [300, 300],
    ],
    on: [200, 200],
    dir: [s, -s],
  },
  {
    tool: "ray",
    pts: [
      [100, 100],
      [200, 100],
    ],
    on: [5000, 100],
    dir: [0, 1],
  },
  {
    tool: "extended",
    pts: [
      [100, 100],
      [200, 100],
    ],
    on: [-5000, 100],
    dir: [0, 1],
  },
  {
    tool: "infoline",
    pts: [
      [100, 100],
      [300, 300],
    ],
    on: [200, 200],
    dir: [s, -s],
  },
  {
    tool: "trendangle",
    pts: [
      [100, 100],
      [300, 300],
    ],
    on: [200, 200],
    dir: [s, -s],
  },
  { tool: "hline", pts: [[100, 200]], on: [900, 200], dir: [0, 1] },
  { tool: "hray", pts: [[100, 200]], on: [500, 200], dir: [0, 1] },
  { tool: "vline", pts: [[300, 0]], on: [300, 400], dir: [1, 0] },
  { tool: "crossline", pts: [[300, 200]], on: [600, 200], dir: [0, 1] },
  {
    tool: "pchannel",
    pts: [
      [100, 300],
      [300, 300],
      [100, 200],
    ],
    on: [200, 300],
    dir: [0, 1],
  },
  {
    tool: "dchannel",
    pts: [
      [100, 300],
      [300, 300],
      [100, 200],
      [300, 200],
    ],
    on: [200, 300],
    dir: [0, 1],
  },
  {
    tool: "flatchannel",
    pts: [
      [100, 300],
      [300, 300],
      [100, 200],
    ],
    on: [200, 300],
    dir: [0, 1],
  },
  {
    tool: "pitchfork",
    pts: [
      [100, 300],
      [300, 200],
      [300, 400],
    ],
    on: [600, 400],
    dir: [0, 1],
  },
  {
    tool: "schiff",
    pts: [
      [100, 400],
      [300, 200],
      [300, 400],
    ],
    on: [600, 400],
    dir: [0, 1],
  },
  {
    tool: "mschiff",
    pts: [
      [100, 400],
      [300, 200],
      [300, 400],
    ],
    on: [600, 400],
    dir: [0, 1],
  },
  {
    tool: "inpitchfork",
    pts: [
      [100, 300],
      [300, 200],
      [300, 400],
    ],
    on: [600, 350],
    dir: [0, 1],
  },
  {
    tool: "fibretr",
    pts: [
      [100, 100],
      [300, 300],
    ],
    on: [500, 100],
    dir: [0, -1],
  },
  {
    tool: "fibext",
    pts: [
      [100, 100],
      [200, 200],
      [300, 150],
    ],
    on: [500, 411.8],
    dir: [0, 1],
  },
  {
    tool: "fibchannel",
    pts: [
      [100, 300],
      [300, 300],
      [100, 280],
    ],
    on: [200, 300],
    dir: [0, 1],
  },
  {
    tool: "regression",
    pts: [
      [0, 100],
      [90, 190],
    ],
    on: [45, 145],
    dir: [s, -s],
  },
  { tool: "avwap", pts: [[0, 100]], on: [40, 120], dir: [-0.4472136, 0.8944272] },
  {
    tool: "frvp",
    pts: [
      [0, 100],
      [90, 190],
    ],
    on: [0, 150],
    dir: [-1, 0],
  },
  { tool: "avp", pts: [[0, 100]], on: [0, 150], dir: [-1, 0] },
  { tool: "elliottImpulse", pts: zigzag(6), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "elliottCorrection", pts: zigzag(4), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "abcd", pts: zigzag(4), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "xabcd", pts: zigzag(5), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "cypher", pts: zigzag(5), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "threeDrives", pts: zigzag(6), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "trianglePattern", pts: zigzag(4), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "elliottTriangle", pts: zigzag(6), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "elliottWxy", pts: zigzag(4), on: [125, 250], dir: [-0.894427, -0.447214] },
  { tool: "elliottWxyxz", pts: zigzag(6), on: [125, 250], dir: [-0.894427, -0.447214] },
  {
    tool: "headShoulders",
    pts: [
      [100, 300],
      [150, 200],
      [200, 100],
      [250, 200],
      [300, 300],
    ],
    on: [600, 200],
    dir: [0, 1],
  },
  {
    tool: "cyclic",
    pts: [
      [100, 0],
      [150, 0],
    ],
    on: [250, 300],
    dir: [1, 0],
  },
  {
    tool: "timecycles",
    pts: [
      [100, 0],
      [150, 0],
    ],
    on: [250, 300],
    dir: [1, 0],
  },
  {
    tool: "sine",
    pts: [
      [100, 300],
      [200, 250],
    ],
    on: [100, 300],
    dir: [0, 1],
    reach: 8,
  },
  {
    tool: "longpos",
    pts: [
      [100, 300],
      [150, 350],
      [150, 200],
    ],
    on: [150, 250],
    dir: [1, 0],
  },
  {
    tool: "shortpos",
    pts: [
      [100, 300],
      [150, 200],
      [150, 350],
    ],
    on: [150, 250],
    dir: [1, 0],
  },
  {
    tool: "positionForecast",
    pts: [
      [100, 300],
      [200, 200],
    ],
    on: [200, 250],
    dir: [1, 0],
  },
  {
    tool: "sector",
    pts: [
      [300, 300],
      [400, 300],
      [300, 200],
    ],
    on: [300 + 100 * s, 300 - 100 * s],
    dir: [s, -s],
  },
  {
    tool: "phantombars",
    pts: [
      [100, 300],
      [240, 200],
    ],
    on: [240, 250],
    dir: [1, 0],
  },
  {
    tool: "barpattern",
    pts: [
      [0, 100],
      [30, 130],
      [500, 300],
    ],
    on: [630, 300],
    dir: [1, 0],
    reach: 0,
  },
  {
    tool: "rectangle",
    pts: [
      [100, 100],
      [200, 200],
    ],
    on: [200, 150],
    dir: [1, 0],
  },
  {
    tool: "rrect",
    pts: [
      [100, 300],
      [200, 300],
      [150, 250],
    ],
    on: [200, 275],
    dir: [1, 0],
  },
  {
    tool: "ellipse",
    pts: [
      [100, 100],
      [300, 200],
    ],
    on: [200, 200],
    dir: [0, 1],
  },
  {
    tool: "circle",
    pts: [
      [200, 200],
      [300, 200],
    ],
    on: [300, 200],
    dir: [1, 0],
  },
  {
    tool: "triangle",
    pts: [
      [100, 300],
      [200, 300],
      [150, 200],
    ],
    on: [150, 300],
    dir: [0, 1],
  },
  {
    tool: "arc",
    pts: [
      [100, 200],
      [200, 100],
      [300, 200],
    ],
    on: [200, 100],
    dir: [0, -1],
  },
  {
    tool: "curve",
    pts: [
      [100, 300],
      [200, 100],
      [300, 300],
    ],
    on: [200, 200],
    dir: [0, -1],
  },
  {
    tool: "polyline",
    pts: [
      [100, 300],
      [200, 200],
      [300, 300],
    ],
    on: [150, 250],
    dir: [-s, -s],
  },
  {
    tool: "path",
    pts: [
      [100, 300],
      [200, 200],
      [300, 300],
    ],
    on: [150, 250],
    dir: [-s, -s],
  },
  {
    tool: "brush",
    pts: [
      [100, 300],
      [200, 200],
      [300, 300],
    ],
    on: [150, 250],
    dir: [-s, -s],
    reach: 8,
  },
  {
    tool: "highlighter",
    pts: [
      [100, 300],
      [200, 200],
      [300, 300],
    ],
    on: [150, 250],
    dir: [-s, -s],
    reach: 10,
  },
  {
    tool: "hband",
    pts: [
      [100, 200],
      [300, 300],
    ],
    on: [500, 300],
    dir: [0, 1],
  },
  {
    tool: "vband",
    pts: [
      [100, 200],
      [300, 300],
    ],
    on: [300, 500],
    dir: [1, 0],
  },
  {
    tool: "measure",
    pts: [
      [100, 100],
      [200, 200],
    ],
    on: [200, 150],
    dir: [1, 0],
  },
  {
    tool: "priceRange",
    pts: [
      [100, 100],
      [200, 200],
    ],
    on: [150, 200],
    dir: [0, 1],
  },
  {
    tool: "dateRange",
    pts: [
      [100, 100],
      [200, 200],
    ],
    on: [200, 150],
    dir: [1, 0],
  },
  { tool: "pricelabel", pts: [[100, 200]], on: [161, 200], dir: [1, 0], reach: 0 },
  { tool: "pricenote", pts: [[100, 200]], extra: { text: "abc" }, on: [191, 200], dir: [1, 0], reach: 0 },
  { tool: "comment", pts: [[100, 200]], extra: { text: "abc" }, on: [100, 200], dir: [0, 1], reach: 7 },
  { tool: "callout", pts: [[100, 200]], extra: { text: "abc" }, on: [162, 170], dir: [1, 0], reach: 0 },
  { tool: "signpost", pts: [[100, 200]], extra: { text: "abc" }, on: [100, 185], dir: [-1, 0] },
  { tool: "pin", pts: [[100, 200]], on: [100, 188], dir: [0, -1], reach: 8 },
  { tool: "flagmark", pts: [[100, 200]], on: [100, 195], dir: [-1, 0] },
  { tool: "emoji", pts: [[100, 200]], on: [100, 200], dir: [1, 0], reach: 14 },
  { tool: "icon", pts: [[100, 200]], on: [100, 200], dir: [1, 0], reach: 10 },
  { tool: "text", pts: [[100, 200]], extra: { text: "abc" }, on: [125, 200], dir: [1, 0], reach: 0 },
  { tool: "note", pts: [[100, 200]], extra: { text: "abc" }, on: [142, 200], dir: [1, 0], reach: 0 },
  {
    tool: "image",
    pts: [
      [100, 100],
      [200, 200],
    ],
    on: [200, 150],
    dir: [1, 0],
  },
  { tool: "stickerbmp", pts: [[100, 200]], on: [100, 200], dir: [1, 0], reach: 32 },
  { tool: "table", pts: [[100, 100]], on: [388, 136], dir: [1, 0], reach: 0 },
];

const hits = (d: GridDrawing, x: number, y: number) => gridToolDef(d.tool)!.hitTest(d, x, y, identity, bounds, barCtx);

describe("the tool registry", () => {
  it("holds the 73 tools, each with a painter and a hit test, and every one in the hit table", () => {
    expect(gridDrawingTools).toHaveLength(73);
    expect(new Set(hitRows.map((r) => r.tool))).toEqual(new Set(gridDrawingTools.map((t) => t.id)));
    expect(gridToolDef("nope")).toBeUndefined();
  });

  it("gives a new table drawing an empty 3 × 3 table and copies of the points", () => {
    const pts = [{ time: 1, price: 2 }];
    const d = newGridDrawing("table", pts);
    expect(d.table).toEqual(newGridTable());
    expect(d.points).not.toBe(pts);
    expect(d.style).toEqual(gridToolDef("table")!.defaultStyle);
  });
});

describe("hit tests: inside the reach and just past it", () => {
  it.each(hitRows)("$tool", ({ tool, pts, extra, on, dir, reach = 6 }) => {
    const d = drawing(tool, pts, extra);
    const at = (k: number) => [on[0] + dir[0] * k, on[1] + dir[1] * k] as const;
    expect(hits(d, ...at(reach - 1)), "inside").toBe(true);
    expect(hits(d, ...at(reach + 1)), "outside").toBe(false);
  });

  it("keeps the special cases of some tools", () => {
    // A horizontal ray starts at its point; a disjoint channel is hit on its edges only.
    expect(hits(drawing("hray", [[100, 200]]), 90, 200)).toBe(false);
    expect(
      hits(
        drawing("dchannel", [
          [100, 300],
          [300, 300],
          [100, 200],
          [300, 200],
        ]),
        200,
        250,
      ),
    ).toBe(false);
    // A flat top/bottom is also hit inside.
    expect(
      hits(
        drawing("flatchannel", [
          [100, 300],
          [300, 300],
          [100, 200],
        ]),
        200,
        250,
      ),
    ).toBe(true);
    // Time cycles run forward only.
    expect(
      hits(
        drawing("timecycles", [
          [100, 0],
          [150, 0],
        ]),
        50,
        300,
      ),
    ).toBe(false);
    expect(
      hits(
        drawing("cyclic", [
          [100, 0],
          [150, 0],
        ]),
        50,
        300,
      ),
    ).toBe(true);
    // Emoji, icon and text keep their hit box without text.
    expect(hits(drawing("emoji", [[100, 200]]), 110, 190)).toBe(true);
    expect(hits(drawing("text", [[100, 200]]), 110, 200)).toBe(true);
    // An ellipse or circle under a pixel has no hit.
    expect(
      hits(
        drawing("ellipse", [
          [100, 100],
          [100.5, 200],
        ]),
        100,
        150,
      ),
    ).toBe(false);
    expect(
      hits(
        drawing("circle", [
          [100, 100],
          [100.5, 100],
        ]),
        100,
        100,
      ),
    ).toBe(false);
    // The tools that read bars answer false without them.
    const vwap = drawing("avwap", [[0, 100]]);
    expect(gridToolDef("avwap")!.hitTest(vwap, 40, 120, identity, bounds)).toBe(false);
    // Cyclic lines under 3 px apart are one line.
    expect(
      hits(
        drawing("cyclic", [
          [100, 0],
          [102, 0],
        ]),
        110,
        300,
      ),
    ).toBe(false);
    expect(
      hits(
        drawing("cyclic", [
          [100, 0],
          [102, 0],
        ]),
        104,
        300,
      ),
    ).toBe(true);
  });
});

describe("number texts", () => {
  it.each([
    [1.5, "+1.50"],
    [0, "+0.0000"],
    [-0.25, "-0.2500"],
    [-12, "-12.00"],
  ])("signedChangeText(%d) = %s", (v, t) => expect(signedChangeText(v)).toBe(t));

  it("writes percents of the first price, 0 from a first price of 0", () => {
    expect(percentText(5, 100)).toBe("+5.00%");
    expect(percentText(-5, -100)).toBe("-5.00%");
    expect(percentText(5, 0)).toBe("+0.00%");
  });

  it.each([
    [4512.25, "4512.3"],
    [12.345, "12.35"],
    [0.12345, "0.1235"],
  ])("gridPriceText(%d) = %s", (p, t) => expect(gridPriceText(p)).toBe(t));

  it("labels fib levels with a trimmed percent", () => {
    expect(fibLevelText(0.5, 100)).toBe("50%  100.00");
    expect(fibLevelText(0.236, 100)).toBe("23.6%  100.00");
  });

  it.each([
    [28 * 3_600_000, "1d 4h"],
    [200 * 60_000, "3h 20m"],
    [45 * 60_000, "45m"],
    [-45 * 60_000, "45m"],
    [2 * 86_400_000, "2d"],
    [3 * 3_600_000, "3h"],
    [0, "0m"],
  ])("durationText(%d) = %s", (ms, t) => expect(durationText(ms)).toBe(t));
});

describe("tool maths", () => {
  it("clips far lines to the plot before they are stroked", () => {
    const box = { left: 0, right: 100, top: 0, bottom: 50 };
    expect(clipSegment({ x: -1e5, y: 25 }, { x: 1e5, y: 25 }, box)).toEqual([
      { x: -2, y: 25 },
      { x: 102, y: 25 },
    ]);
    expect(clipSegment({ x: 10, y: 10 }, { x: 20, y: 20 }, box)).toEqual([
      { x: 10, y: 10 },
      { x: 20, y: 20 },
    ]);
    expect(clipSegment({ x: 200, y: 10 }, { x: 1e5, y: 10 }, box)).toBeNull();
    expect(clipSegment({ x: 50, y: -100 }, { x: 50, y: -10 }, box)).toBeNull();
  });

  it("draws no regression over a single bar and a flat band over a straight line", () => {
    expect(regressionChannel(bars, 3, 3)).toBeNull();
    const r = regressionChannel(bars, 0, 9)!;
    expect(r.slope).toBeCloseTo(10);
    expect(r.intercept).toBeCloseTo(100);
    expect(r.sigma).toBeCloseTo(0);
    // Two adjacent bars: a centre line with zero-width bands.
    expect(regressionChannel(bars, 4, 5)!.sigma).toBeCloseTo(0);
  });

  it("puts every retracement level on one line when both points share a price", () => {
    const d = drawing("fibretr", [
      [0, 150],
      [90, 150],
    ]);
    expect(new Set(retracementLevels(d).map((l) => l.price))).toEqual(new Set([150]));
    expect(retracementLevels(d)).toHaveLength(7);
    expect(
      extensionLevels(
        drawing("fibext", [
          [0, 100],
          [1, 110],
          [2, 105],
        ]),
      ).map((l) => l.price),
    ).toEqual([105, 108.82, 111.18, 115, 121.18, 131.18]);
  });

  it("shows no reward-to-risk while the risk is not above 0", () => {
    expect(riskRewardText("Long", positionRisk("long", 100, 100, 110))).toBe("Long  R:R —");
    expect(riskRewardText("Short", positionRisk("short", 100, 95, 90))).toBe("Short  R:R —");
    expect(riskRewardText("Long", positionRisk("long", 100, 95, 110))).toBe("Long  R:R 2.00");
    expect(riskRewardText("Short", positionRisk("short", 100, 104, 90))).toBe("Short  R:R 2.50");
  });

  it("anchors the VWAP at its bar and keeps the close while there is no volume", () => {
    expect(anchoredVwapSeries(bars, 8)).toEqual([180, 185]);
    const flat = bars.map((b) => ({ ...b, volume: 0 }));
    expect(anchoredVwapSeries(flat, 8)).toEqual([180, 190]);
  });

  it("builds a volume profile with its point of control and value area, none without a range", () => {
    const p = rangeVolumeProfile(bars, 0, 9)!;
    expect(p.lo).toBe(95);
    expect(p.hi).toBe(195);
    expect(p.volumes.reduce((a, b) => a + b, 0)).toBeCloseTo(10);
    let held = 0;
    for (let r = p.vaLow; r <= p.vaHigh; r++) held += p.volumes[r];
    expect(held).toBeGreaterThanOrEqual(7 - 1e-9);
    const flat = bars.map((b) => ({ ...b, high: 100, low: 100 }));
    expect(rangeVolumeProfile(flat, 0, 9)).toBeNull();
    const one = drawing("frvp", [
      [30, 100],
      [30, 100],
    ]);
    expect(gridToolDef("frvp")!.hitTest(one, 30, 130, identity, bounds, barCtx)).toBe(false);
  });

  it("writes leg ratios from the third point, none after a flat leg", () => {
    expect(legRatio([100, 110, 105], 2)).toBeCloseTo(0.5);
    expect(legRatio([100, 100, 105], 2)).toBeNull();
    expect(ratioText(0.5)).toBe("0.5");
    expect(ratioText(1.61803)).toBe("1.618");
    expect(ratioText(2)).toBe("2");
  });

  it("makes a rotated rectangle on its base and an arc through its three points", () => {
    expect(rotatedRectCorners({ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 5, y: 4 })).toEqual([
      { x: 0, y: 0 },
      { x: 10, y: 0 },
      { x: 10, y: 4 },
      { x: 0, y: 4 },
    ]);
    const arc = arcThroughPoints({ x: 100, y: 200 }, { x: 200, y: 100 }, { x: 300, y: 200 });
    expect(arc).toHaveLength(41);
    expect(arc[20].x).toBeCloseTo(200);
    expect(arc[20].y).toBeCloseTo(100);
    expect(arcThroughPoints({ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 2 })).toHaveLength(3);
  });
});

describe("the table model", () => {
  it("keeps 1..12 rows and 1..8 columns and refuses the 13th row and the 9th column", () => {
    let t = newGridTable();
    for (let i = 0; i < 20; i++) t = addTableRow(t);
    expect(t.rows).toBe(12);
    expect(addTableRow(t)).toBe(t);
    for (let i = 0; i < 20; i++) t = addTableColumn(t);
    expect(t.cols).toBe(8);
    expect(addTableColumn(t)).toBe(t);
    expect(t.cells).toHaveLength(96);
    let u = newGridTable();
    for (let i = 0; i < 5; i++) u = removeTableColumn(removeTableRow(u));
    expect([u.rows, u.cols, u.cells.length]).toEqual([1, 1, 1]);
    expect(removeTableRow(u)).toBe(u);
    expect(removeTableColumn(u)).toBe(u);
  });

  it("moves the cells with their rows when a column goes, and sets only a changed cell", () => {
    let t = newGridTable();
    t = setTableCell(t, 4, "mid");
    expect(setTableCell(t, 4, "mid")).toBe(t);
    expect(setTableCell(t, 9, "x")).toBe(t);
    const cut = removeTableColumn(t);
    expect(cut.cells).toEqual(["", "", "", "mid", "", ""]);
    expect(addTableColumn(cut).cells).toEqual(["", "", "", "", "mid", "", "", "", ""]);
  });
});
