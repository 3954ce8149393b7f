// One case of the chart replay benchmark on the Node canvas, in a fresh process:
//
//   node bench.mjs <bars per frame> <dpr> <fillText|atlas>
//
// The frames of frames.ts painted on a 1600 x 900 Node canvas (@napi-rs/canvas)
// with Debian's DejaVu fonts. Prints one JSON line.

import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { GlyphAtlasPainter } from "../tpo-paint/atlas";
import { canvasModule } from "../tpo-paint/canvas";
import { H, runReplayFrames, W } from "./frames";

canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "BenchMono");

const step = Number(process.argv[2] ?? 1);
const dpr = Number(process.argv[3] ?? 1);
const kind = process.argv[4] ?? "fillText";
const nodeSurface = (width: number, height: number) => {
  const c = canvasModule.createCanvas(width, height);
  return { image: c, ctx: c.getContext("2d") };
};
const text: TextPainter = kind === "atlas" ? new GlyphAtlasPainter(dpr, nodeSurface) : new FillTextPainter();

const canvas = canvasModule.createCanvas(W * dpr, H * dpr);
const ctx = canvas.getContext("2d");
ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
const read = () => void ctx.getImageData(W * dpr - 1, H * dpr - 1, 1, 1);

const result = runReplayFrames({
  ctx,
  read,
  text,
  dpr,
  step,
  frames: 300,
  fonts: { sans: "BenchSans", mono: "BenchMono" },
});
console.log(JSON.stringify({ step, dpr, kind, ...result }));
