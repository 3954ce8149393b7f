// One case of the TPO paint benchmark, run in a fresh process.
//
//   node bench.mjs recent <dpr> <fillText|atlas>   5-day view of the sample, first-start sets
//   node bench.mjs all400 <dpr> <fillText|atlas>   fit-all of 400 days
//   node bench.mjs zoom400 <dpr> <fillText|atlas>  5-day zoom into a 400-day layout vs a 5-day layout
//   node bench.mjs footprint <dpr> fillText        21 RTH days with a 5m footprint and CVD, zoomed into the newest
//   node bench.mjs footprint5d <dpr> fillText      the same at the recent fit (5 days, tiny rows)
//   node bench.mjs <recent|all400> <dpr> <text> pan     the columns' cached layers: a drag of 200 frames
//   node bench.mjs <recent|all400> <dpr> <text> wheel   wheel frames (layers scaled) and the repaint at rest
//   node bench.mjs recent <dpr> <text> live             a live minute per frame: dataset, day groups, frame
//
// <text> is fillText (one call per letter), atlas (a glyph atlas and drawImage)
// or runs (a row's letters of one colour as one string with letterSpacing).
//
// Every paint is followed by a one-pixel read, which makes the Node canvas
// rasterise what was drawn (it records until then), so a paint's time includes
// the pixels. Prints one JSON line; run.mjs collects them into a table.

import { exchangeTimeZone } from "../../frontend/analytics/exchangeTime";
import { generateDays } from "../../frontend/analytics/sample";
import type { Bar } from "../../frontend/analytics/types";
import { sessionBars, splitSessions } from "../../frontend/analytics/sessions";
import { cachedProfile, profileBuildCounter } from "../../frontend/analytics/profile";
import { sampleDataset, shortUsDate, type ChartDataset } from "../../frontend/chart/chartDefaults";
import {
  layoutCounter,
  layoutProfileGroups,
  plotMargins,
  type ProfileGroup,
  type TpoCamera,
} from "../../frontend/chart/layout";
import { periodCvdCounter } from "../../frontend/chart/paint/cvdStrip";
import { splitBucketCounter } from "../../frontend/chart/paint/footprint";
import type { CvdView } from "../../frontend/chart/paint/overlays";
import {
  defaultDisplayOptions,
  defaultVolumeStyle,
  footprintVolumeStyle,
  profileStyleDefaults,
} from "../../frontend/chart/style";
import { darkTheme } from "../../frontend/chart/themes";
import { makeDataset } from "../lib/minuteBars";
import { paintProfiles } from "../../frontend/chart/paint/paintProfiles";
import { pricePxOf, squeezeOf } from "../../frontend/chart/style";
import type { PaintContext } from "../../frontend/chart/paint/context";
import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { TpoView, type CameraCommand } from "../../frontend/chart/tpoView";
import { createMultiView, type MultiViewPrefs } from "../../frontend/chart-window/testing/multiView";
import { allOffPrefs } from "../../frontend/chart-window/prefs/chartPrefs";
import { ColumnLayerCache } from "../../frontend/chart/paint/columnLayers";
import type { SurfaceFactory } from "../../frontend/chart/paint/context";
import { GlyphAtlasPainter } from "./atlas";
import { canvasModule } from "./canvas";
import { RowStringPainter } from "../../frontend/chart/paint/rowStrings";

const W = 1600;
const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const fonts = { sans: "BenchSans", mono: "BenchMono" };
const prefs = allOffPrefs as unknown as MultiViewPrefs;

canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "BenchMono");

/** An off-screen Node canvas: the glyph atlas's and the columns' layers. */
const nodeSurfaces: SurfaceFactory = (w, h) => {
  const canvas = canvasModule.createCanvas(w, h);
  return { image: canvas, ctx: canvas.getContext("2d") };
};

function painter(kind: string, dpr: number): TextPainter {
  if (kind === "atlas") return new GlyphAtlasPainter(dpr, nodeSurfaces);
  if (kind === "runs") return new RowStringPainter();
  return new FillTextPainter();
}

const DAY_MS = 86_400_000;

/**
 * `days` weekdays of sample-like bars from Monday 2024-12-02, one session per UTC
 * date. The sample generator walks a few weeks at a time, so a long history is
 * made in runs of 20 weekdays, each from its own first day and seed and from the
 * run before's last close.
 */
function longDataset(days: number): ChartDataset {
  const weekdays: number[] = [];
  for (let day = Date.UTC(2024, 11, 2) / DAY_MS; weekdays.length < days; day++) {
    const wd = new Date(day * DAY_MS).getUTCDay();
    if (wd !== 0 && wd !== 6) weekdays.push(day);
  }
  const bars: Bar[] = [];
  for (let i = 0; i < weekdays.length; i += 20) {
    const run = weekdays.slice(i, i + 20);
    const startDate = new Date(run[0] * DAY_MS).toISOString().slice(0, 10);
    const basePrice = bars.length > 0 ? bars[bars.length - 1].close : 5300;
    bars.push(...generateDays({ days: run.length, startDate, seed: 42 + i, basePrice }));
  }
  const sessions = splitSessions(bars);
  if (sessions.length !== days) throw new Error(`${sessions.length} sessions made of ${days} weekdays`);
  return { source: "sample", name: `Bench · ${days}`, sessions, warnings: [], instrument: "@ES#" };
}

const DRAW_CALLS = new Set(["fill", "stroke", "fillRect", "strokeRect", "fillText", "drawImage"]);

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

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

interface Timed {
  coldMs: number;
  p50: number;
  p99: number;
  max: number;
  cpuP50: number;
}

function surface(dpr: number) {
  const canvas = canvasModule.createCanvas(W * dpr, H * dpr);
  const ctx = canvas.getContext("2d");
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  return { canvas, ctx };
}

/** Paints `runs` times (after a cold first paint), each followed by a one-pixel read. */
function timePaints(paint: (i: number) => void, read: () => void, runs: number): Timed {
  let t = performance.now();
  paint(0);
  read();
  const coldMs = performance.now() - t;
  const wall: number[] = [];
  const cpu: number[] = [];
  for (let i = 1; i <= runs; i++) {
    const c = process.cpuUsage();
    t = performance.now();
    paint(i);
    read();
    wall.push(performance.now() - t);
    const d = process.cpuUsage(c);
    cpu.push((d.user + d.system) / 1000);
  }
  wall.sort((a, b) => a - b);
  cpu.sort((a, b) => a - b);
  return {
    coldMs,
    p50: quantile(wall, 0.5),
    p99: quantile(wall, 0.99),
    max: wall[wall.length - 1],
    cpuP50: quantile(cpu, 0.5),
  };
}

/**
 * 21 days of the profile-engine data (minute bars with volume at price), one RTH
 * profile a day at 4 ticks a row, drawn with a session volume column and a 5m
 * footprint (stacked bid x ask, cell numbers, imbalances, outline, footer).
 */
function footprintGroups(): ProfileGroup[] {
  const data = makeDataset(21, true);
  const sessions = splitSessions(data.bars, {}, 960);
  const style = {
    ...profileStyleDefaults,
    showValueArea: true,
    showPoc: true,
    volumes: [defaultVolumeStyle, footprintVolumeStyle],
  };
  const groups: ProfileGroup[] = [];
  sessions.forEach((session, i) => {
    const bars = sessionBars(sessions, i, 570, 960, exchangeTimeZone, true);
    if (bars.length === 0) return;
    const profile = cachedProfile(
      bars,
      {
        tickSize: 0.25,
        pricePrecision: 2,
        ticksPerLevel: 4,
        sessionStartMinuteUtc: 570,
        sessionEndMinuteUtc: 960,
        sessionZone: exchangeTimeZone,
        vap: data.vap,
      },
      "RTH",
    );
    groups.push({
      label: session.label,
      date: shortUsDate(session.key),
      composite: false,
      cols: [{ profile, style, setId: "rth", color: "#3a86ff" }],
    });
  });
  return groups;
}

const cvdView: CvdView = { pos: "#00c853", neg: "#ff1744", width: 1.5, height: 46, opacity: 0.9 };

function footprintCase(which: string, dpr: number, kind: string): void {
  const { ctx } = surface(dpr);
  const read = () => void ctx.getImageData(W * dpr - 1, H * dpr - 1, 1, 1);
  const size = { width: W, height: H, dpr };
  const groups = footprintGroups();
  const options = defaultDisplayOptions;
  const view = new TpoView(painter(kind, dpr));
  const inputs = { groups, options, theme: darkTheme, fonts, cvdView };
  // First paint: the recent fit, which computes every visible day's buckets and CVD.
  view.paint(ctx, inputs, size, NOW);
  if (which === "footprint") {
    // The newest day's footprint at a scale where the cells carry their numbers:
    // the day's last buckets and its price range fill the screen.
    const layout = layoutProfileGroups(groups, options);
    const col = layout.cols[layout.cols.length - 1];
    const fp = col.parts.footprint!;
    const scale = 0.7;
    const mid = (col.profile.rangeHigh + col.profile.rangeLow) / 2;
    const cam: TpoCamera = { scale, tx: W - 80 - fp[1] * scale, ty: H / 2 + mid * 40 * scale };
    (view as unknown as { camera: TpoCamera; autoFit: boolean }).camera = cam;
    (view as unknown as { autoFit: boolean }).autoFit = false;
  }
  const bucketsBefore = splitBucketCounter.computed;
  const cvdBefore = periodCvdCounter.computed;
  const timed = timePaints(() => view.paint(ctx, inputs, size, NOW), read, 200);
  const counted = counting(ctx);
  const result = view.paint(counted.ctx, inputs, size, NOW);
  console.log(
    JSON.stringify({
      which,
      dpr,
      kind,
      ...timed,
      calls: counted.calls(),
      columns: result?.columns ?? 0,
      groups: groups.length,
      scale: Number(view.currentCamera!.scale.toFixed(3)),
      recomputed: splitBucketCounter.computed - bucketsBefore + periodCvdCounter.computed - cvdBefore,
    }),
  );
}

/** The sample with one more minute on its newest day: what a live batch hands the chart. */
function withMinute(d: ChartDataset, i: number): ChartDataset {
  const sessions = [...d.sessions];
  const last = sessions[sessions.length - 1];
  const b = last.bars[last.bars.length - 1];
  const up = i % 3 === 0 ? 0.5 : i % 3 === 1 ? -0.25 : 0.25;
  const next = {
    time: b.time + 60_000,
    open: b.close,
    high: Math.max(b.close, b.close + up) + 0.25,
    low: Math.min(b.close, b.close + up) - 0.25,
    close: b.close + up,
    volume: 30 + (i % 7),
  };
  sessions[sessions.length - 1] = { ...last, bars: [...last.bars, next] };
  return { ...d, sessions };
}

/** Frames of a layered case left out of its warm figures. */
const WARM_FRAMES = 20;

function quantiles(xs: number[]): { p50: number; p99: number; max: number } {
  const s = [...xs].sort((a, b) => a - b);
  return { p50: quantile(s, 0.5), p99: quantile(s, 0.99), max: s[s.length - 1] };
}

/**
 * The canvas with the columns' cached layers (Node surfaces): a drag, a wheel
 * gesture and its rest, or a live minute per frame. Each frame ends with a
 * one-pixel read, as above.
 */
function layeredCase(which: string, dpr: number, kind: string, mode: string): void {
  const { ctx } = surface(dpr);
  const read = () => void ctx.getImageData(W * dpr - 1, H * dpr - 1, 1, 1);
  const size = { width: W, height: H, dpr };
  let dataset = which === "all400" ? longDataset(400) : sampleDataset(42, NOW);
  const multiView = createMultiView();
  const layers = new ColumnLayerCache({
    surfaces: nodeSurfaces,
    text: painter(kind, dpr),
    clock: () => performance.now(),
  });
  const view = new TpoView(new FillTextPainter(), { layers });
  const fitAll: CameraCommand | undefined = which === "all400" ? { n: 1, dir: "reset-all" } : undefined;
  const inputs = () => {
    const mv = multiView(prefs, dataset);
    return { groups: mv.groups, options: mv.options, theme: mv.theme, fonts, camCmd: fitAll };
  };
  let t = performance.now();
  view.paint(ctx, inputs(), size, NOW);
  read();
  const coldMs = performance.now() - t;
  const frames: number[] = [];
  const painted: number[] = [];
  const frame = (step: () => void) => {
    const t0 = performance.now();
    step();
    view.paint(ctx, inputs(), size, NOW);
    read();
    frames.push(performance.now() - t0);
    painted.push(layers.stats.painted);
  };
  let rest: { p50: number; p99: number; max: number } | undefined;
  let restFrames = 0;
  if (mode === "pan") {
    for (let i = 0; i < 200; i++) frame(() => view.pan(i % 40 < 20 ? 3 : -3, Math.round(Math.sin(i / 9) * 3)));
  } else if (mode === "wheel") {
    // In and out in runs of 15 steps, as the Chromium gesture bench does; after each run the wheel rests.
    const restMs: number[] = [];
    for (let r = 0; r < 8; r++) {
      view.setZooming(true);
      for (let i = 0; i < 15; i++) frame(() => view.wheel(700, 300, r % 2 === 0 ? -60 : 60));
      view.setZooming(false);
      let n = 0;
      do {
        const t0 = performance.now();
        view.paint(ctx, inputs(), size, NOW);
        read();
        restMs.push(performance.now() - t0);
        n++;
      } while (!view.settled && n < 100);
      restFrames += n;
    }
    rest = quantiles(restMs);
  } else {
    let i = 0;
    for (let k = 0; k < 200; k++) frame(() => (dataset = withMinute(dataset, i++)));
  }
  const q = quantiles(frames);
  // The first frames after the cold paint run code the JIT has not compiled yet
  // (a fresh process): the figures without them show the frames of a warm chart.
  const warm = quantiles(frames.slice(WARM_FRAMES));
  t = performance.now();
  console.log(
    JSON.stringify({
      which,
      dpr,
      kind,
      mode,
      coldMs,
      ...q,
      warmP50: warm.p50,
      warmP99: warm.p99,
      cpuP50: NaN,
      paintedMax: Math.max(...painted),
      paintedSum: painted.reduce((a, b) => a + b, 0),
      restP50: rest?.p50,
      restP99: rest?.p99,
      restFrames,
      heldMpx: layers.heldPixels / 1e6,
      columns: layers.size,
    }),
  );
}

function main(): void {
  const which = process.argv[2] ?? "recent";
  const dpr = Number(process.argv[3] ?? 1);
  const kind = process.argv[4] ?? "fillText";
  const mode = process.argv[5] ?? "direct";
  if (mode !== "direct") return layeredCase(which, dpr, kind, mode);
  if (which === "footprint" || which === "footprint5d") return footprintCase(which, dpr, kind);
  const { ctx, canvas } = surface(dpr);
  const read = () => void ctx.getImageData(W * dpr - 1, H * dpr - 1, 1, 1);
  const size = { width: W, height: H, dpr };

  if (which === "zoom400") {
    // The same five newest days framed edge to edge, once inside 400 days and once
    // on their own: culling should make the long layout cost what the short one does.
    const long = longDataset(400);
    const short: ChartDataset = { ...long, name: "Bench · 5", sessions: long.sessions.slice(-5) };
    const count = (dataset: ChartDataset) => {
      const mv = createMultiView()(prefs, dataset);
      const layout = layoutProfileGroups(mv.groups, mv.options);
      const spans = layout.groupSpans.slice(-5);
      const margins = plotMargins(mv.options.dateAxis);
      const x0 = spans[0].x0;
      const x1 = spans[spans.length - 1].x1;
      const pricePx = pricePxOf(mv.options);
      const low = Math.min(...layout.cols.filter((c) => c.x >= x0).map((c) => c.profile.rangeLow));
      const high = Math.max(...layout.cols.filter((c) => c.x >= x0).map((c) => c.profile.rangeHigh));
      const scale = (W - margins.axisW - margins.left) / (x1 - x0);
      const plotH = H - margins.top - margins.bottom;
      const ty = margins.top + (plotH - (high - low) * pricePx * scale) / 2 + high * pricePx * scale;
      const camera = { scale, tx: margins.left - x0 * scale, ty };
      const c = counting(ctx);
      const input = {
        groups: mv.groups,
        options: mv.options,
        width: W,
        height: H,
        dpr,
        theme: mv.theme,
        camera,
        pricePx,
        v: squeezeOf(mv.options),
        text: painter(kind, dpr),
        fonts,
        nowMs: NOW,
      };
      paintProfiles({ ...input, ctx });
      paintProfiles({ ...input, ctx: c.ctx });
      return c.calls();
    };
    const inLong = count(long);
    const alone = count(short);
    console.log(JSON.stringify({ which, dpr, kind, coldMs: 0, callsLong: inLong, callsShort: alone }));
    return;
  }

  const dataset = which === "all400" ? longDataset(400) : sampleDataset(42, NOW);
  const multiView = createMultiView();
  const view = new TpoView(painter(kind, dpr));
  const fitAll: CameraCommand | undefined = which === "all400" ? { n: 1, dir: "reset-all" } : undefined;
  const base = () => {
    const mv = multiView(prefs, dataset);
    return { groups: mv.groups, options: mv.options, theme: mv.theme, fonts, camCmd: fitAll };
  };
  const timed = timePaints(() => view.paint(ctx, base(), size, NOW), read, 200);

  // A moving price and a moving camera: what the chart window repaints most.
  const layoutsBefore = layoutCounter.computed;
  const buildsBefore = profileBuildCounter.built;
  const last = dataset.sessions[dataset.sessions.length - 1].bars;
  const close = last[last.length - 1].close;
  for (let i = 0; i < 50; i++)
    view.paint(ctx, { ...base(), currentPrice: close + (i % 7) * 0.25 }, size, NOW + i * 1000);
  const priceLayouts = layoutCounter.computed - layoutsBefore;
  const priceBuilds = profileBuildCounter.built - buildsBefore;
  for (let i = 0; i < 20; i++) {
    view.paint(ctx, { ...base(), camCmd: { n: 100 + i, dir: i % 2 === 0 ? "in" : "out" } }, size, NOW);
  }
  const cameraLayouts = layoutCounter.computed - layoutsBefore - priceLayouts;
  const cameraBuilds = profileBuildCounter.built - buildsBefore - priceBuilds;

  // Zoomed in and out as often: the camera is back where it was.
  const counted = counting(ctx);
  const result = view.paint(counted.ctx, base(), size, NOW);
  void canvas;
  console.log(
    JSON.stringify({
      which,
      dpr,
      kind,
      ...timed,
      calls: counted.calls(),
      columns: result?.columns ?? 0,
      groups: base().groups.length,
      priceLayouts,
      priceBuilds,
      cameraLayouts,
      cameraBuilds,
    }),
  );
}

main();
