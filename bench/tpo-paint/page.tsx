// The text benchmark's page: the TPO view's recent fit of the sample (seed 42,
// the first-start sets, as `bench.ts` paints it in Node) on a 1600 x 900 canvas
// of the page, written with one fillText per letter or number, or with the glyph
// atlas (`atlas.ts`, glyphs copied with drawImage from an off-screen canvas, or
// from a bitmap of it).
// Each timed repaint ends with a one-pixel read, so that its time includes the
// pixels, as in Node.
import { sampleDataset } from "../../frontend/chart/chartDefaults";
import type { PaintContext } from "../../frontend/chart/paint/context";
import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { TpoView } from "../../frontend/chart/tpoView";
import { createMultiView, type MultiViewPrefs } from "../../frontend/chart-window/testing/multiView";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { GlyphAtlasPainter } from "./atlas";

const W = 1600;
const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const fonts = { sans: "'DejaVu Sans', sans-serif", mono: "'DejaVu Sans Mono', monospace" };
const prefs = allOffPrefs as unknown as MultiViewPrefs;
const DRAW_CALLS = new Set(["fill", "stroke", "fillRect", "strokeRect", "fillText", "drawImage"]);

/** An off-screen canvas of the page for the glyph atlas, drawn from as it is. */
const canvasSurface = (width: number, height: number) => {
  const canvas = new OffscreenCanvas(width, height);
  return { image: canvas, ctx: canvas.getContext("2d") as unknown as PaintContext };
};

/** The same, drawn from a bitmap taken once the glyphs are in. */
const bitmapSurface = (width: number, height: number) => {
  const canvas = new OffscreenCanvas(width, height);
  let bitmap: ImageBitmap | undefined;
  return {
    get image() {
      return (bitmap ??= canvas.transferToImageBitmap());
    },
    ctx: canvas.getContext("2d") as unknown as PaintContext,
  };
};

function painter(kind: string, dpr: number): TextPainter {
  if (kind === "atlas") return new GlyphAtlasPainter(dpr, canvasSurface);
  if (kind === "atlasBitmap") return new GlyphAtlasPainter(dpr, bitmapSurface);
  return new FillTextPainter();
}

/** A context that counts its draw calls. */
function counting(ctx: PaintContext): { ctx: PaintContext; calls: () => number } {
  let calls = 0;
  const proxy = new Proxy(ctx as unknown as Record<string | symbol, unknown>, {
    get(target, key) {
      const v = target[key];
      if (typeof v !== "function") return v;
      return (...args: unknown[]) => {
        if (DRAW_CALLS.has(key as string)) calls++;
        return (v as (...a: unknown[]) => unknown).apply(target, args);
      };
    },
    set(target, key, value) {
      target[key] = value;
      return true;
    },
  });
  return { ctx: proxy as unknown as PaintContext, calls: () => calls };
}

const quantile = (sorted: readonly number[], q: number) =>
  sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

/** Paints the recent view `runs` times after a first paint, in a fresh canvas and view. */
function run(kind: string, dpr: number, runs: number) {
  document.getElementById("root")!.replaceChildren();
  const canvas = document.createElement("canvas");
  canvas.width = W * dpr;
  canvas.height = H * dpr;
  canvas.style.width = `${W}px`;
  canvas.style.height = `${H}px`;
  document.getElementById("root")!.append(canvas);
  const ctx = canvas.getContext("2d")!;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const paintCtx = ctx as unknown as PaintContext;
  const read = () => void ctx.getImageData(W * dpr - 1, H * dpr - 1, 1, 1);
  const dataset = sampleDataset(42, NOW);
  const multiView = createMultiView();
  const view = new TpoView(painter(kind, dpr));
  const size = { width: W, height: H, dpr };
  const inputs = () => {
    const mv = multiView(prefs, dataset);
    return { groups: mv.groups, options: mv.options, theme: mv.theme, fonts };
  };
  let t = performance.now();
  view.paint(paintCtx, inputs(), size, NOW);
  read();
  const firstMs = performance.now() - t;
  const wall: number[] = [];
  for (let i = 0; i < runs; i++) {
    t = performance.now();
    view.paint(paintCtx, inputs(), size, NOW);
    read();
    wall.push(performance.now() - t);
  }
  wall.sort((a, b) => a - b);
  const counted = counting(paintCtx);
  const result = view.paint(counted.ctx, inputs(), size, NOW);
  return {
    kind,
    dpr,
    firstMs,
    p50: quantile(wall, 0.5),
    p99: quantile(wall, 0.99),
    max: wall[wall.length - 1],
    calls: counted.calls(),
    columns: result?.columns ?? 0,
  };
}

declare global {
  interface Window {
    __bench: { ready: boolean; run: typeof run };
  }
}

window.__bench = { ready: false, run };
void document.fonts.load(`12px ${fonts.sans}`).then(() => (window.__bench.ready = true));
