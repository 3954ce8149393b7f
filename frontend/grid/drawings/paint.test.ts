// The drawings canvas on a Node canvas: a pixel probe per tool family, the
// selection's handles, what is never painted, and the picture downscaler's sizes.

import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import type { Bar } from "../../analytics/types";
import { colorDistance, hasColor, overBlack } from "../../chart/testing/nodeCanvas";
import { chartGeometry, scaleOf } from "../cell/plot/geometry";
import { asSlot } from "../cell/plot/units";
import { downscaleWith, fitWithin, storedPictureMaxChars } from "./downscale";
import { sceneMaths, type DrawingScene } from "./drawingScene";
import type { GridDrawing } from "./gridDrawing";
import { newGridDrawing } from "./gridDrawingTools";
import { paintGridDrawings } from "./paintDrawings";
import type { DrawingCanvas } from "./toolDef";

const T0 = Date.UTC(2024, 6, 1, 14, 30);
const MIN = 60_000;
const bars: Bar[] = Array.from({ length: 20 }, (_, i) => ({
  time: T0 + i * MIN,
  open: 100 + i,
  high: 104 + i,
  low: 98 + i,
  close: 101 + i,
  volume: 10 + (i % 5) * 10,
}));
const scene: DrawingScene = {
  geometry: chartGeometry(800, 400, false, []),
  view: { first: asSlot(0), count: 25 },
  range: scaleOf(90, 130, { log: false, marginTop: 0, marginBottom: 0, vScale: 1 }),
  bars,
  futureBars: 5,
  timeAligned: true,
  background: "#0a0e17",
  mutedText: "#8a97ab",
  grey: false,
};
const m = sceneMaths(scene);
const X = (slot: number) => m.projection.x(T0 + slot * MIN);
const Y = (price: number) => m.projection.y(price);

const d = (tool: string, pts: [number, number][], extra: Partial<GridDrawing> = {}): GridDrawing => ({
  ...newGridDrawing(
    tool,
    pts.map(([slot, price]) => ({ time: T0 + slot * MIN, price })),
  ),
  ...extra,
});

/** A canvas to paint on, read back as laid over black (the drawings canvas itself is transparent). */
function surface(w: number, h: number) {
  const canvas = createCanvas(w, h);
  const ctx = canvas.getContext("2d");
  const read = () => {
    const out = createCanvas(w, h);
    const o = out.getContext("2d");
    o.fillStyle = "#000000";
    o.fillRect(0, 0, w, h);
    o.drawImage(canvas, 0, 0);
    return o;
  };
  const rgb = (x0: number, y0: number, x1: number, y1: number) => {
    const X0 = Math.floor(x0);
    const Y0 = Math.floor(y0);
    const d = read().getImageData(X0, Y0, Math.max(1, Math.floor(x1) - X0), Math.max(1, Math.floor(y1) - Y0)).data;
    const px: [number, number, number][] = [];
    for (let i = 0; i < d.length; i += 4) px.push([d[i], d[i + 1], d[i + 2]]);
    return px;
  };
  return { ctx, pixel: (x: number, y: number) => rgb(x, y, x + 1, y + 1)[0], box: rgb };
}

function paint(
  drawings: GridDrawing[],
  over: { selectedId?: string; hideAll?: boolean; lockAll?: boolean; scene?: DrawingScene } = {},
) {
  const s = surface(800, 400);
  const count = paintGridDrawings(s.ctx as unknown as DrawingCanvas, {
    scene: over.scene ?? scene,
    drawings,
    selectedId: over.selectedId ?? null,
    hideAll: over.hideAll ?? false,
    lockAll: over.lockAll ?? false,
    getImage: () => null,
  });
  return { s, count };
}

/** The pixels of a small box around a point. */
const near = (s: ReturnType<typeof surface>, x: number, y: number, r = 2) => s.box(x - r, y - r, x + r + 1, y + r + 1);

describe("a pixel probe per tool family", () => {
  it.each<[string, GridDrawing, [number, number], string]>([
    [
      "lines: a trendline",
      d("trendline", [
        [2, 110],
        [8, 110],
      ]),
      [X(5), Y(110)],
      "#e8b04b",
    ],
    [
      "lines: a pitchfork's median runs on",
      d("pitchfork", [
        [2, 110],
        [6, 115],
        [6, 105],
      ]),
      [X(15), Y(110)],
      "#35c5d8",
    ],
    [
      "fib: the 50 % level reaches the right edge",
      d("fibretr", [
        [2, 105],
        [6, 125],
      ]),
      [X(22), Y(115)],
      "#e8b04b",
    ],
    [
      "shapes: a circle's outline",
      d("circle", [
        [10, 110],
        [12, 110],
      ]),
      [X(12), Y(110)],
      "#e8b04b",
    ],
    [
      "shapes: a price zone's line",
      d("hband", [
        [2, 105],
        [4, 120],
      ]),
      [X(18), Y(120)],
      "#35c5d8",
    ],
    ["forecast: the VWAP from its anchor", d("avwap", [[5, 100]]), [X(5), Y(106)], "#3ecf8e"],
    [
      "patterns: a leg of an ABCD",
      d("abcd", [
        [2, 105],
        [4, 120],
        [6, 110],
        [8, 125],
      ]),
      [X(3), Y(112.5)],
      "#35c5d8",
    ],
    [
      "patterns: a sine line at its start",
      d("sine", [
        [4, 110],
        [8, 112],
      ]),
      [X(4), Y(110)],
      "#c77dff",
    ],
    ["text: a note's outline", d("note", [[4, 110]], { text: "Open" }), [X(4), Y(110) - 11], "#e8b04b"],
    ["text: a pin's disc", d("pin", [[4, 110]]), [X(4) + 4, Y(110) - 12], "#f0556f"],
  ])("%s", (_name, drawing, [x, y], color) => {
    const { s, count } = paint([drawing]);
    expect(count).toBe(1);
    expect(hasColor(near(s, x, y), color, 80)).toBe(true);
  });

  it("fills a position's stop box red and its target box green, at 0.16", () => {
    const { s } = paint([
      d("longpos", [
        [4, 110],
        [8, 100],
        [8, 125],
      ]),
    ]);
    const inStop = s.pixel(X(6), Y(104));
    const inTarget = s.pixel(X(6), Y(118));
    expect(colorDistance(inStop, overBlack("#f0556f", 0.16))).toBeLessThan(8);
    expect(colorDistance(inTarget, overBlack("#3ecf8e", 0.16))).toBeLessThan(8);
  });

  it("paints a volume profile from the bars and none over a single bar", () => {
    const prof = paint([
      d("frvp", [
        [2, 100],
        [12, 100],
      ]),
    ]);
    expect(hasColor(prof.s.box(X(2), Y(130), X(2) + 20, Y(95)), "#35c5d8", 90)).toBe(true);
    const one = paint([
      d("frvp", [
        [3, 100],
        [3, 120],
      ]),
    ]);
    expect(one.s.box(0, 0, 800, 400).every((p) => p[0] + p[1] + p[2] === 0)).toBe(true);
  });

  it("draws no regression over a single bar", () => {
    const { s } = paint([
      d("regression", [
        [5, 100],
        [5, 110],
      ]),
    ]);
    expect(s.box(0, 0, 800, 400).every((p) => p[0] + p[1] + p[2] === 0)).toBe(true);
  });

  it("paints a table's dark body with its borders, and a picture's dashed placeholder while it has none", () => {
    const t = paint([d("table", [[4, 125]])]);
    expect(colorDistance(t.s.pixel(X(4) + 40, Y(125) + 36), "rgb(9, 12, 20)")).toBeLessThan(6);
    expect(hasColor(near(t.s, X(4) + 96, Y(125) + 36, 1), "#8a97ab", 70)).toBe(true);
    const p = paint([
      d("image", [
        [4, 125],
        [10, 105],
      ]),
    ]);
    const edge = p.s.box(X(4), Y(125) - 1, X(10), Y(125) + 2);
    expect(hasColor(edge, "#8a97ab", 40)).toBe(true);
    expect(edge.some((px) => px[0] + px[1] + px[2] === 0)).toBe(true);
  });
});

describe("the selection and what is not painted", () => {
  it("marks the selected drawing's anchors with 6 × 6 handles, and a locked one with muted 7 × 7 ones", () => {
    const line = d("trendline", [
      [2, 110],
      [8, 120],
    ]);
    const sel = paint([line], { selectedId: line.id });
    expect(colorDistance(sel.s.pixel(X(2), Y(110)), "#0a0e17")).toBeLessThan(4);
    expect(colorDistance(sel.s.pixel(X(2) - 3, Y(110)), "#e8b04b")).toBeLessThan(60);
    const locked = { ...line, locked: true as const };
    const lk = paint([locked], { selectedId: line.id });
    expect(colorDistance(lk.s.pixel(X(2) - 3.5, Y(110)), "#8a97ab")).toBeLessThan(60);
  });

  it("paints a hidden drawing only while it is selected, faintly", () => {
    const hidden = d("hline", [[2, 110]], { hidden: true });
    expect(paint([hidden]).count).toBe(0);
    expect(hasColor(near(paint([hidden]).s, X(12), Y(110)), "#e8b04b", 40)).toBe(false);
    const faint = paint([hidden], { selectedId: hidden.id }).s.pixel(X(12), Y(110));
    expect(colorDistance(faint, overBlack("#e8b04b", 0.38))).toBeLessThan(30);
  });

  it("paints nothing under hide all, on a series that is not time-aligned, or for an unknown tool", () => {
    const line = d("trendline", [
      [2, 110],
      [8, 110],
    ]);
    expect(paint([line], { hideAll: true }).count).toBe(0);
    expect(paint([line], { scene: { ...scene, timeAligned: false } }).count).toBe(0);
    expect(paint([{ ...line, tool: "nope" }]).count).toBe(0);
    expect(
      paint([
        {
          ...d("polyline", [
            [1, 100],
            [2, 101],
          ]),
          points: [{ time: T0, price: 100 }],
        },
      ]).count,
    ).toBe(0);
  });

  it("clips drawings to the plot", () => {
    const { s } = paint([d("hline", [[2, 110]])]);
    expect(hasColor(near(s, 790, Y(110)), "#e8b04b", 40)).toBe(false);
  });
});

describe("storing a dropped picture", () => {
  /** An encoder over a Node canvas filled with noise, so that PNGs are large and JPEG sizes fall with quality. */
  function noiseEncoder() {
    const calls: string[] = [];
    const encode = (w: number, h: number, type: "image/png" | "image/jpeg", q?: number) => {
      calls.push(`${type} ${w}x${h} ${q ?? ""}`.trim());
      const c = createCanvas(w, h);
      const ctx = c.getContext("2d");
      const img = ctx.createImageData(w, h);
      let x = 7;
      for (let i = 0; i < img.data.length; i++) img.data[i] = (x = (x * 48271) % 2147483647) & 255;
      ctx.putImageData(img, 0, 0);
      return type === "image/png" ? c.toDataURL("image/png") : c.toDataURL("image/jpeg", q);
    };
    return { encode, calls };
  }

  it("fits a 4000 × 1000 picture within 512 × 128 and stops at the first encoding that fits", () => {
    expect(fitWithin(4000, 1000, 512)).toEqual({ width: 512, height: 128 });
    expect(fitWithin(100, 50, 512)).toEqual({ width: 100, height: 50 });
    expect(fitWithin(5000, 2, 512)).toEqual({ width: 512, height: 1 });
    const { encode, calls } = noiseEncoder();
    const out = downscaleWith(4000, 1000, encode)!;
    expect(out.width).toBeLessThanOrEqual(512);
    expect(out.height).toBeLessThanOrEqual(128);
    expect(out.src.length).toBeLessThanOrEqual(storedPictureMaxChars);
    expect(calls[0]).toBe("image/png 512x128");
  });

  it("walks the JPEG sizes and qualities in order and gives nothing when none fits", () => {
    const calls: string[] = [];
    const out = downscaleWith(3000, 3000, (w, h, type, q) => {
      calls.push(`${type} ${w} ${q ?? ""}`.trim());
      return "x".repeat(storedPictureMaxChars + 1);
    });
    expect(out).toBeNull();
    expect(calls).toEqual([
      "image/png 512",
      "image/jpeg 512 0.85",
      "image/jpeg 512 0.7",
      "image/jpeg 512 0.55",
      "image/jpeg 384 0.85",
      "image/jpeg 384 0.7",
      "image/jpeg 384 0.55",
      "image/jpeg 256 0.85",
      "image/jpeg 256 0.7",
      "image/jpeg 256 0.55",
    ]);
  });
});
