// The chart picture's stamp in the page: copies are made on new canvases of the
// document, and the two logo marks are loaded once per page on first use (one that
// fails to load counts as missing, and the stamp goes without it).

import { applyWatermarkWith, logoMarkPaths, type WatermarkCanvas } from "../chart/watermark";

type Logos = { white: HTMLImageElement | null; black: HTMLImageElement | null };
let logos: Promise<Logos> | null = null;

function load(src: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

function logoMarks(): Promise<Logos> {
  logos ??= Promise.all([load(logoMarkPaths.white), load(logoMarkPaths.black)]).then(([white, black]) => ({
    white,
    black,
  }));
  return logos;
}

/** A stamped copy of the chart's canvas; the canvas itself is never drawn on, and the export never fails here. */
export async function applyWatermark(canvas: HTMLCanvasElement, sampleData: boolean): Promise<HTMLCanvasElement> {
  let marks: Logos = { white: null, black: null };
  try {
    marks = await logoMarks();
  } catch {
    // Without the marks the stamp is the text alone.
  }
  return applyWatermarkWith(canvas as HTMLCanvasElement & WatermarkCanvas, sampleData, {
    createCanvas: (w, h) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      return c as HTMLCanvasElement & WatermarkCanvas;
    },
    logo: (color) => marks[color],
  });
}
