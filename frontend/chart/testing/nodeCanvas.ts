// A Node canvas for the painters' tests: Debian's DejaVu fonts registered under
// fixed family names, pixel reads and synthetic profiles.

import { createCanvas, GlobalFonts } from "@napi-rs/canvas";
import { buildProfile, type Profile } from "../../analytics/profile";
import type { ProfileConfigInput } from "../../analytics/profileConfig";
import type { Bar } from "../../analytics/types";
import type { ChartFonts, PaintContext, SurfaceFactory } from "../paint/context";
import { parseColor } from "../themes";

const FONT_DIR = "/usr/share/fonts/truetype/dejavu";
let registered = false;

/** The test fonts: DejaVu Sans (regular and bold) and DejaVu Sans Mono. */
export function testFonts(): ChartFonts {
  if (!registered) {
    GlobalFonts.registerFromPath(`${FONT_DIR}/DejaVuSans.ttf`, "ProbeSans");
    GlobalFonts.registerFromPath(`${FONT_DIR}/DejaVuSans-Bold.ttf`, "ProbeSans");
    GlobalFonts.registerFromPath(`${FONT_DIR}/DejaVuSansMono.ttf`, "ProbeMono");
    registered = true;
  }
  return { sans: "ProbeSans", mono: "ProbeMono" };
}

export interface TestSurface {
  readonly ctx: PaintContext;
  /** [r, g, b] at CSS pixel (x, y). */
  pixel(x: number, y: number): [number, number, number];
  /** Every pixel of a CSS-pixel box as [r, g, b]. */
  box(x0: number, y0: number, x1: number, y1: number): [number, number, number][];
  png(): Buffer;
}

export function testSurface(width: number, height: number, dpr = 1): TestSurface {
  const canvas = createCanvas(Math.floor(width * dpr), Math.floor(height * dpr));
  const ctx = canvas.getContext("2d");
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const read = (x: number, y: number, w: number, h: number) => ctx.getImageData(x, y, w, h).data;
  return {
    ctx: ctx as unknown as PaintContext,
    pixel(x, y) {
      const d = read(Math.floor(x * dpr), Math.floor(y * dpr), 1, 1);
      return [d[0], d[1], d[2]];
    },
    box(x0, y0, x1, y1) {
      const X = Math.floor(x0 * dpr);
      const Y = Math.floor(y0 * dpr);
      const w = Math.max(1, Math.floor(x1 * dpr) - X);
      const h = Math.max(1, Math.floor(y1 * dpr) - Y);
      const d = read(X, Y, w, h);
      const out: [number, number, number][] = [];
      for (let i = 0; i < d.length; i += 4) out.push([d[i], d[i + 1], d[i + 2]]);
      return out;
    },
    png: () => canvas.toBuffer("image/png"),
  };
}

/** Off-screen Node canvases of a size in device pixels (the columns' layers). */
export const testSurfaces: SurfaceFactory = (width, height) => {
  const canvas = createCanvas(width, height);
  return { image: canvas, ctx: canvas.getContext("2d") as unknown as PaintContext };
};

/** Largest channel difference between a pixel and a colour text (alpha ignored). */
export function colorDistance(px: readonly number[], color: string): number {
  const c = parseColor(color)!;
  return Math.max(Math.abs(px[0] - c.r), Math.abs(px[1] - c.g), Math.abs(px[2] - c.b));
}

/** Whether some pixel of a list lies within `tol` of a colour. */
export function hasColor(pixels: readonly (readonly number[])[], color: string, tol = 24): boolean {
  return pixels.some((p) => colorDistance(p, color) <= tol);
}

/** The colour over black at an opacity, as the canvas blends it. */
export function overBlack(color: string, alpha: number): string {
  const c = parseColor(color)!;
  const ch = (v: number) => Math.round(v * alpha);
  return `rgb(${ch(c.r)}, ${ch(c.g)}, ${ch(c.b)})`;
}

export const MIN = 60_000;
/** 14:00 UTC on a June weekday: inside the regular session in New York. */
export const T0 = Date.UTC(2026, 5, 17, 13, 30);

/** A profile from one [low, high] range per 30-minute period (one bar per period, volume 100 a row). */
export function profileOf(periods: readonly (readonly [number, number])[], config: ProfileConfigInput = {}): Profile {
  const bars: Bar[] = periods.map(([low, high], p) => ({
    time: T0 + p * 30 * MIN,
    open: low,
    high,
    low,
    close: high,
    volume: 100 * (Math.round((high - low) / 0.25) + 1),
  }));
  return buildProfile(bars, { tickSize: 0.25, pricePrecision: 2, ...config });
}
