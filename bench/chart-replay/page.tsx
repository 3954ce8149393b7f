// The chart replay benchmark's page in Chromium: the frames of frames.ts painted
// on a 1600 x 900 canvas of the page, with the chart's fillText painter or the
// glyph atlas. `window.__bench.run(step, kind)` runs one case.

import { FillTextPainter } from "../../frontend/chart/paint/text";
import type { PaintContext } from "../../frontend/chart/paint/context";
import { GlyphAtlasPainter } from "../tpo-paint/atlas";
import { H, runReplayFrames, W } from "./frames";

declare global {
  interface Window {
    __bench?: { run(step: number, kind: string): ReturnType<typeof runReplayFrames> };
  }
}

const canvasSurface = (width: number, height: number) => {
  const c = new OffscreenCanvas(width, height);
  return { image: c, ctx: c.getContext("2d") as unknown as PaintContext };
};

window.__bench = {
  run(step, kind) {
    const canvas = document.createElement("canvas");
    canvas.width = W;
    canvas.height = H;
    document.getElementById("root")?.replaceChildren(canvas);
    const ctx = canvas.getContext("2d", { willReadFrequently: false })!;
    const text = kind === "atlas" ? new GlyphAtlasPainter(1, canvasSurface) : new FillTextPainter();
    return runReplayFrames({
      ctx: ctx as unknown as PaintContext,
      read: () => void ctx.getImageData(W - 1, H - 1, 1, 1),
      text,
      dpr: 1,
      step,
      frames: 300,
      fonts: { sans: "sans-serif", mono: "monospace" },
    });
  },
};
