// The layers page of the desktop-frame benchmark, opened by the bare WebKitGTK
// window (bench/desktop-frame/run.sh) or by a browser: the sample's recent view (the
// letters page's, 1600 x 900) painted through the columns' cached layers, the
// layers' surfaces made each way a canvas can be copied from: a canvas element (what
// the chart uses), a canvas element whose context is asked for frequent reads (the
// engine keeps it in memory rather than on the GPU), an OffscreenCanvas, and an
// ImageBitmap taken from an OffscreenCanvas once the layer is painted; and the
// chart's canvas itself made as the chart makes it or kept in memory. For each way,
// by turns, one paint per animation frame:
//
// - pan frames: the view moved a few pixels and painted from warm layers (copies
//   and the marks on screen), split into the paint's own time (recording the
//   canvas's commands), a one-pixel read right after (which makes the engine draw
//   what was recorded) and the time from there to the next animation frame (the
//   engine showing the page);
// - layer paints: every layer painted afresh, then the read;
// - pan frames of the first way with parts left out on the chart's canvas (its
//   copies, its text, both): what each part costs the engine;
// - the engine alone: frames that change nothing, one pixel of the canvas, or all of
//   it, with the read and without it.
//
// The pictures of every way are compared byte for byte with the canvas element's.

import { sampleDataset } from "../../../frontend/chart/chartDefaults";
import { createMultiView, type MultiViewPrefs } from "../../../frontend/chart-window/testing/multiView";
import { allOffPrefs } from "../../../frontend/chart-window/prefs/chartPrefs";
import { ColumnLayerCache } from "../../../frontend/chart/paint/columnLayers";
import type { PaintContext, Surface, SurfaceFactory } from "../../../frontend/chart/paint/context";
import { FillTextPainter } from "../../../frontend/chart/paint/text";
import { TpoView } from "../../../frontend/chart/tpoView";
import { RowStringPainter } from "../../../frontend/chart/paint/rowStrings";

const W = 1600;
const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);

const canvasSurface: SurfaceFactory = (w, h) => {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  return { image: c, ctx: c.getContext("2d") as unknown as PaintContext };
};
const memorySurface: SurfaceFactory = (w, h) => {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  return { image: c, ctx: c.getContext("2d", { willReadFrequently: true }) as unknown as PaintContext };
};
const offscreenSurface: SurfaceFactory = (w, h) => {
  const c = new OffscreenCanvas(w, h);
  return { image: c, ctx: c.getContext("2d") as unknown as PaintContext };
};
/** The bitmap is taken at the first copy: the layer is painted right after it is made and never again. */
const bitmapSurface: SurfaceFactory = (w, h) => {
  const c = new OffscreenCanvas(w, h);
  let bitmap: ImageBitmap | null = null;
  const s: Surface = {
    get image() {
      if (bitmap === null) bitmap = c.transferToImageBitmap();
      return bitmap;
    },
    ctx: c.getContext("2d") as unknown as PaintContext,
  };
  return s;
};
const kinds = { canvas: canvasSurface, memory: memorySurface, offscreen: offscreenSurface, bitmap: bitmapSurface };
type Kind = keyof typeof kinds;
/** Parts of a pan frame left out on the chart's canvas. */
const leaveOuts = ["none", "copies", "text", "copies+text"] as const;
type LeaveOut = (typeof leaveOuts)[number];

const mv = createMultiView()(allOffPrefs as unknown as MultiViewPrefs, sampleDataset(42, NOW));
const inputs = { groups: mv.groups, options: mv.options, theme: mv.theme };
/** The chart's canvas as the chart makes it, and one kept in memory (asked for frequent reads). */
const mainCanvas = (memory: boolean) => {
  const c = document.createElement("canvas");
  c.width = W;
  c.height = H;
  c.style.cssText = "position:absolute;left:0;top:0";
  return { c, ctx: c.getContext("2d", { alpha: false, willReadFrequently: memory })! };
};
const mains = { gpu: mainCanvas(false), memory: mainCanvas(true) };
let canvas = mains.gpu.c;
let ctx = mains.gpu.ctx;
/** Shows one of the chart's canvases (the other leaves the page). */
const showMain = (main: keyof typeof mains) => {
  if (canvas !== mains[main].c) canvas.remove();
  canvas = mains[main].c;
  ctx = mains[main].ctx;
  if (!canvas.isConnected) document.body.appendChild(canvas);
};
const raf = () => new Promise<number>((r) => requestAnimationFrame(r));
const p50 = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? null : s[Math.ceil(s.length / 2) - 1];
};

/** What the chart's canvas was asked to do in one paint: calls by method, and the pixels its copies covered. */
function counting(target: CanvasRenderingContext2D, leaveOut: LeaveOut) {
  const calls: Record<string, number> = {};
  let copied = 0;
  const own = target as unknown as Record<string, unknown>;
  const proto = CanvasRenderingContext2D.prototype as unknown as Record<string, unknown>;
  for (const name of [
    "drawImage",
    "fillText",
    "fillRect",
    "strokeText",
    "stroke",
    "fill",
    "clearRect",
    "getImageData",
  ]) {
    const real = proto[name] as (...a: unknown[]) => unknown;
    const skip =
      (name === "drawImage" && leaveOut.includes("copies")) ||
      ((name === "fillText" || name === "strokeText") && leaveOut.includes("text"));
    own[name] = function (this: unknown, ...a: unknown[]) {
      calls[name] = (calls[name] ?? 0) + 1;
      if (name === "drawImage") copied += a.length === 9 ? (a[7] as number) * (a[8] as number) : 0;
      return skip ? undefined : real.apply(this, a);
    };
  }
  return {
    read: () => ({ calls: { ...calls }, copiedPx: Math.round(copied) }),
    restore: () => {
      for (const name of Object.keys(own)) delete own[name];
    },
  };
}

async function run(rounds: number) {
  const ways: { kind: Kind; main: keyof typeof mains }[] = [
    ...(Object.keys(kinds) as Kind[]).map((kind) => ({ kind, main: "gpu" as const })),
    { kind: "canvas", main: "memory" },
    { kind: "memory", main: "memory" },
  ];
  const setups = ways.map(({ kind, main }) => {
    const layers = new ColumnLayerCache({ surfaces: kinds[kind], text: new RowStringPainter() });
    const name = main === "gpu" ? kind : `${kind}, chart's canvas in memory`;
    return { kind, main, name, layers, view: new TpoView(new FillTextPainter(), { layers }) };
  });
  type Times = { paint: number[]; read: number[]; after: number[] };
  const fresh = (): Times => ({ paint: [], read: [], after: [] });
  const pan: Record<string, Times> = {};
  const painted: Record<string, Times> = {};
  const counts: Record<string, unknown> = {};
  const pictures: Record<string, Uint8ClampedArray> = {};
  const differing = (k: string) => {
    const a = pictures.canvas;
    const b = pictures[k];
    let n = 0;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
    return n;
  };
  // One paint in an animation frame: its own time, the read, and the wait to the next frame.
  const frame = async (into: Times, paint: () => void, warm: boolean) => {
    await raf();
    const t0 = performance.now();
    paint();
    const t1 = performance.now();
    ctx.getImageData(0, 0, 1, 1);
    const t2 = performance.now();
    await raf();
    const t3 = performance.now();
    if (!warm) {
      into.paint.push(t1 - t0);
      into.read.push(t2 - t1);
      into.after.push(t3 - t2);
    }
  };
  const paintView = (s: (typeof setups)[number]) => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    s.view.paint(ctx as unknown as PaintContext, inputs, { width: W, height: H, dpr: 1 }, NOW);
  };
  for (const s of setups) {
    showMain(s.main);
    await frame(fresh(), () => paintView(s), true);
  }
  for (let r = 0; r < rounds + 1; r++) {
    const warm = r === 0;
    for (const s of setups) {
      showMain(s.main);
      // Pan frames from warm layers: six moves of 6 px there and back.
      for (const leaveOut of leaveOuts) {
        if (leaveOut !== "none" && s.name !== "canvas") continue;
        const name = leaveOut === "none" ? s.name : `${s.name} without ${leaveOut}`;
        const into = (pan[name] ??= fresh());
        for (let i = 0; i < 6; i++) {
          const c = counting(ctx, leaveOut);
          await frame(
            into,
            () => {
              s.view.pan(i < 3 ? 6 : -6, 0);
              paintView(s);
            },
            warm,
          );
          if (leaveOut === "none") counts[s.name] = { ...c.read(), layers: { ...s.layers.stats } };
          c.restore();
        }
      }
      // Every layer painted afresh (what a zoom costs once the wheel rests).
      await frame(
        (painted[s.name] ??= fresh()),
        () => {
          s.layers.clear();
          paintView(s);
        },
        warm,
      );
      if (r === rounds) pictures[s.name] = ctx.getImageData(0, 0, W, H).data;
    }
  }
  // The engine alone: a frame that changes nothing, one pixel of the canvas, the
  // whole canvas filled, each with the read and without it.
  const engine: Record<string, Times> = {};
  const engineFrames: Record<string, () => void> = {
    nothing: () => undefined,
    pixel: () => ctx.fillRect(0, 0, 1, 1),
    filled: () => ctx.fillRect(0, 0, W, H),
  };
  showMain("gpu");
  for (let r = 0; r < rounds + 1; r++)
    for (const [name, act] of Object.entries(engineFrames))
      for (const read of [true, false])
        for (let i = 0; i < 6; i++) {
          const into = (engine[`${name}${read ? " read" : ""}`] ??= fresh());
          await raf();
          const t0 = performance.now();
          ctx.fillStyle = i % 2 === 0 ? "#101820" : "#182028";
          act();
          if (read) ctx.getImageData(0, 0, 1, 1);
          const t2 = performance.now();
          await raf();
          if (r > 0) {
            into.paint.push(0);
            into.read.push(t2 - t0);
            into.after.push(performance.now() - t2);
          }
        }
  const idle: number[] = [];
  for (let i = 0, last = await raf(); i < 30; i++) {
    const t = await raf();
    idle.push(t - last);
    last = t;
  }
  const sum = (t: Times) => ({ paint: p50(t.paint), read: p50(t.read), after: p50(t.after), n: t.paint.length });
  return {
    pan: Object.fromEntries(Object.entries(pan).map(([k, t]) => [k, sum(t)])),
    engine: Object.fromEntries(Object.entries(engine).map(([k, t]) => [k, sum(t)])),
    layersPainted: Object.fromEntries(Object.entries(painted).map(([k, t]) => [k, sum(t)])),
    counts,
    bytesUnlikeCanvas: Object.fromEntries(setups.map((s) => [s.name, differing(s.name)])),
    idleFrameMs: p50(idle),
  };
}

// Opened with ?auto=<rounds>, the page runs itself and hands its results to the bare
// window (or logs them, for a browser driven from outside).
const auto = new URLSearchParams(location.search).get("auto");
declare global {
  interface Window {
    __layers?: { run: typeof run };
  }
}
window.__layers = { run };
if (auto !== null) {
  setTimeout(() => {
    void document.fonts.ready.then(async () => {
      const text = JSON.stringify({ userAgent: navigator.userAgent, ...(await run(Math.max(2, Number(auto) || 10))) });
      const handler = (window as { webkit?: { messageHandlers?: { bare?: { postMessage(t: string): void } } } }).webkit
        ?.messageHandlers?.bare;
      if (handler) handler.postMessage(text);
      else console.log(text);
    });
  }, 0);
}
