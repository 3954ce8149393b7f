// The letters benchmark's page: the sample's recent view (first-start sets, 1600 x
// 900) painted through the columns' cached layers, every layer painted afresh each
// time (what a zoom costs once the wheel rests), with each of the three ways of
// writing the letters: fillText per letter, a glyph atlas copied with drawImage,
// and a row's letters of one colour as one string with letterSpacing. The ways
// take turns, so the machine's load weighs on each alike. Each paint ends with a
// one-pixel read, which makes the browser draw what was recorded.

import { sampleDataset } from "../../../frontend/chart/chartDefaults";
import { createMultiView, type MultiViewPrefs } from "../../../frontend/chart-window/testing/multiView";
import { allOffPrefs } from "../../../frontend/chart-window/prefs/chartPrefs";
import { ColumnLayerCache } from "../../../frontend/chart/paint/columnLayers";
import type { PaintContext, SurfaceFactory } from "../../../frontend/chart/paint/context";
import { FillTextPainter, type TextPainter } from "../../../frontend/chart/paint/text";
import { TpoView } from "../../../frontend/chart/tpoView";
import { GlyphAtlasPainter } from "../atlas";
import { RowStringPainter } from "../../../frontend/chart/paint/rowStrings";

const W = 1600;
const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const kinds = ["fillText", "atlas", "runs"] as const;
type Kind = (typeof kinds)[number];

const surfaces: SurfaceFactory = (w, h) => {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  return { image: c, ctx: c.getContext("2d") as unknown as PaintContext };
};

function painter(kind: Kind, dpr: number): TextPainter {
  if (kind === "atlas") return new GlyphAtlasPainter(dpr, surfaces);
  if (kind === "runs") return new RowStringPainter();
  return new FillTextPainter();
}

const mv = createMultiView()(allOffPrefs as unknown as MultiViewPrefs, sampleDataset(42, NOW));
const inputs = { groups: mv.groups, options: mv.options, theme: mv.theme };
const canvas = document.body.appendChild(document.createElement("canvas"));

function run(dpr: number, rounds: number) {
  canvas.width = W * dpr;
  canvas.height = H * dpr;
  canvas.style.width = `${W}px`;
  const ctx = canvas.getContext("2d", { alpha: false })!;
  const setups = kinds.map((kind) => {
    const layers = new ColumnLayerCache({ surfaces, text: painter(kind, dpr) });
    return { kind, layers, view: new TpoView(new FillTextPainter(), { layers }) };
  });
  const times: Record<Kind, number[]> = { fillText: [], atlas: [], runs: [] };
  const pictures: Partial<Record<Kind, Uint8ClampedArray>> = {};
  for (let r = 0; r < rounds + 2; r++) {
    for (const s of setups) {
      s.layers.clear();
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      const t0 = performance.now();
      s.view.paint(ctx as unknown as PaintContext, inputs, { width: W, height: H, dpr }, NOW);
      ctx.getImageData(0, 0, 1, 1);
      // The first two rounds warm the compiler and the glyph caches.
      if (r >= 2) times[s.kind].push(performance.now() - t0);
      if (r === rounds + 1) pictures[s.kind] = ctx.getImageData(0, 0, W * dpr, H * dpr).data;
    }
  }
  const differing = (k: Kind) => {
    const a = pictures.fillText!;
    const b = pictures[k]!;
    let n = 0;
    for (let i = 0; i < a.length; i += 4)
      if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 24) n++;
    return n;
  };
  return kinds.map((kind) => ({
    kind,
    dpr,
    layers: setups.find((s) => s.kind === kind)!.layers.stats.painted,
    times: times[kind],
    differFromFillText: differing(kind),
  }));
}

declare global {
  interface Window {
    __letters?: { run: typeof run };
  }
}
window.__letters = { run };

// Opened with ?auto=<rounds> (the bare WebKitGTK window of bench/desktop-frame), the
// page runs both ratios itself and hands its results to the window, or logs them.
const auto = new URLSearchParams(location.search).get("auto");
if (auto !== null) {
  setTimeout(() => {
    void document.fonts.ready.then(() => {
      const rounds = Math.max(3, Number(auto) || 10);
      const text = JSON.stringify({
        letterSpacing: "letterSpacing" in CanvasRenderingContext2D.prototype,
        userAgent: navigator.userAgent,
        results: [...run(1, rounds), ...run(2, rounds)],
      });
      const handler = (window as { webkit?: { messageHandlers?: { bare?: { postMessage(t: string): void } } } }).webkit
        ?.messageHandlers?.bare;
      if (handler) handler.postMessage(text);
      else console.log(text);
    });
  }, 0);
}
