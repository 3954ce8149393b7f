// The chart replay benchmark's frames, shared by the Node run (bench.ts) and the
// Chromium page (page.tsx): the sample (seed 42) in the recent view with the
// first-start profile sets, the newest session replayed from its first bar. Each
// frame moves the cursor on by `step` minutes, runs the chart pipeline over the
// sessions as seen at that instant and repaints the chart, ended by a one-pixel
// read so that the time includes the pixels. Passes run from the first bar to the
// last and start again, so a pass's first frame is a jump back to the open.

import { profileBuildCounter } from "../../frontend/analytics/profile";
import { sampleDataset } from "../../frontend/chart/chartDefaults";
import { createChartPipeline, type ReplayView } from "../../frontend/chart/derive/pipeline";
import { layoutCounter } from "../../frontend/chart/layout";
import type { PaintContext } from "../../frontend/chart/paint/context";
import type { TextPainter } from "../../frontend/chart/paint/text";
import { TpoView } from "../../frontend/chart/tpoView";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { patchedPrefs, readChartPrefs } from "../../frontend/chart-window/prefs/viewPrefs";

export const W = 1600;
export const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const MIN = 60_000;

export interface ReplayFramesArgs {
  readonly ctx: PaintContext;
  /** Reads one pixel, so that what was drawn is rasterised. */
  readonly read: () => void;
  readonly text: TextPainter;
  readonly dpr: number;
  readonly step: number;
  readonly frames: number;
  readonly fonts: { readonly sans: string; readonly mono: string };
}

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

export function runReplayFrames(a: ReplayFramesArgs) {
  const dataset = sampleDataset(42, NOW);
  const marks = { volnumsRestore: true, railCollapse: true, continuousDefault: true };
  const firstStart = readChartPrefs(allOffPrefs, {
    isMain: true,
    startsEmpty: false,
    hadOwnRecord: false,
    marks,
  }).prefs;
  const focus = dataset.sessions.length - 1;
  const prefs = patchedPrefs(firstStart, { view: "multi", selIndex: focus });
  const tape = dataset.sessions[focus].bars;
  const dayStart = tape[0].time;
  const dayEnd = tape[tape.length - 1].time + MIN;
  const size = { width: W, height: H, dpr: a.dpr };
  const run = createChartPipeline();
  const view = new TpoView(a.text);

  /** One frame: the pipeline at the instant, then the repaint. */
  const frame = (instant: number) => {
    const replay: ReplayView = { clipStart: dayStart, instant };
    const t0 = performance.now();
    const d = run({ dataset, prefs, replay, now: () => NOW });
    const t1 = performance.now();
    view.paint(a.ctx, { groups: d.groups, options: d.options, theme: d.theme, fonts: a.fonts }, size, NOW);
    a.read();
    return { deriveMs: t1 - t0, paintMs: performance.now() - t1, groups: d.groups.length };
  };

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
  for (let i = 0; i < a.frames; i++) {
    instant += a.step * MIN;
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
  for (const xs of [total, derive, paint]) xs.sort((x, y) => x - y);
  return {
    tapeBars: tape.length,
    groups: first.groups,
    coldMs,
    frames: a.frames,
    passes,
    p50: quantile(total, 0.5),
    p99: quantile(total, 0.99),
    max: total[total.length - 1],
    deriveP50: quantile(derive, 0.5),
    deriveP99: quantile(derive, 0.99),
    paintP50: quantile(paint, 0.5),
    paintP99: quantile(paint, 0.99),
    buildsPerFrame: (profileBuildCounter.built - builds0) / a.frames,
    layoutsPerFrame: (layoutCounter.computed - layouts0) / a.frames,
  };
}
