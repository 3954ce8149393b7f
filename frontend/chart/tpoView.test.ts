import { describe, expect, it } from "vitest";
import { profileBuildCounter } from "../analytics/profile";
import { createMultiView, type MultiViewPrefs } from "../chart-window/testing/multiView";
import { allOffPrefs } from "../chart-window/prefs/chartPrefs";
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
const view = (memory = freshMemory(), camKey = "multi", datasetKey = "sample:a", chartLabel = "main") =>
  new TpoView(new FillTextPainter(), { camKey, chartLabel, datasetKey, memory });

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

  it("fits every day of a chart of three days on the first paint", () => {
    const input = inputsOf();
    const groups = input.groups.slice(-3);
    const v = view();
    const result = v.paint(surface.ctx, { ...input, groups }, size, NOW)!;
    const layout = layoutProfileGroups(groups, input.options);
    const margins = { ...plotMargins("top"), axisW: result.axis!.width };
    expect(v.currentCamera).toEqual(fitAll({ layout, width: size.width, height: size.height, pricePx: 20, margins }));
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
    const v = new TpoView(new FillTextPainter(), {
      camKey: "multi",
      datasetKey: "sample:a",
      initialCmd: { n: 7, dir: "in" },
      memory,
    });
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

  it("keeps one camera per chart label, so two tabs on one dataset do not overwrite each other", () => {
    const memory = freshMemory();
    const input = inputsOf();
    const main = view(memory, "multi", "sample:a", "main");
    const tab = view(memory, "multi", "sample:a", "chart-2/tab-1");
    main.paint(surface.ctx, input, size, NOW);
    tab.paint(surface.ctx, input, size, NOW);
    main.paint(surface.ctx, { ...input, camCmd: { n: 1, dir: "in" } }, size, NOW);
    tab.paint(surface.ctx, { ...input, camCmd: { n: 1, dir: "out" } }, size, NOW);
    expect(view(memory, "multi", "sample:a", "main").currentCamera).toEqual(main.currentCamera);
    expect(view(memory, "multi", "sample:a", "chart-2/tab-1").currentCamera).toEqual(tab.currentCamera);
    expect(main.currentCamera).not.toEqual(tab.currentCamera);
  });

  it("brings the multi-day camera back after the composite chart was shown", () => {
    const memory = freshMemory();
    const input = inputsOf();
    const multi = view(memory, "multi");
    multi.paint(surface.ctx, input, size, NOW);
    multi.wheel(600, 300, -400);
    const zoomed = multi.currentCamera!;
    const comp = view(memory, "composite");
    comp.paint(surface.ctx, input, size, NOW);
    comp.wheel(600, 300, 400);
    const back = view(memory, "multi");
    expect(back.currentCamera).toEqual(zoomed);
    back.paint(surface.ctx, input, size, NOW);
    expect(back.currentCamera).toEqual(zoomed);
  });

  it("zooms about the pointer by at most 1.5 times a wheel event, pans, and refits on a double click", () => {
    const input = inputsOf();
    const v = view();
    expect(v.wheel(600, 300, 1000)).toBe(false); // no paint, no camera yet
    v.paint(surface.ctx, input, size, NOW);
    const fitted = v.currentCamera!;
    expect(v.wheel(600, 300, -1000)).toBe(true);
    const z = v.currentCamera!;
    expect(z.scale / fitted.scale).toBeCloseTo(1.5);
    expect((600 - z.tx) / z.scale).toBeCloseTo((600 - fitted.tx) / fitted.scale);
    expect(v.isAutoFit).toBe(false);
    v.pan(30, -20);
    expect(v.currentCamera).toEqual({ scale: z.scale, tx: z.tx + 30, ty: z.ty - 20 });
    v.refit(true);
    v.paint(surface.ctx, input, size, NOW);
    const layout = layoutProfileGroups(input.groups, input.options);
    const all = fitAll({ layout, width: size.width, height: size.height, pricePx: 20, margins: plotMargins("top") });
    expect(v.currentCamera!.scale).toBeCloseTo(all.scale);
    expect(v.isAutoFit).toBe(true);
    // The fit-all flag is used up by its fit: the next new data refits with the recent fit.
    v.paint(surface.ctx, { ...input, groups: input.groups.slice(0, -1) }, size, NOW);
    expect(v.currentCamera!.scale).not.toBeCloseTo(all.scale);
  });

  it("after a zoom keeps the zoom and the day under the centre when a new day arrives", () => {
    const input = inputsOf();
    const older = input.groups.slice(0, -1);
    const v = view();
    v.paint(surface.ctx, { ...input, groups: older }, size, NOW);
    v.wheel(500, 300, -300);
    const zoomed = v.currentCamera!;
    const anchorBefore = layoutProfileGroups(older, input.options);
    v.paint(surface.ctx, input, size, NOW);
    expect(v.currentCamera!.scale).toBe(zoomed.scale);
    // The anchored day kept its screen x (appending a day moves no earlier day).
    expect(v.currentCamera).toEqual(zoomed);
    expect(layoutProfileGroups(input.groups, input.options).groupSpans[3].x0).toBe(anchorBefore.groupSpans[3].x0);
  });

  it("follows the live price with auto-centre, and leaves it within a sixth of the plot", () => {
    const input = inputsOf();
    const v = view();
    v.paint(surface.ctx, input, size, NOW);
    const top = 30;
    const bottom = size.height - 16;
    const target = top + 0.5 * (bottom - top);
    const yOf = (p: number) => -p * 20 * v.currentCamera!.scale + v.currentCamera!.ty;
    const far = input.groups.at(-1)!.cols[0].profile.rangeHigh + 40;
    v.paint(surface.ctx, { ...input, autoCenter: true, currentPrice: far }, size, NOW);
    expect(yOf(far)).toBeCloseTo(target);
    expect(v.isAutoFit).toBe(true);
    const cam = v.currentCamera!;
    const near = far + ((bottom - top) / 6 - 1) / (20 * cam.scale); // just inside the band
    v.paint(surface.ctx, { ...input, autoCenter: true, currentPrice: near }, size, NOW);
    expect(v.currentCamera).toEqual(cam);
    // A small drag is kept while the price does not move.
    v.pan(0, 3);
    v.paint(surface.ctx, { ...input, autoCenter: true, currentPrice: near }, size, NOW);
    expect(v.currentCamera!.ty).toBe(cam.ty + 3);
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
