// The TPO canvas in a real browser: the sample with the first-start profile sets,
// probed where the layout and camera put a value area and a point of control.
import assert from "node:assert/strict";
import { test } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

type Rgb = [number, number, number];
/** What the fixture page (e2e/fixtures/chart-case.tsx) keeps on `(window as ChartWindow).__chart`. */
type ChartWindow = Window & {
  __chart?: {
    paints: number;
    last: { width: number; height: number; result: { columns: number } | null } | null;
    probe(): {
      va: { pixel: Rgb; expected: Rgb } | null;
      poc: { pixels: Rgb[]; expected: Rgb; tiny: boolean } | null;
    };
    backing(): [number, number];
  };
};

test.use({ viewport: { width: 1400, height: 800 } });

const close = (a: number[], b: number[], tol: number) => a.every((v, i) => Math.abs(v - b[i]) <= tol);
/** A pixel of the theme's green POC colour, also where small letters are antialiased. */
const greenish = ([r, g, b]: number[]) => g > 100 && g > r + 60 && g > b + 40;

test("the chart canvas paints the sample's profiles and repaints at a new size", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=chart", { fake: {} });
  await page.waitForFunction(() => ((window as ChartWindow).__chart?.last?.result?.columns ?? 0) > 0);
  // The web font arrives after the first paint; the canvas paints once more for it.
  await page.evaluate(() => document.fonts.ready);
  await h.shot(page, "chart-sample-1400x800");

  const probe = await page.evaluate(() => (window as ChartWindow).__chart!.probe());
  assert.ok(probe.va, "no value area with an empty letter cell on screen");
  assert.ok(close(probe.va.pixel, probe.va.expected, 3), `value area ${probe.va.pixel} vs ${probe.va.expected}`);
  assert.ok(probe.poc, "no point of control on screen");
  const poc = probe.poc;
  const hits = poc.pixels.filter((p) => (poc.tiny ? close(p, poc.expected, 3) : greenish(p)));
  assert.ok(hits.length > 0, `no pixel of the POC colour ${poc.expected} in the POC row`);

  const before = await page.evaluate(() => (window as ChartWindow).__chart!.paints);
  await page.setViewportSize({ width: 1000, height: 620 });
  await page.waitForFunction(
    () =>
      (window as ChartWindow).__chart!.last!.width === 1000 && (window as ChartWindow).__chart!.last!.height === 620,
  );
  const dpr = await page.evaluate(() => window.devicePixelRatio);
  assert.deepEqual(await page.evaluate(() => (window as ChartWindow).__chart!.backing()), [1000 * dpr, 620 * dpr]);
  assert.ok((await page.evaluate(() => (window as ChartWindow).__chart!.paints)) > before);
  const again = await page.evaluate(() => (window as ChartWindow).__chart!.probe());
  assert.ok(again.va && close(again.va.pixel, again.va.expected, 3), "value area after the resize");
  await h.shot(page, "chart-sample-1000x620");
});

test("a framed day shows its letters, numbers and volume bars at a readable size", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=chart&frame=1", { fake: {} });
  await page.waitForFunction(() => ((window as ChartWindow).__chart?.last?.result?.columns ?? 0) > 0);
  await page.evaluate(() => document.fonts.ready);
  const probe = await page.evaluate(() => (window as ChartWindow).__chart!.probe());
  assert.ok(probe.va && close(probe.va.pixel, probe.va.expected, 3), "value area of the framed day");
  assert.equal(probe.poc?.tiny, false, "the framed day's rows are tall enough for letters");
  await h.shot(page, "chart-sample-today");
});

test("the program's first chart is the painted sample, and it repaints at a new size", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await h.open("/", { fake: { label: "main" } });
  const canvas = page.getByRole("region", { name: "TPO chart" }).getByTestId("tpo-canvas");
  await canvas.waitFor();
  // Painted pixels besides the black background: letters, bars, value areas, axis, dates.
  const painted = () =>
    canvas.evaluate((c: HTMLCanvasElement) => {
      const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) n++;
      return { n, area: c.width * c.height, width: c.width };
    });
  await page.waitForFunction(() => {
    const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]");
    return !!c && c.width > 0;
  });
  const first = await painted();
  assert.ok(first.n > first.area / 50, `only ${first.n} painted pixels of ${first.area}`);
  await page.setViewportSize({ width: 900, height: 560 });
  await page.waitForFunction(() => document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!.width < 1000);
  const after = await painted();
  assert.ok(after.n > after.area / 50, "the resized chart is painted");
  await h.shot(page, "program-chart-900x560");
});
