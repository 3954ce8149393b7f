// One case of the TPO paint benchmark, run in a fresh process.
//
//   node bench.mjs recent <dpr> <fillText|atlas>   5-day view of the sample, first-start sets
//   node bench.mjs all400 <dpr> <fillText|atlas>   fit-all of 400 days
//   node bench.mjs zoom400 <dpr> <fillText|atlas>  5-day zoom into a 400-day layout vs a 5-day layout
//
// Every paint is followed by a one-pixel read, which makes the Node canvas
// rasterise what was drawn (it records until then), so a paint's time includes
// the pixels. Prints one JSON line; run.mjs collects them into a table.

import { generateDays } from "../../frontend/analytics/sample";
import { splitSessions } from "../../frontend/analytics/sessions";
import { profileBuildCounter } from "../../frontend/analytics/profile";
import { sampleDataset, type ChartDataset } from "../../frontend/chart/chartDefaults";
import { layoutCounter, layoutProfileGroups, plotMargins } from "../../frontend/chart/layout";
import { paintProfiles } from "../../frontend/chart/paint/paintProfiles";
import { pricePxOf, squeezeOf } from "../../frontend/chart/style";
import type { PaintContext } from "../../frontend/chart/paint/context";
import { FillTextPainter, type TextPainter } from "../../frontend/chart/paint/text";
import { TpoView, type CameraCommand, type TpoViewInputs } from "../../frontend/chart/tpoView";
import { createMultiView, type MultiViewPrefs } from "../../frontend/chart-window/multiView";
import { allOffPrefs } from "../../frontend/feeds/chart-prefs";
import { GlyphAtlasPainter } from "./atlas";
import { canvasModule } from "./canvas";

const W = 1600;
const H = 900;
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const fonts = { sans: "BenchSans", mono: "BenchMono" };
const prefs = allOffPrefs as unknown as MultiViewPrefs;

canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "BenchSans");
canvasModule.GlobalFonts.registerFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "BenchMono");

function painter(kind: string, dpr: number): TextPainter {
  if (kind === "atlas") return new GlyphAtlasPainter(dpr);
  return new FillTextPainter();
}

/** 400 weekdays of sample-like bars, one session per UTC date. */
function longDataset(days: number): ChartDataset {
  const bars = generateDays({ days, startDate: "2024-12-02", seed: 42, basePrice: 5300 });
  const sessions = splitSessions(bars);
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

function main(): void {
  const which = process.argv[2] ?? "recent";
  const dpr = Number(process.argv[3] ?? 1);
  const kind = process.argv[4] ?? "fillText";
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
