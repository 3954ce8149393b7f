import { describe, expect, it } from "vitest";
import { profileBuildCounter } from "../analytics/profile";
import { createMultiView, type MultiViewPrefs } from "../chart-window/multiView";
import { allOffPrefs } from "../feeds/chart-prefs";
import { sampleDataset } from "./chartDefaults";
import { fitAll, fitRecent, layoutCounter, layoutProfileGroups, plotMargins, type ProfileGroup } from "./layout";
import { FillTextPainter } from "./paint/text";
import { testFonts, testSurface } from "./testing/nodeCanvas";
import { TpoView, type CameraMemory, type TpoViewInputs } from "./tpoView";

const fonts = testFonts();
const NOW = Date.UTC(2026, 5, 18, 19, 0);
const dataset = sampleDataset(42, NOW);
const prefs = allOffPrefs as unknown as MultiViewPrefs;
const size = { width: 1200, height: 700, dpr: 1 };
const surface = testSurface(size.width, size.height);

const freshMemory = (): CameraMemory => ({ cameras: new Map(), anchors: new Map() });
const view = (memory = freshMemory(), camKey = "multi", datasetKey = "sample:a") =>
  new TpoView(new FillTextPainter(), camKey, datasetKey, undefined, memory);

function inputsOf(multi = createMultiView()): TpoViewInputs & { groups: readonly ProfileGroup[] } {
  const mv = multi(prefs, dataset);
  return { groups: mv.groups, options: mv.options, theme: mv.theme, fonts, datasetKey: "sample:a" };
}

describe("TpoView", () => {
  it("fits the recent days on the first paint, with the axis as wide as the fitted scale needs", () => {
    const v = view();
    const input = inputsOf();
    const result = v.paint(surface.ctx, input, size, NOW)!;
    expect(result.columns).toBeGreaterThan(0);
    expect(v.isAutoFit).toBe(true);
    const layout = layoutProfileGroups(input.groups, input.options);
    const base = { layout, width: size.width, height: size.height, pricePx: 20, margins: plotMargins("top") };
    const axisW = result.axis!.width;
    expect(v.currentCamera).toEqual(fitRecent({ ...base, margins: { ...base.margins, axisW } }));
  });

  it("neither lays out nor builds a profile for a moving price or camera", () => {
    const multi = createMultiView();
    const v = view();
    v.paint(surface.ctx, inputsOf(multi), size, NOW);
    const layouts = layoutCounter.computed;
    const built = profileBuildCounter.built;
    for (let i = 0; i < 10; i++) {
      v.paint(surface.ctx, { ...inputsOf(multi), currentPrice: 5300 + i * 0.25 }, size, NOW + i * 1000);
      v.paint(surface.ctx, { ...inputsOf(multi), camCmd: { n: i + 1, dir: i % 2 ? "in" : "out" } }, size, NOW);
    }
    expect(layoutCounter.computed).toBe(layouts);
    expect(profileBuildCounter.built).toBe(built);
    expect(v.isAutoFit).toBe(false);
  });

  it("handles a command once per new n, and not the one current when it was made", () => {
    const memory = freshMemory();
    const input = inputsOf();
    const v = new TpoView(new FillTextPainter(), "multi", "sample:a", { n: 7, dir: "in" }, memory);
    v.paint(surface.ctx, { ...input, camCmd: { n: 7, dir: "in" } }, size, NOW);
    const fitted = v.currentCamera!;
    expect(v.isAutoFit).toBe(true);
    v.paint(surface.ctx, { ...input, camCmd: { n: 8, dir: "in" } }, size, NOW);
    expect(v.currentCamera!.scale).toBeCloseTo(fitted.scale * 1.25);
    v.paint(surface.ctx, { ...input, camCmd: { n: 8, dir: "in" } }, size, NOW);
    expect(v.currentCamera!.scale).toBeCloseTo(fitted.scale * 1.25);
    v.paint(surface.ctx, { ...input, camCmd: { n: 9, dir: "reset-all" } }, size, NOW);
    const layout = layoutProfileGroups(input.groups, input.options);
    const all = fitAll({ layout, width: size.width, height: size.height, pricePx: 20, margins: plotMargins("top") });
    expect(v.currentCamera!.scale).toBeCloseTo(all.scale);
    expect(v.isAutoFit).toBe(true);
  });

  it("refits an automatic camera on new data, and keeps a zoomed one on the day under the centre", () => {
    const input = inputsOf();
    const fewer = input.groups.slice(0, -1);
    const v = view();
    v.paint(surface.ctx, { ...input, groups: fewer }, size, NOW);
    const first = v.currentCamera!;
    v.paint(surface.ctx, input, size, NOW);
    expect(v.currentCamera).not.toEqual(first); // refitted to the new newest day
    v.paint(surface.ctx, { ...input, camCmd: { n: 1, dir: "in" } }, size, NOW);
    const zoomed = v.currentCamera!;
    v.paint(surface.ctx, { ...input, groups: input.groups.slice(1) }, size, NOW);
    // The first day went away: every day moved left, and the camera followed them.
    const moved = v.currentCamera!;
    expect(moved.scale).toBe(zoomed.scale);
    const shift = layoutProfileGroups(input.groups, input.options).groupSpans[1].x0;
    expect(moved.tx).toBeCloseTo(zoomed.tx + shift * zoomed.scale);
  });

  it("remembers the camera per chart and dataset, and refits for another dataset", () => {
    const memory = freshMemory();
    const input = inputsOf();
    const v1 = view(memory);
    v1.paint(surface.ctx, input, size, NOW);
    v1.paint(surface.ctx, { ...input, camCmd: { n: 1, dir: "in" } }, size, NOW);
    const zoomed = v1.currentCamera!;
    expect(view(memory).currentCamera).toEqual(zoomed);
    expect(view(memory, "composite").currentCamera).toBeNull();
    v1.paint(surface.ctx, { ...input, datasetKey: "sample:b" }, size, NOW);
    expect(v1.isAutoFit).toBe(true);
    expect(v1.currentCamera).not.toEqual(zoomed);
  });

  it("keeps the price at the plot's middle when the squeeze or tick multiplier changes", () => {
    const input = inputsOf();
    const v = view();
    v.paint(surface.ctx, input, size, NOW);
    const before = v.currentCamera!;
    const middle = (30 + (size.height - 16)) / 2;
    const priceAtMiddle = (before.ty - middle) / (20 * before.scale);
    v.paint(surface.ctx, { ...input, options: { ...input.options, tickMult: 4 } }, size, NOW);
    const after = v.currentCamera!;
    expect((after.ty - middle) / (10 * after.scale)).toBeCloseTo(priceAtMiddle);
  });

  it("frames a day while asked to, and brings the earlier camera back afterwards", () => {
    const input = inputsOf();
    const v = view();
    v.paint(surface.ctx, { ...input, camCmd: { n: 1, dir: "in" } }, size, NOW);
    v.paint(surface.ctx, { ...input, camCmd: { n: 2, dir: "in" } }, size, NOW);
    const before = v.currentCamera!;
    const day = input.groups[3].date!;
    v.paint(surface.ctx, { ...input, frameDay: day }, size, NOW);
    const layout = layoutProfileGroups(input.groups, input.options);
    const span = layout.groupSpans[3];
    const framed = v.currentCamera!;
    const centre = ((span.x0 + span.x1) / 2) * framed.scale + framed.tx;
    expect(centre).toBeGreaterThan(8);
    expect(centre).toBeLessThan(size.width - 60);
    expect(v.isAutoFit).toBe(false);
    v.paint(surface.ctx, { ...input, frameDay: input.groups[5].date }, size, NOW);
    v.paint(surface.ctx, input, size, NOW);
    expect(v.currentCamera).toEqual(before);
    expect(v.isAutoFit).toBe(false);
  });

  it("paints nothing at size 0", () => {
    const v = view();
    let touched = 0;
    const ctx = new Proxy(surface.ctx, { get: () => (touched++, () => undefined) as unknown });
    expect(v.paint(ctx, inputsOf(), { width: 0, height: 700, dpr: 1 }, NOW)).toBeNull();
    expect(v.paint(ctx, inputsOf(), { width: 800, height: 0, dpr: 1 }, NOW)).toBeNull();
    expect(touched).toBe(0);
  });
});
