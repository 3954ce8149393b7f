// The Node canvas (@napi-rs/canvas), loaded from the front end's packages: the
// bundled benchmark runs from a temporary folder, where a bare import would not
// resolve.

import { createRequire } from "node:module";
import { join } from "node:path";
import type { PaintContext } from "../../frontend/chart/paint/context";

export interface NodeCanvas {
  readonly width: number;
  readonly height: number;
  getContext(kind: "2d"): PaintContext & { getImageData(x: number, y: number, w: number, h: number): unknown };
}

export interface CanvasModule {
  createCanvas(width: number, height: number): NodeCanvas;
  GlobalFonts: { registerFromPath(path: string, family: string): unknown };
}

const frontend = process.env.VM_FRONTEND;
if (!frontend) throw new Error("VM_FRONTEND (the front end's folder) is not set: run the benchmark through run.mjs.");
export const canvasModule = createRequire(join(frontend, "package.json"))("@napi-rs/canvas") as CanvasModule;
