// The references as the canvas paints them: each chart painted with and without
// its references on a Node canvas, and the pixels that differ read back.

import { describe, expect, it } from "vitest";
import { sampleDataset, type ChartDataset } from "../../chart/chartDefaults";
import type { ChartDerived } from "../../chart/derive/pipeline";
import type { PaintContext } from "../../chart/paint/context";
import type { PaintResult } from "../../chart/paint/paintProfiles";
import { FillTextPainter } from "../../chart/paint/text";
import { testFonts, testSurface } from "../../chart/testing/nodeCanvas";
import { TpoView, type TpoViewInputs } from "../../chart/tpoView";
import type { ChartViewPrefs } from "../prefs/viewPrefs";
import { createChartReferences, type ChartReferences } from "./chartReferences";
import { derive, plainRefsInput, testDataset, testNow, testPrefs } from "./testing/refFixtures";

const fonts = testFonts();
const size = { width: 900, height: 520, dpr: 1 };

function refsOf(dataset: ChartDataset, prefs: ChartViewPrefs, d: ChartDerived): ChartReferences {
  return createChartReferences()(plainRefsInput(d, prefs, dataset, testNow));
}

/** A context that records the font of every fillText call. */
function recording(ctx: PaintContext) {
  const texts: { text: string; font: string }[] = [];
  const proxy = new Proxy(ctx as unknown as Record<string | symbol, unknown>, {
    get(target, key) {
      const v = target[key];
      if (typeof v !== "function") return v;
      return (...args: unknown[]) => {
        if (key === "fillText") texts.push({ text: String(args[0]), font: String(target.font) });
        return (v as (...a: unknown[]) => unknown).apply(target, args);
      };
    },
    set(target, key, value) {
      target[key] = value;
      return true;
    },
  });
  return { ctx: proxy as unknown as PaintContext, texts };
}

/** The chart painted at its fitted camera with and without the references; what differs. */
function paintBoth(d: ChartDerived, refs: ChartReferences) {
  const base: TpoViewInputs = { groups: d.groups, options: d.options, theme: d.theme, fonts };
  const bare = testSurface(size.width, size.height);
  new TpoView(new FillTextPainter()).paint(bare.ctx, base, size, testNow);
  const full = testSurface(size.width, size.height);
  const rec = recording(full.ctx);
  const view = new TpoView(new FillTextPainter());
  const result = view.paint(
    rec.ctx,
    { ...base, virginRays: refs.virginRays, weakRays: refs.weakRays, gaps: refs.gaps },
    size,
    testNow,
  ) as PaintResult;
  const camera = view.currentCamera!;
  const a = bare.box(0, 0, size.width, size.height);
  const b = full.box(0, 0, size.width, size.height);
  const differs = (x: number, y: number) => {
    const i = Math.floor(y) * size.width + Math.floor(x);
    const p = a[i]!;
    const q = b[i]!;
    return Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 30;
  };
  const sx = (wx: number) => wx * camera.scale + camera.tx;
  const sy = (price: number) => camera.ty - price * result.pricePx * camera.scale;
  return { result, camera, differs, sx, sy, full, texts: rec.texts };
}

describe("references on the canvas", () => {
  // Day 0 leaves its VPOC near 100 untouched; day 1 opens with a gap above day 0's high.
  const dataset = testDataset([
    [
      [100, 101, 99.5, 100.5],
      [100.5, 101, 100, 100.25],
      [100.25, 100.75, 99.75, 100],
    ],
    [
      [103, 104, 102.5, 103.5],
      [103.5, 104.5, 103, 104],
    ],
    [
      [104, 105, 103.5, 104.5],
      [104.5, 105, 104, 104.75],
    ],
  ]);
  const prefs = testPrefs({ autoRefsOn: true, virginGenSets: [], gapsOn: true, gapGenSets: ["rth"], gapMode: "rth" });
  const d = derive(dataset, prefs);
  const refs = refsOf(dataset, prefs, d);
  const painted = paintBoth(d, refs);

  it("draws a naked VPOC ray from its origin column to the right, never to its left", () => {
    const ray = refs.virginRays.find((r) => r.originProfile === d.groups[0]!.cols[0]!.profile)!;
    expect(ray).toBeDefined();
    const { differs, sx, sy, result } = painted;
    const col = result.layout.cols.find((c) => c.profile === ray.originProfile)!;
    const y = Math.round(sy(ray.linePrice ?? ray.price));
    const left = sx(col.x);
    const right = sx(col.x + col.w);
    const row = (x0: number, x1: number) => {
      let n = 0;
      for (let x = Math.max(0, Math.ceil(x0)); x < Math.min(size.width, x1); x++) {
        for (let dy = -1; dy <= 1; dy++) if (differs(x, y + dy)) n++;
      }
      return n;
    };
    expect(left).toBeGreaterThan(result.plot!.left + 10);
    expect(row(result.plot!.left, left - 2)).toBe(0);
    // Past the origin column, over the days that never came back to it.
    expect(row(right + 2, right + 60)).toBeGreaterThan(40);
  });

  it("draws the gap's box over its own price range at its column", () => {
    expect(refs.gaps).toHaveLength(1);
    const gap = refs.gaps[0]!;
    const { differs, sx, sy, result } = painted;
    const col = result.layout.cols.find((c) => c.profile === gap.originProfile)!;
    const top = sy(gap.top);
    const bottom = sy(gap.bottom);
    const rows: number[] = [];

    for (let y = Math.floor(top) - 6; y <= Math.ceil(bottom) + 6; y++) {
      for (let x = Math.floor(sx(col.x)); x < sx(col.x + col.w); x++) {
        if (differs(x, y)) {
          rows.push(y);
          break;
        }
      }
    }
    expect(Math.min(...rows)).toBeGreaterThanOrEqual(Math.floor(top) - 3);
    expect(Math.max(...rows)).toBeLessThanOrEqual(Math.ceil(bottom) + 3);
    // Marked over the whole range, not one end of it.
    expect(rows.length).toBeGreaterThan((bottom - top) * 0.8);
  });

  it("writes a ray's label readably at the fitted zoom of the sample's newest days", () => {
    const now = Date.UTC(2026, 5, 17, 18);
    const sample = sampleDataset(42, now);
    const p = testPrefs({ autoRefsOn: true, virginGenSets: [], display: { ...prefs.display, refTextSize: 12 } });
    const ds = derive(sample, p);
    const r = refsOf(sample, p, ds);
    const { texts, camera } = paintBoth(ds, r);
    // The fit shows days whole, far below one world pixel per screen pixel.
    expect(camera.scale).toBeLessThan(0.5);
    const labels = texts.filter((t) => t.text.includes("Naked VPOC"));
    expect(labels.length).toBeGreaterThan(0);
    for (const l of labels) expect(Number(/([\d.]+)px/.exec(l.font)?.[1])).toBeGreaterThanOrEqual(9);
  });
});
