// The drawing-drag benchmark's page: the chart's drawings store (writing the page's
// local storage as the chart does) and the real drawing layer over a laid-out chart
// of 20 days with 200 pinned drawings. A drag of one drawing is 300 pointer moves,
// one a frame as the browser hands them on; each is timed from its dispatch to the
// layer's commit, and once more after the browser has laid the page out again. The
// store writes the list once a frame: that write (the text and the storage) is timed
// at the frame after each move. The parts of one move (the patch, the pins, the text
// and the write) are also timed on their own.
import { useLayoutEffect, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { mulberry32 } from "../../frontend/analytics";
import { updateIn } from "../../frontend/chart/drawings/edits";
import { layoutPinIndex, pinnedPoint, ShownDrawings } from "../../frontend/chart/drawings/pins";
import type { LaidOutColumn, ProfileLayout } from "../../frontend/chart/layout";
import { darkTheme } from "../../frontend/chart/themes";
import type { TpoDrawing } from "../../frontend/chart/tpoDrawing";
import { ChartDrawingsStore } from "../../frontend/chart-window/drawings/drawings-store";
import { TpoDrawingLayer } from "../../frontend/chart-window/drawings/TpoDrawingLayer";
import { writeTickerStoreChecked } from "../../frontend/store/stores";

const DAYS = 20;
const DAY_W = 60;
const COUNT = 200;
const rand = mulberry32(20261218);

const groupSpans = Array.from({ length: DAYS }, (_, i) => ({
  label: `Day ${i + 1}`,
  x0: i * (DAY_W + 10),
  x1: i * (DAY_W + 10) + DAY_W,
  comp: false,
  date: `12/${i + 1}/26`,
}));
const cols = groupSpans.flatMap((s) => [
  { date: s.date, setId: "on", x: s.x0, w: 20, composite: false },
  { date: s.date, setId: "rth", x: s.x0 + 24, w: DAY_W - 24, composite: false },
]) as unknown as LaidOutColumn[];
const layout: ProfileLayout = { cols, groupSpans, totalW: DAYS * (DAY_W + 10), priceMin: 5000, priceMax: 5020 };
const index = layoutPinIndex(layout);
const camera = { scale: 1, tx: 40, ty: 5020 * 40 + 20 };
const plot = { left: 8, right: 1400, top: 30, bottom: 840 };

const tools = ["trendline", "rect", "note", "pen", "long", "hray", "arrowUp", "priceNote", "rotrect", "comment"];
const pt = () => pinnedPoint(rand() * layout.totalW, 5000 + Math.round(rand() * 80) / 4, index);
function drawingOf(i: number): TpoDrawing {
  const tool = tools[i % tools.length];
  const n =
    tool === "pen" ? 24 : tool === "rotrect" || tool === "long" ? 3 : ["trendline", "rect"].includes(tool) ? 2 : 1;
  const points = Array.from({ length: n }, pt);
  return {
    id: `cd:${i}`,
    tool,
    color: "#e8b04b",
    points,
    ...(tool === "note" || tool === "comment" ? { text: "Note" } : {}),
  };
}
const start = Array.from({ length: COUNT }, (_, i) => drawingOf(i));
localStorage.clear();
localStorage.setItem("cdraw:ES", JSON.stringify(start));

// The store's own frame schedule, with the time of each frame's write kept.
let flushMs: number[] = [];
const store = new ChartDrawingsStore({
  token: "bench",
  toast: (m) => console.warn(m),
  schedule: (flush) => {
    const frame = requestAnimationFrame(() => {
      const t = performance.now();
      flush();
      flushMs.push(performance.now() - t);
    });
    return () => cancelAnimationFrame(frame);
  },
});
store.load("ES");

let committed: (() => void) | null = null;
function Harness() {
  const s = useSyncExternalStore(store.subscribe, store.getState);
  useLayoutEffect(() => {
    committed?.();
    committed = null;
  });
  return (
    <div style={{ position: "relative", width: 1480, height: 880 }}>
      <TpoDrawingLayer
        width={1480}
        height={880}
        camera={camera}
        pricePx={40}
        plot={plot}
        tickSize={0.25}
        precision={2}
        theme={darkTheme}
        tool={s.tool}
        color="#e8b04b"
        drawings={s.chart}
        selectedId={s.selected}
        layout={layout}
        labelPx={12}
        measureMode={false}
        clearMeasure={0}
        measureSide="left"
        measurePlace="above"
        onCreate={(d) => store.addChartDrawing(d)}
        onUpdate={(id, patch) => store.updateDrawing(id, patch)}
        onSelect={(id) => store.select(id)}
        onDelete={(id) => store.deleteDrawing(id)}
        onToolDone={() => store.toolDone()}
        onMeasureEnd={() => store.measureEnd()}
        onDrawingContext={() => undefined}
      />
    </div>
  );
}

const pointer = (type: string, x: number, y: number, target: EventTarget) =>
  target.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, button: 0, bubbles: true, pointerId: 1 }));

async function drag(moves: number, target: string) {
  const hit = document.querySelector(`[data-drawing-id="${target}"] [data-hit]`)!;
  const box = hit.getBoundingClientRect();
  const x = box.left + Math.min(20, box.width / 2);
  const y = box.top + box.height / 2;
  const wait = () => new Promise<void>((r) => (committed = r));
  let w = wait();
  pointer("pointerdown", x, y, hit);
  await w;
  const commitMs: number[] = [];
  const laidOutMs: number[] = [];
  const frameMs: number[] = [];
  const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
  await nextFrame();
  flushMs = [];
  for (let k = 1; k <= moves; k++) {
    w = wait();
    const t0 = performance.now();
    pointer("pointermove", x + (k % 50) * 3, y + (k % 30) * 2, window);
    await w;
    commitMs.push(performance.now() - t0);
    void document.body.getBoundingClientRect().height;
    laidOutMs.push(performance.now() - t0);
    // The write waiting for this frame runs before this callback.
    flushMs = [];
    await nextFrame();
    const written = flushMs.reduce((a, b) => a + b, 0);
    frameMs.push(commitMs[commitMs.length - 1] + written);
  }
  pointer("pointerup", x, y, window);
  return { commitMs, laidOutMs, frameMs };
}

/** The parts of one move on their own, the same number of times. */
function parts(moves: number) {
  const out = { patch: [] as number[], pins: [] as number[], text: [] as number[], write: [] as number[] };
  let lists = { level: store.getState().level, chart: store.getState().chart };
  const shown = new ShownDrawings();
  shown.of(lists.chart, index);
  const target = lists.chart[COUNT / 2];
  for (let k = 1; k <= moves; k++) {
    let t = performance.now();
    const points = target.points.map((p) => pinnedPoint(p.xf + k * 0.1, p.price + k * 0.01, index));
    lists = updateIn(lists, target.id, { points });
    out.patch.push(performance.now() - t);
    t = performance.now();
    shown.of(lists.chart, index);
    out.pins.push(performance.now() - t);
    t = performance.now();
    const text = JSON.stringify(lists.chart);
    out.text.push(performance.now() - t);
    t = performance.now();
    writeTickerStoreChecked("cdraw:ES-parts", text, "bench");
    out.write.push(performance.now() - t);
  }
  return { ...out, bytes: JSON.stringify(lists.chart).length };
}

declare global {
  interface Window {
    __bench: {
      ready: boolean;
      drag: typeof drag;
      parts: typeof parts;
      count: number;
    };
  }
}

window.__bench = { ready: false, drag, parts, count: COUNT };
createRoot(document.getElementById("root")!).render(<Harness />);
requestAnimationFrame(() => (window.__bench.ready = true));
