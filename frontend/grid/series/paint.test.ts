// Pixel probes of the chart-type renderers on a Node canvas.

import { createCanvas, type SKRSContext2D } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import type { Bar, Price } from "../../analytics";
import { darkTheme } from "../../chart/themes";
import { chartTypeOf } from "./chartTypes";
import type { GridSeries } from "./gridSeries";
import type { CandleStyle, PaintContext, SeriesFrame, SeriesLook } from "./paintContext";
import { barExtents, transformSeries } from "./seriesBuilder";

const W = 200;
const H = 120;
const BG = "#000000";

const candles: CandleStyle = {
  body: true,
  borders: true,
  wick: true,
  bodyUp: "#00ff00",
  bodyDown: "#ff0000",
  borderUp: "#0000ff",
  borderDown: "#ffff00",
  wickUp: "#ff00ff",
  wickDown: "#00ffff",
  byPrevClose: false,
};
const look: SeriesLook = { theme: darkTheme, candles };

/** A plot filling the canvas, showing `count` slots from `first`, prices lo..hi from the bottom up. */
function frame(lo: number, hi: number, count: number, first = 0): SeriesFrame {
  return {
    plotLeft: 0,
    plotTop: 0,
    plotRight: W,
    plotBottom: H,
    first,
    count,
    yOf: (p: Price) => ((hi - p) / (hi - lo)) * H,
    pixelRatio: 1,
  };
}

function paint(type: string, s: GridSeries, f: SeriesFrame, l: SeriesLook = look) {
  const canvas = createCanvas(W, H);
  const ctx = canvas.getContext("2d");
  ctx.fillStyle = BG;
  ctx.fillRect(0, 0, W, H);
  const def = chartTypeOf(type);
  def.paint(ctx as unknown as PaintContext, s, f, l);
  def.paintNotice?.(ctx as unknown as PaintContext, f, l);
  return probe(ctx);
}

/** The colour at a pixel as "#rrggbb". */
function probe(ctx: SKRSContext2D) {
  return (x: number, y: number) => {
    const d = ctx.getImageData(Math.floor(x), Math.floor(y), 1, 1).data;
    return `#${[d[0], d[1], d[2]].map((c) => c.toString(16).padStart(2, "0")).join("")}`;
  };
}

const channels = (hex: string) => [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));

/** A colour laid over the black background at an opacity, as a canvas blends it. */
const over = (hex: string, alpha: number) =>
  `#${channels(hex)
    .map((c) =>
      Math.round(c * alpha)
        .toString(16)
        .padStart(2, "0"),
    )
    .join("")}`;

/** Colours equal within a few steps per channel (blending rounds differently per library). */
const near = (a: string, b: string, tol = 3) => channels(a).every((c, k) => Math.abs(c - channels(b)[k]) <= tol);

/** The same colour at some opacity over black: each channel in the same proportion. */
const sameHue = (a: string, b: string) => {
  const [x, y] = [channels(a), channels(b)];
  const f = Math.max(...x) / Math.max(...y);
  return f > 0.1 && x.every((c, k) => Math.abs(c - y[k] * f) <= 14);
};

const bar = (i: number, o: number, h: number, l: number, c: number, v = 10): Bar => ({
  time: 1_781_500_000_000 + i * 60_000,
  open: o,
  high: h,
  low: l,
  close: c,
  volume: v,
});

const seriesOf = (type: string, bars: Bar[]) => {
  const { hi, lo } = barExtents(bars);
  return transformSeries(type, bars, hi, lo);
};

describe("candles", () => {
  // Prices 0..120 map to y 120..0; one slot of 200 px → body 12 px wide around x = 100.
  const rising = [bar(0, 40, 100, 20, 80)];
  const falling = [bar(0, 80, 100, 20, 40)];

  it("fill the body in the body colour, outline it in the border colour and draw the wick in its own", () => {
    const px = paint("candles", seriesOf("candles", rising), frame(0, 120, 1));
    expect(px(100, 60)).toBe(candles.bodyUp); // inside the body (y 40..80)
    expect(px(94, 60)).toBe(candles.borderUp); // its outline at x 94
    expect(px(100, 30)).toBe(candles.wickUp); // the wick above the body
    expect(px(96, 30)).toBe(BG);
    const down = paint("candles", seriesOf("candles", falling), frame(0, 120, 1));
    expect(down(100, 60)).toBe(candles.bodyDown);
    expect(down(100, 90)).toBe(candles.wickDown);
  });

  it("a rising hollow candle is outlined and never filled; a falling one is filled", () => {
    const up = paint("hollow", seriesOf("hollow", rising), frame(0, 120, 1));
    expect(up(97, 60)).toBe(BG); // beside the wick, inside the body
    expect(up(100, 60)).toBe(candles.wickUp);
    expect(up(94, 60)).toBe(candles.borderUp);
    const noBorders = { ...look, candles: { ...candles, borders: false } };
    expect(paint("hollow", seriesOf("hollow", rising), frame(0, 120, 1), noBorders)(94, 60)).toBe(candles.borderUp);
    expect(paint("hollow", seriesOf("hollow", falling), frame(0, 120, 1))(100, 60)).toBe(candles.bodyDown);
  });

  it("colour by previous close turns a falling-bodied candle up when it closes above the close before", () => {
    const bars = [bar(0, 50, 60, 20, 30), bar(1, 80, 100, 20, 40)];
    const byPrev = { ...look, candles: { ...candles, byPrevClose: true } };
    const f = frame(0, 120, 2);
    expect(paint("candles", seriesOf("candles", bars), f)(150, 60)).toBe(candles.bodyDown);
    expect(paint("candles", seriesOf("candles", bars), f, byPrev)(150, 60)).toBe(candles.bodyUp);
  });

  it("volume candles are as wide as their share of the largest volume", () => {
    const bars = [bar(0, 40, 100, 20, 80, 5), bar(1, 40, 100, 20, 80, 50)];
    const px = paint("volCandles", seriesOf("volCandles", bars), frame(0, 120, 2));
    const width = (cx: number) => [...Array(100).keys()].filter((d) => px(cx - 50 + d, 60) !== BG).length;
    // Slot 100 px: 2 + 0.1 × 90 = 11 px against clamp(2 + 90, 1, 92) = 92 px.
    expect(width(50)).toBeGreaterThanOrEqual(10);
    expect(width(50)).toBeLessThanOrEqual(12);
    expect(width(150)).toBeGreaterThanOrEqual(91);
  });

  it("OHLC bars put the open tick left and the close tick right in the body colour", () => {
    const px = paint("bars", seriesOf("bars", rising), frame(0, 120, 1));
    expect(px(97, 80)).toBe(candles.bodyUp); // open at y 80, to the left
    expect(px(103, 80)).toBe(BG);
    expect(px(103, 40)).toBe(candles.bodyUp); // close at y 40, to the right
    expect(px(97, 40)).toBe(BG);
  });

  it("columns follow the previous close whatever the candle setting", () => {
    const bars = [bar(0, 50, 60, 40, 50), bar(1, 30, 60, 20, 45)];
    const px = paint("columns", seriesOf("columns", bars), frame(0, 120, 2));
    expect(px(150, 100)).toBe(candles.bodyDown); // 45 < 50 although it closed above its open
    expect(px(150, 60)).toBe(BG); // above its close (y 75)
  });
});

describe("lines and areas", () => {
  // Closes 100, 20, 100 over three slots (x 33, 100, 167); the first close is the base.
  const bars = [bar(0, 100, 100, 100, 100), bar(1, 20, 20, 20, 20), bar(2, 100, 100, 100, 100)];

  it("baseline: up-tinted above the base, down-tinted below it, a dashed base line", () => {
    const s: GridSeries = { ...seriesOf("baseline", bars), base: 60 as Price };
    const px = paint("baseline", s, frame(0, 120, 3));
    expect(near(px(40, 40), over(darkTheme.up, 0.16))).toBe(true); // between the close line and the base, above it
    expect(near(px(100, 80), over(darkTheme.down, 0.16))).toBe(true); // below the base
    expect(px(100, 110)).toBe(BG); // under the lowest close
    const dashes = [...Array(12).keys()].map((x) => px(x + 40, 60) !== BG);
    expect(dashes).toContain(true);
    expect(dashes).toContain(false);
  });

  it("area: filled down to the plot bottom under the close line drawn in the VWAP colour", () => {
    const px = paint("area", seriesOf("area", bars), frame(0, 120, 3));
    expect(near(px(50, 110), over(darkTheme.up, 0.15))).toBe(true);
    expect(px(33, 10)).toBe(BG);
    const column = [...Array(H).keys()].map((y) => px(66, y));
    expect(column.some((c) => near(c, darkTheme.vwap, 30))).toBe(true);
  });
});

describe("every other renderer paints its items in their colour", () => {
  // Two bars in two slots (x 50 and 150): a rise from 20 to 100.
  const two = [bar(0, 10, 30, 10, 20), bar(1, 20, 110, 20, 100)];
  it.each([
    ["line", two, [100, 60], darkTheme.vwap],
    ["lineMarkers", two, [150, 20], darkTheme.vwap],
    ["stepLine", two, [100, 100], darkTheme.vwap],
    ["hlcArea", two, [60, 88], darkTheme.vah],
    ["highLow", two, [150, 40], candles.bodyUp],
    ["heikin", two, [146, 80], candles.bodyUp],
    ["range", [bar(0, 40, 100, 20, 80)], [100, 60], candles.bodyUp],
  ] as const)("%s", (type, bars, [x, y], colour) => {
    const px = paint(type, seriesOf(type, [...bars]), frame(0, 120, bars.length));
    expect(sameHue(px(x, y), colour), `${px(x, y)} against ${colour}`).toBe(true);
  });

  it("lineBreak", () => {
    const s: GridSeries = {
      count: 2,
      timeAligned: false,
      bars: [],
      barVolumeMax: 0,
      lines: [
        { dir: 1, open: 20 as Price, close: 60 as Price },
        { dir: -1, open: 60 as Price, close: 30 as Price },
      ],
    };
    const px = paint("lineBreak", s, frame(0, 120, 2));
    expect(px(50, 80)).toBe(darkTheme.up);
    expect(px(150, 75)).toBe(darkTheme.down);
    expect(px(150, 100)).toBe(BG);
  });
});

describe("derived series", () => {
  it("point and figure: an X crosses at the box centre, an O leaves it empty", () => {
    const s: GridSeries = {
      count: 2,
      timeAligned: false,
      bars: [],
      barVolumeMax: 0,
      box: 20 as Price,
      cols: [
        { up: true, bottom: 40 as Price, top: 60 as Price },
        { up: false, bottom: 40 as Price, top: 60 as Price },
      ],
    };
    const px = paint("pointFigure", s, frame(0, 120, 2));
    // Box 40..60 is centred at y 70; the marks are 12 px wide.
    expect(near(px(50, 70), over(darkTheme.up, 0.8), 40)).toBe(true); // the strokes cross here
    expect(px(150, 70)).toBe(BG);
    expect(px(144, 70)).not.toBe(BG); // the O's left side
    expect(px(50, 62)).toBe(BG); // between the X's arms
    expect(px(144, 62)).toBe(BG); // outside the O
  });

  it("kagi: thick segments in the up colour, thin ones in the down colour", () => {
    const s: GridSeries = {
      count: 3,
      timeAligned: false,
      bars: [],
      barVolumeMax: 0,
      kagiTurns: [20, 100, 30].map((p) => p as Price),
      kagiThick: [false, true, false],
    };
    const px = paint("kagi", s, frame(0, 120, 3));
    const run = (y: number, colour: string) => [...Array(W).keys()].filter((x) => px(x, y) === colour).length;
    // Turn 1 rises from 20 to 100 at slot 0 (x 33.3), thick; turn 2 falls at slot 1 (x 100), thin.
    expect(run(60, darkTheme.up)).toBe(2);
    expect(run(60, darkTheme.down)).toBe(1);
    expect(px(66, 20)).toBe(darkTheme.up); // across to slot 1 at the turn's price
  });

  it("renko bricks in the colour of their direction", () => {
    const s: GridSeries = {
      count: 2,
      timeAligned: false,
      bars: [],
      barVolumeMax: 0,
      box: 20 as Price,
      bricks: [
        { dir: 1, lo: 40 as Price, hi: 60 as Price },
        { dir: -1, lo: 20 as Price, hi: 40 as Price },
      ],
    };
    const px = paint("renko", s, frame(0, 120, 2));
    expect(px(50, 70)).toBe(darkTheme.up);
    expect(px(150, 90)).toBe(darkTheme.down);
    expect(px(150, 70)).toBe(BG);
  });

  it("TPO rows start at the plot's left edge at any view; the first block in tpoSingle", () => {
    const bars = [bar(0, 40, 80, 40, 60), bar(31, 60, 80, 60, 70), bar(62, 70, 88, 70, 80)];
    const s = seriesOf("tpo", bars); // rows of 1 (48 / 48); row 75 holds periods 0, 1, 2
    expect(s.tpoRows!.get(75)).toEqual([0, 1, 2]);
    // Prices 60..84 over 120 px: a row is 5 px tall; row 75 spans 75..76, y 40..45.
    for (const f of [frame(60, 84, 3), frame(60, 84, 40, 25), frame(60, 84, 5, -2)]) {
      const px = paint("tpo", s, f);
      const y = 42.5;
      // Blocks of clamp(200 / 40, 2, 9) = 5 px from x 1.
      expect(near(px(2, y), over(darkTheme.tpoSingle, 0.9))).toBe(true);
      expect(near(px(7, y), over(darkTheme.tpoIn, 0.9))).toBe(true);
      expect(near(px(12, y), over(darkTheme.tpoIn, 0.9))).toBe(true);
      expect(px(17, y)).toBe(BG);
    }
  });

  it("volume profile: the largest row in hvn, the others in the value-area bar colour", () => {
    const s: GridSeries = {
      count: 1,
      timeAligned: false,
      bars: [bar(0, 50, 50, 50, 50)],
      barVolumeMax: 0,
      box: 20 as Price,
      volRows: new Map([
        [1, 10],
        [2, 40],
        [3, 40],
      ]),
      volMax: 40,
    };
    const px = paint("volProfile", s, frame(0, 120, 1));
    // Row 2 spans 40..60 (y 60..80) and is the first row with the maximum; 60 % of 200 = 120 px long.
    const hvn = px(10, 70);
    expect(hvn).not.toBe(BG);
    expect(hvn).not.toBe(px(10, 50)); // row 3: same volume, not the peak
    expect(parseInt(hvn.slice(1, 3), 16)).toBeGreaterThan(parseInt(hvn.slice(3, 5), 16)); // red
    expect(px(125, 70)).toBe(BG);
    expect(px(25, 90)).not.toBe(BG); // row 1: 10 / 40 × 120 = 30 px long
    expect(px(35, 90)).toBe(BG);
  });

  it("the footprint chart draws candles and its notice at the top centre", () => {
    const bars = [bar(0, 40, 100, 20, 80)];
    const px = paint("footprint", seriesOf("footprint", bars), frame(0, 120, 1));
    expect(px(100, 60)).toBe(candles.bodyUp);
    expect(px(100, 13)).toBe(BG);
    const inside = [...Array(18).keys()].map((d) => px(100, 14 + d));
    expect(inside).toContain(darkTheme.panel);
    expect(inside.some((c) => c !== darkTheme.panel && c !== darkTheme.border && c !== BG)).toBe(true); // text
  });
});
