import { describe, expect, it } from "vitest";
import type { Bar } from "../../analytics";
import { boxSizeOf, niceStep, rowHeightOf } from "./boxSize";
import { chartTypeLabel, chartTypeOf, chartTypes } from "./chartTypes";
import { barExtents, transformSeries } from "./seriesBuilder";
import { renkoBrickCap } from "./transforms";

const MIN = 60_000;
const bar = (i: number, o: number, h: number, l: number, c: number, v = 10): Bar => ({
  time: Date.UTC(2026, 5, 15, 13, 30) + i * MIN,
  open: o,
  high: h,
  low: l,
  close: c,
  volume: v,
});
/** Bars closing at the given prices, each spanning half a point around its close. */
const closes = (...cs: number[]) => cs.map((c, i) => bar(i, c, c + 0.25, c - 0.25, c));
const series = (type: string, bars: Bar[]) => {
  const { hi, lo } = barExtents(bars);
  return transformSeries(type, bars, hi, lo);
};

describe("box size and row height", () => {
  it.each([
    ["5000 to 5110", 5110, 5000, 5, 110 / 48],
    ["1.002 to 1.0042: a step a hair below 0.0001 still gives 0.0001", 1.0042, 1.002, 0.0001, 0.0022 / 48],
    ["flat bars: span read as 1", 5000, 5000, 0.05, 0.05],
    ["no bars", -Infinity, Infinity, 0.05, 0.05],
  ])("%s", (_name, hi, lo, box, row) => {
    expect(boxSizeOf(hi, lo)).toBe(box);
    expect(rowHeightOf(hi, lo)).toBeCloseTo(row, 12);
  });

  it.each([
    [0.0149, 0.01],
    [0.015, 0.02],
    [2.9, 2],
    [3, 5],
    [6.99, 5],
    [7, 10],
    [700, 1000],
  ])("nice step of %d is %d", (raw, nice) => {
    expect(niceStep(raw)).toBe(nice);
  });
});

describe("chart types", () => {
  it("has 21 types in menu order, candles for an unknown id, the id as label", () => {
    expect(chartTypes.map((t) => t.id)).toEqual([
      "bars",
      "candles",
      "hollow",
      "volCandles",
      "line",
      "lineMarkers",
      "stepLine",
      "area",
      "hlcArea",
      "baseline",
      "columns",
      "highLow",
      "footprint",
      "tpo",
      "volProfile",
      "heikin",
      "renko",
      "lineBreak",
      "kagi",
      "pointFigure",
      "range",
    ]);
    expect(chartTypeOf("nope").id).toBe("candles");
    expect(chartTypeLabel("nope")).toBe("nope");
    expect(chartTypeLabel("pointFigure")).toBe("Point & figure");
  });

  it("bars as they are: time-aligned, the list itself; baseline at the first close", () => {
    const bars = closes(10, 11, 12);
    for (const t of ["candles", "line", "footprint", "columns"]) {
      const s = series(t, bars);
      expect(s.bars).toBe(bars);
      expect([s.count, s.timeAligned]).toEqual([3, true]);
    }
    expect(series("baseline", bars).base).toBe(10);
    expect(series("baseline", []).base).toBe(0);
    expect(series("volCandles", [bar(0, 1, 2, 0, 1, 7), bar(1, 1, 2, 0, 1, 70)]).barVolumeMax).toBe(70);
  });
});

describe("Heikin Ashi", () => {
  it("seeds the first open from the bar itself, then averages the previous HA open and close", () => {
    const s = series("heikin", [bar(0, 10, 14, 8, 12), bar(1, 12, 13, 9, 10)]);
    expect(s.timeAligned).toBe(true);
    expect(s.bars.map((b) => [b.open, b.high, b.low, b.close])).toEqual([
      [11, 14, 8, 11],
      [11, 13, 9, 11],
    ]);
  });
});

describe("renko", () => {
  it("needs a close a box past the level to add a brick; a reversal takes two boxes", () => {
    // Span 100..122 → box 1 (22 / 22).
    const bars = [
      bar(0, 100, 100, 100, 100),
      ...closes(102, 101.5, 100.9, 100.1, 122).map((b, i) => ({ ...b, time: b.time + (i + 1) * MIN })),
    ];
    const s = series("renko", bars);
    expect(s.box).toBe(1);
    const bricks = s.bricks!.map((b) => `${b.dir > 0 ? "+" : "-"}${b.lo}-${b.hi}`);
    expect(bricks.slice(0, 3)).toEqual(["+100-101", "+101-102", "-101-102"]);
    expect(bricks.length).toBe(3 + 21);
    expect(s.timeAligned).toBe(false);
    expect(s.count).toBe(24);
  });

  it(`stops at ${renkoBrickCap} bricks`, () => {
    // 0 to 1000 and back, box 50: the walk is cut by the cap, not the data.
    const walk: Bar[] = [bar(0, 0, 0, 0, 0), bar(1, 1100, 1100, 1100, 1100)];
    for (let i = 0; i < 1000; i++) walk.push(bar(i + 2, 0, 0, 0, i % 2 === 0 ? 0 : 1100));
    const s = series("renko", walk);
    expect(s.bricks!.length).toBe(renkoBrickCap);
    expect(series("renko", []).count).toBe(1);
  });
});

describe("line break", () => {
  it("10, 10, 11, 12, 11.5, 9: 10→11, 11→12, nothing, then 12→9", () => {
    const s = series("lineBreak", closes(10, 10, 11, 12, 11.5, 9));
    expect(s.lines!.map((l) => [l.dir, l.open, l.close])).toEqual([
      [1, 10, 11],
      [1, 11, 12],
      [-1, 12, 9],
    ]);
    expect(series("lineBreak", closes(10)).lines).toEqual([]);
  });

  it("a new line must break the last three lines, and only those", () => {
    // 11.5 breaks the last line (13-14) but not the last three (11..14); 10.5 breaks
    // those three although it lies inside the older line 10-11.
    const s = series("lineBreak", closes(10, 11, 12, 13, 14, 11.5, 10.5));
    expect(s.lines!.map((l) => l.close)).toEqual([11, 12, 13, 14, 10.5]);
  });
});

describe("range bars", () => {
  it("5000 to 5110 gives 10-point bars; the unfinished last bar is included", () => {
    const bars = [bar(0, 5000, 5001, 4999.5, 5000), bar(1, 5000, 5006, 5000, 5005), bar(2, 5005, 5010, 5004, 5009)];
    bars.push(bar(3, 5009, 5110, 5009, 5050, 3));
    const s = series("range", bars);
    expect(s.box).toBe(5);
    expect(s.bars.map((b) => [b.time, b.open, b.high, b.low, b.close, b.volume])).toEqual([
      [bars[0].time, 5000, 5010, 4999.5, 5009, 30],
      [bars[2].time, 5009, 5110, 5009, 5050, 3],
      [bars[3].time, 5050, 5050, 5050, 5050, 0],
    ]);
  });
});

describe("point and figure", () => {
  it("box 1 over 100, 101.4, 103, 100.2, 99.9: up to 103, then a falling column 102..99", () => {
    // Widen the span to 78..100 so the box is 1 (22 / 22) without touching the closes.
    const bars = closes(100, 101.4, 103, 100.2, 99.9);
    const wide = [...bars, { ...bar(5, 99.9, 99.9, 99.9, 99.9), low: 81, high: 103 }];
    const s = series("pointFigure", wide);
    expect(s.box).toBe(1);
    expect(s.cols!.map((c) => [c.up, c.bottom, c.top])).toEqual([
      [true, 100, 103],
      [false, 99, 102],
    ]);
  });
});

describe("kagi", () => {
  it("follows the price until a reversal of one box; thick when breaking the turn two back", () => {
    // Span 0..22 → box 1. Turns: 10, 14, 12, 15 (rises above 14: thick), 11 (falls below 12: thick), 13.
    const bars = [...closes(10, 12, 14, 12.5, 12, 15, 11, 13), { ...bar(9, 13, 22, 0, 13) }];
    const s = series("kagi", bars);
    expect(s.kagiTurns).toEqual([10, 14, 12, 15, 11, 13]);
    expect(s.kagiThick).toEqual([false, false, false, true, true, false]);
  });
});

describe("TPO and volume profile rows", () => {
  // Span 100..148 → row height 1.
  const bars = [bar(0, 100, 102.5, 100, 102), bar(1, 102, 103, 101, 103), bar(30, 103, 148, 102, 104, 47)];

  it("marks each 30-minute period once per row its bars touch", () => {
    const s = series("tpo", bars);
    expect(s.box).toBe(1);
    expect(s.count).toBe(3);
    expect(s.timeAligned).toBe(false);
    expect(s.tpoRows!.get(100)).toEqual([0]);
    expect(s.tpoRows!.get(102)).toEqual([0, 1]);
    expect(s.tpoRows!.get(147)).toEqual([1]);
    expect(s.tpoMax).toBe(2);
  });

  it("spreads each bar's volume evenly over its rows", () => {
    const s = series("volProfile", bars);
    expect(s.volRows!.get(100)).toBeCloseTo(10 / 3 + 0, 12);
    expect(s.volRows!.get(102)).toBeCloseTo(10 / 3 + 10 / 3 + 1, 12);
    expect(s.volRows!.get(148)).toBeCloseTo(1, 12);
    expect(s.volMax).toBeCloseTo(10 / 3 + 10 / 3 + 1, 12);
  });
});
