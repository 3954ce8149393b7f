// One case of the chart replay benchmark, in a fresh process:
//
//   node bench.mjs <bars per frame> <dpr> <fillText|atlas>
//
// The sample (seed 42) in the recent view with the first-start profile sets, the
// newest session replayed from its first bar: each frame moves the cursor on by
// <bars per frame> minutes, runs the chart pipeline (`createChartPipeline`) over
// the sessions as seen at that instant and repaints the chart (`TpoView.paint` on
// a 1600 x 900 Node canvas, ended by a one-pixel read so that the time includes
// the pixels). Passes run from the first bar to the last and start again, so a
// pass's first frame is a jump back to the open. Prints one JSON line.

import { profileBuildCounter } from "../../frontend/analytics/profile";
import { sampleDataset } from "../../frontend/chart/chartDefaults";
import { createChartPipeline, type ReplayView } from "../../frontend/chart/derive/pipeline";
import { layoutCounter } from "../../frontend/chart/layout";
import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { TpoView } from "../../frontend/chart/tpoView";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { patchedPrefs, readChartPrefs } from "../../frontend/chart-window/prefs/viewPrefs";
import { GlyphAtlasPainter } from "../tpo-paint/atlas";
import { canvasModule } from "../tpo-paint/canvas";

const W = 1600;
const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const MIN = 60_000;
const FRAMES = 300;
const fonts = { sans: "BenchSans", mono: "BenchMono" };

canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "BenchMono");

const step = Number(process.argv[2] ?? 1);
const dpr = Number(process.argv[3] ?? 1);
const kind = process.argv[4] ?? "fillText";
const text: TextPainter = kind === "atlas" ? new GlyphAtlasPainter(dpr) : new FillTextPainter();

const dataset = sampleDataset(42, NOW);
const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
const firstStart = readChartPrefs(allOffPrefs, { isMain: true, startsEmpty: false, hadOwnRecord: false, marks }).prefs;
const focus = dataset.sessions.length - 1;
const prefs = patchedPrefs(firstStart, { view: "multi", selIndex: focus });
const tape = dataset.sessions[focus].bars;
const dayStart = tape[0].time;
const dayEnd = tape[tape.length - 1].time + MIN;

const canvas = canvasModule.createCanvas(W * dpr, H * dpr);
const ctx = canvas.getContext("2d");
ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
const read = () => void ctx.getImageData(W * dpr - 1, H * dpr - 1, 1, 1);
const size = { width: W, height: H, dpr };
const run = createChartPipeline();
const view = new TpoView(text);

/** One frame: the pipeline at the instant, then the repaint. */
function frame(instant: number): { deriveMs: number; paintMs: number; groups: number } {
  const replay: ReplayView = { clipStart: dayStart, instant };
  const t0 = performance.now();
  const d = run({ dataset, prefs, replay, now: () => NOW });
  const t1 = performance.now();
  view.paint(ctx, { groups: d.groups, options: d.options, theme: d.theme, fonts }, size, NOW);
  read();
  return { deriveMs: t1 - t0, paintMs: performance.now() - t1, groups: d.groups.length };
}

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

// The first frame builds every profile and lays the chart out: kept apart.
let instant = dayStart + MIN;
const c0 = performance.now();
const first = frame(instant);
const coldMs = performance.now() - c0;

const total: number[] = [];
const derive: number[] = [];
const paint: number[] = [];
const builds0 = profileBuildCounter.built;
const layouts0 = layoutCounter.computed;
let passes = 1;
for (let i = 0; i < FRAMES; i++) {
  instant += step * MIN;
  if (instant > dayEnd) {
    instant = dayStart + MIN;
    passes++;
  }
  const t = performance.now();
  const f = frame(instant);
  total.push(performance.now() - t);
  derive.push(f.deriveMs);
  paint.push(f.paintMs);
}
for (const xs of [total, derive, paint]) xs.sort((a, b) => a - b);

console.log(
  JSON.stringify({
    step,
    dpr,
    kind,
    tapeBars: tape.length,
    groups: first.groups,
    coldMs,
    frames: FRAMES,
    passes,
    p50: quantile(total, 0.5),
    p99: quantile(total, 0.99),
    max: total[total.length - 1],
    deriveP50: quantile(derive, 0.5),
    deriveP99: quantile(derive, 0.99),
    paintP50: quantile(paint, 0.5),
    paintP99: quantile(paint, 0.99),
    buildsPerFrame: (profileBuildCounter.built - builds0) / FRAMES,
    layoutsPerFrame: (layoutCounter.computed - layouts0) / FRAMES,
  }),
);
