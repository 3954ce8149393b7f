// Reading back the PDFs the program saves: page count, text and pixels through
// poppler's command-line tools (pdfinfo, pdftotext, pdftoppm), and page images
// saved beside the screenshots for people to look at.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { screenshotDir } from "./env";

export function pdfPageCount(file: string): number {
  const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
  return Number(/^Pages:\s+(\d+)/m.exec(info)?.[1] ?? NaN);
}

/** The text of one page (1-based), or of every page. */
export function pdfText(file: string, page?: number): string {
  const range = page === undefined ? [] : ["-f", String(page), "-l", String(page)];
  return execFileSync("pdftotext", [...range, "-layout", file, "-"], { encoding: "utf8" });
}

/** A page rendered at 72 dpi, so that one pixel is one PDF point. */
export interface Raster {
  width: number;
  height: number;
  /** Red, green, blue per pixel, rows top first. */
  rgb: Buffer;
}

export function pdfRaster(file: string, page: number): Raster {
  const dir = mkdtempSync(path.join(tmpdir(), "vm-pdf-"));
  try {
    execFileSync("pdftoppm", ["-r", "72", "-f", String(page), "-l", String(page), file, path.join(dir, "p")]);
    const ppm = readFileSync(path.join(dir, readdirSync(dir)[0]));
    // P6 <width> <height> <max>\n then the bytes.
    const head = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(ppm.subarray(0, 64).toString("latin1"));
    if (!head) throw new Error("pdftoppm wrote no PPM");
    return { width: Number(head[1]), height: Number(head[2]), rgb: ppm.subarray(head[0].length) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The darkest grey level (0..255, the mean of the channels) inside a box of points. */
export function darkest(r: Raster, box: { x: number; y: number; w: number; h: number }): number {
  let min = 255;
  for (let y = box.y; y < box.y + box.h; y++)
    for (let x = box.x; x < box.x + box.w; x++) {
      const i = (y * r.width + x) * 3;
      min = Math.min(min, (r.rgb[i] + r.rgb[i + 1] + r.rgb[i + 2]) / 3);
    }
  return min;
}

/** How many pixels lie within `tolerance` of a colour "#rrggbb" on every channel. */
export function pixelsNear(r: Raster, colour: string, tolerance = 24): number {
  const want = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  let n = 0;
  for (let i = 0; i < r.rgb.length; i += 3) {
    if (want.every((c, k) => Math.abs(r.rgb[i + k] - c) <= tolerance)) n++;
  }
  return n;
}

/** Saves every page as a PNG under the screenshots folder: <name>-1.png, ... */
export function savePdfPages(file: string, name: string): string[] {
  mkdirSync(screenshotDir, { recursive: true });
  execFileSync("pdftoppm", ["-r", "96", "-png", file, path.join(screenshotDir, name)]);
  return readdirSync(screenshotDir)
    .filter((f) => f.startsWith(`${name}-`) && f.endsWith(".png"))
    .map((f) => path.join(screenshotDir, f));
}
