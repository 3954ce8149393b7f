// The grid-frame benchmark's page: one chart cell of 124,200 one-minute bars with
// candles, VWAP, EMA 9 and 21, and the volume and RSI panes. Listeners on the
// document run after the cell's own (which paint in the event's handler): each one
// reads a pixel of the canvas that input repaints, which makes the browser finish
// drawing it, and records the time from the event to then.
import { createRoot } from "react-dom/client";
import { mulberry32, splitSessions } from "../../frontend/analytics";
import { GridChartCell } from "../../frontend/grid/cell/GridChartCell";
import { resolveGridAppearance } from "../../frontend/grid/cell/plot/appearance";
import { benchDrawings } from "../lib/gridDrawings";
import { addIndicator, createIndicatorIds, type IndicatorInstance } from "../../frontend/grid/indicators";
import { buildTimeframeSeries, timeframeOf } from "../../frontend/grid/series";
import { makeMinutes } from "../lib/gridMinutes";

const t0 = performance.now();
const sessions = splitSessions(makeMinutes(mulberry32(20260619)), {}, 960);
const tf = buildTimeframeSeries({ sessions }, "1m", null);
const ids = createIndicatorIds();
// `?ind=vwap,ema` paints only those (to see what each costs); the cell of the goals has all five.
const chosen = new URLSearchParams(location.search).get("ind");
const indicators = (chosen !== null ? chosen.split(",").filter(Boolean) : ["vwap", "ema", "ema", "volume", "rsi"])
  .reduce<IndicatorInstance[]>((list, t) => addIndicator(list, t, ids), [])
  .map((inst, k) => (k === 2 ? { ...inst, length: 21 } : inst));
const look = resolveGridAppearance(null);
// `?drawings=1`: 150 drawings of every kind and 2 pictures over the home view.
const drawings = new URLSearchParams(location.search).get("drawings") === "1" ? benchDrawings(tf.bars) : undefined;
const buildMs = performance.now() - t0;

type Kind = "wheel" | "drag" | "crosshair" | "rest";
const frames: Record<Kind, number[]> = { wheel: [], drag: [], crosshair: [], rest: [] };
/** The handling alone: from the first listener (capturing, on the window) to the end of drawing. */
const work: Record<Kind, number[]> = { wheel: [], drag: [], crosshair: [], rest: [] };

// The cell paints its layers again once a gesture rests (a timer of 140 ms): each
// such callback is timed to the end of drawing, as a frame of its own ("rest").
const restMs = 140;
const plainTimeout = window.setTimeout.bind(window);
window.setTimeout = ((fn: TimerHandler, ms?: number, ...rest: unknown[]) => {
  if (ms !== restMs || typeof fn !== "function") return plainTimeout(fn, ms, ...rest);
  return plainTimeout(() => {
    const t = performance.now();
    (fn as () => void)();
    finish(layer("series"));
    frames.rest.push(performance.now() - t);
    work.rest.push(performance.now() - t);
  }, ms);
}) as typeof window.setTimeout;
let mode: Kind | "idle" = "idle";
let began = 0;
for (const type of ["wheel", "pointermove"]) window.addEventListener(type, () => (began = performance.now()), true);

const layer = (name: string) => document.querySelector<HTMLCanvasElement>(`canvas[data-layer="${name}"]`)!;
const finish = (canvas: HTMLCanvasElement) => {
  canvas.getContext("2d")!.getImageData(0, 0, 1, 1);
  // A pan or zoom repaints the drawings canvas too: wait for it as well.
  if (drawings && canvas.dataset.layer === "series") layer("drawings").getContext("2d")!.getImageData(0, 0, 1, 1);
};

document.addEventListener("wheel", (e) => {
  if (mode !== "wheel") return;
  finish(layer("series"));
  frames.wheel.push(performance.now() - e.timeStamp);
  work.wheel.push(performance.now() - began);
});
document.addEventListener("pointermove", (e) => {
  if (mode === "drag" && e.buttons === 1) {
    finish(layer("series"));
    frames.drag.push(performance.now() - e.timeStamp);
    work.drag.push(performance.now() - began);
  } else if (mode === "crosshair" && e.buttons === 0) {
    finish(layer("crosshair"));
    frames.crosshair.push(performance.now() - e.timeStamp);
    work.crosshair.push(performance.now() - began);
  }
});

let view: string = "home";
// Every paint of the drawings canvas clears it first: counted, so that a crosshair move can be shown to paint none.
let drawingPaints = 0;
let counting = false;
function countDrawingPaints() {
  const canvas = document.querySelector<HTMLCanvasElement>('canvas[data-layer="drawings"]');
  if (counting || !canvas) return;
  counting = true;
  const ctx = canvas.getContext("2d")!;
  const clear = ctx.clearRect.bind(ctx);
  ctx.clearRect = (...a) => {
    drawingPaints++;
    clear(...a);
  };
}

declare global {
  interface Window {
    __bench: {
      bars: number;
      buildMs: number;
      setMode(m: Kind | "idle"): void;
      frames: Record<Kind, number[]>;
      work: Record<Kind, number[]>;
      view(): string;
      drawingPaints(): number;
    };
  }
}
window.__bench = {
  bars: tf.bars.length,
  buildMs,
  setMode: (m) => {
    countDrawingPaints();
    mode = m;
  },
  frames,
  work,
  view: () => view,
  drawingPaints: () => drawingPaints,
};

createRoot(document.getElementById("root")!).render(
  <div style={{ width: 1280, height: 720 }}>
    <GridChartCell
      bars={tf.bars}
      deltas={tf.deltas}
      indicators={indicators}
      levels={[]}
      cellId="bench"
      symbol="ES"
      syncGroup={0}
      kind="candles"
      tf={timeframeOf("1m")}
      theme={look.theme}
      canvas={look.canvas}
      candles={look.candles}
      scale={look.scale}
      polish={look.polish}
      onPaneHeights={() => {}}
      onViewChange={(v) => (view = v ? `${v.first.toFixed(0)}+${v.count.toFixed(0)}` : "home")}
      drawings={drawings}
    />
  </div>,
);
