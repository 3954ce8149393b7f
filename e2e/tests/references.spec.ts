// The chart's automatic references in the program's own page: the rail's Tools tab
// with its References section, families switched there changing the chart, the
// gap boxes, the VWAP with its bands and both cumulative profiles drawn together,
// and a level-set file imported into the chart's lines and zones.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { emit, MIN, openDatabentoChart, regularSessionTime, trade } from "../support/liveFeeds";
import { straightToCharts } from "../support/profiles";

/** A returning user whose stored settings (given once, before the first page) are laid over the defaults. */
async function returning(context: BrowserContext, prefs: Record<string, unknown>) {
  await straightToCharts(context);
  await context.addInitScript((data: Record<string, unknown>) => {
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem("tp:prefs", JSON.stringify({ v: 1, data }));
    }
  }, prefs);
}

async function openChart(h: Helpers): Promise<Page> {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => {
    const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]");
    return !!c && c.width > 0;
  });
  return page;
}

const rail = (page: Page) => page.getByRole("complementary", { name: "Chart controls" });
const refs = (page: Page) =>
  rail(page)
    .locator("section")
    .filter({ has: page.getByRole("button", { name: "References", exact: true }) });
const family = (page: Page, id: string) => refs(page).locator(`[data-ref-family="${id}"]`);
const stored = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("tp:prefs") ?? "null")?.data as Record<string, unknown>);

/** A digest of the canvas's pixels: it changes when anything drawn changes. */
const digest = (page: Page) =>
  page.evaluate(() => {
    const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    let h = 2166136261;
    for (let i = 0; i < d.length; i += 3) h = Math.imul(h ^ d[i], 16777619);
    return h >>> 0;
  });

/** Waits until the canvas no longer shows what it showed before, and answers the new digest. */
async function changed(page: Page, before: number): Promise<number> {
  await expect.poll(() => digest(page), { message: "the chart repaints" }).not.toBe(before);
  return digest(page);
}

/**
 * How many canvas pixels have a colour's hue: each pixel's channels over its
 * largest one against the colour's, so that a line drawn at half opacity over the
 * dark plot still counts.
 */
const hueInk = (page: Page, rgb: readonly [number, number, number], tol = 0.1) =>
  page.evaluate(
    ([r, g, b, t]) => {
      const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!;
      const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
      const m = Math.max(r, g, b);
      const want = [r / m, g / m, b / m];
      let n = 0;
      for (let i = 0; i < d.length; i += 4) {
        const top = Math.max(d[i], d[i + 1], d[i + 2]);
        if (top < 60) continue;
        if (
          Math.abs(d[i] / top - want[0]) <= t &&
          Math.abs(d[i + 1] / top - want[1]) <= t &&
          Math.abs(d[i + 2] / top - want[2]) <= t
        )
          n++;
      }
      return n;
    },
    [...rgb, tol] as const,
  );

test.use({ viewport: { width: 1600, height: 1000 } });

test("families switched in the References section change the chart, and their settings are kept", async ({
  h,
  context,
}) => {
  await returning(context, {
    railGroup: "levels",
    openSections: { References: true },
    showVwap: false,
    cumOn: false,
    priorLevelsOn: false,
    cessationOn: false,
  });
  const page = await openChart(h);
  const bar = rail(page).getByRole("group", { name: "Control groups" });
  await expect(bar.getByRole("button", { name: "Tools" })).toHaveAttribute("aria-pressed", "true");
  await expect(refs(page).getByRole("slider", { name: "Reference label size" })).toBeVisible();

  // Naked VPOCs are on by default; off takes their rays off the chart.
  let now = await digest(page);
  await family(page, "virgin").getByRole("switch", { name: "Naked VPOC" }).click();
  now = await changed(page, now);
  await expect.poll(async () => (await stored(page)).autoRefsOn).toBe(false);
  const bare = now;

  // Weak references need a generating set: switched on, nothing shows until RTH is checked.
  const weak = family(page, "weak");
  await weak.getByRole("switch", { name: "Weak References" }).click();
  await expect(weak.getByText("Pick a set under Generate for sets first.")).toBeVisible();
  assert.equal(await digest(page), bare, "no generating set draws no weak reference");
  await weak.getByRole("group", { name: "Weak references generate for sets" }).getByRole("checkbox").first().check();
  now = await changed(page, now);
  await expect(weak.getByRole("group", { name: /reads$/ })).toBeVisible();

  // Poor references over RTH, drawn in their own colour.
  const poor = family(page, "poor");
  await poor.getByRole("switch", { name: "Poor References" }).click();
  await poor.getByRole("group", { name: "Poor references generate for sets" }).getByRole("checkbox").first().check();
  now = await changed(page, now);

  // True gaps over RTH with their fill rays.
  const gaps = family(page, "gaps");
  await gaps.getByRole("switch", { name: "Gaps" }).click();
  await gaps.getByRole("button", { name: "True gaps" }).click();
  await expect(
    gaps.getByText("True gaps compare the open to the prior session's close instead of its range."),
  ).toBeVisible();
  await gaps.getByRole("group", { name: "Gaps generate for sets" }).getByRole("checkbox").first().check();
  now = await changed(page, now);
  await gaps.getByRole("checkbox", { name: "Include ray (white line at the fill level)" }).check();
  now = await changed(page, now);

  // Folding a family hides its settings, not its rays.
  await weak.getByRole("button", { name: "Settings" }).click();
  await expect(weak.getByRole("group", { name: "Weak references generate for sets" })).toHaveCount(0);
  assert.equal(await digest(page), now, "a fold changes nothing on the chart");
  await h.shot(page, "references-families-1600x1000");

  // Switched off and on again, the weak family keeps its sets and its fold.
  await weak.getByRole("switch", { name: "Weak References" }).click();
  const withoutWeak = await changed(page, now);
  await weak.getByRole("switch", { name: "Weak References" }).click();
  await expect.poll(() => digest(page)).toBe(now);
  await expect(weak.getByRole("button", { name: "Settings" })).toHaveText("▸");
  assert.notEqual(withoutWeak, now);

  const s = await stored(page);
  assert.deepEqual(
    [s.weakRefsOn, s.weakGenSets, s.poorRefsOn, s.gapsOn, s.gapMode, s.gapIncludeRay],
    [true, ["rth"], true, true, "true", true],
  );
});

test("rays, gap boxes, the VWAP with its bands and both cumulative profiles on one chart", async ({ h, context }) => {
  await returning(context, {
    railGroup: "levels",
    openSections: { References: true },
    autoRefsOn: true,
    weakRefsOn: true,
    weakGenSets: ["rth"],
    poorRefsOn: true,
    poorGenSets: ["rth"],
    gapsOn: true,
    gapMode: "true",
    gapGenSets: ["rth"],
    gapIncludeRay: true,
    showVwap: true,
    vwapBandCount: 2,
    vwapBandColors: ["#00ff00", "#ffff00"],
    cumOn: true,
    cum2On: true,
    cumNearColor: "#00ffff",
    cum2NearColor: "#8000ff",
    cum2Days: 5,
  });
  const page = await openChart(h);
  // Closer to the newest days, where the bands stand apart from the steps.
  const plot = (await page.locator("[data-testid=tpo-canvas]").boundingBox())!;
  await page.mouse.move(plot.x + plot.width * 0.8, plot.y + plot.height * 0.5);
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -240);
  // The bands' own colours and both cumulative profiles' colours are on the canvas.
  for (const [name, rgb] of [
    ["the first band", [0x00, 0xff, 0x00]],
    ["the second band", [0xff, 0xff, 0x00]],
    ["the first cumulative profile", [0x00, 0xff, 0xff]],
    ["the second cumulative profile", [0x80, 0x00, 0xff]],
  ] as const) {
    await expect.poll(() => hueInk(page, rgb), { message: name }).toBeGreaterThan(30);
  }
  await h.shot(page, "references-overlays-1600x1000");

  // The label size slider draws the labels larger: the chart changes.
  const before = await digest(page);
  const size = refs(page).getByRole("slider", { name: "Reference label size" });
  await size.focus();
  for (let i = 0; i < 6; i++) await page.keyboard.press("ArrowRight");
  await expect.poll(async () => ((await stored(page)).display as { refTextSize?: number }).refTextSize).toBe(18);
  await changed(page, before);
});

test("a level-set file imported in the References section becomes the chart's lines and zones", async ({
  h,
  context,
}) => {
  await returning(context, { railGroup: "levels", openSections: { References: true } });
  const page = await openChart(h);
  const manual = family(page, "manual");
  await expect(manual.getByRole("button", { name: "Export levels…" })).toHaveCount(0);
  // A line at the selected day's POC and a zone under it: both inside the chart's prices.
  const stats = (await page.locator("[data-header-stats]").textContent()) ?? "";
  const poc = Number(/POC\s*([\d.]+)/.exec(stats)?.[1]);
  assert.ok(Number.isFinite(poc), `the header shows a POC: ${stats}`);
  const file = {
    format: "vellamont-levels@1",
    symbol: "ES",
    exportedAt: "2026-06-17T18:00:00.000Z",
    lines: [{ price: poc + 0.25, label: "Weekly pivot", color: "#35c5d8", style: "dashed" }],
    zones: [{ top: poc - 1, bottom: poc - 3.5, label: "Supply", color: "#ff8c42" }],
  };
  const fmt = (x: number) => x.toFixed(2);
  const before = await digest(page);
  const chooser = page.waitForEvent("filechooser");
  await manual.getByRole("button", { name: "Import levels…" }).click();
  await (
    await chooser
  ).setFiles({
    name: "levels.json",
    mimeType: "application/json",
    buffer: Buffer.from(JSON.stringify(file)),
  });
  const lines = manual.getByRole("list", { name: "Manual lines" });
  await expect(lines.getByRole("textbox", { name: "Line label" })).toHaveValue("Weekly pivot");
  await expect(lines.getByText(fmt(poc + 0.25))).toBeVisible();
  await expect(
    manual.getByRole("list", { name: "Manual zones" }).getByText(`${fmt(poc - 3.5)}–${fmt(poc - 1)}`),
  ).toBeVisible();
  await expect(manual.getByRole("button", { name: "Export levels…" })).toBeVisible();
  await changed(page, before);
  await h.shot(page, "references-manual-levels-1600x1000");

  // The lines are kept per symbol: a reload shows them again.
  await page.reload();
  await expect(
    family(page, "manual").getByRole("list", { name: "Manual lines" }).getByRole("textbox", { name: "Line label" }),
  ).toHaveValue("Weekly pivot");
  // Removing the line leaves the zone.
  await family(page, "manual")
    .getByRole("list", { name: "Manual lines" })
    .getByRole("button", { name: "Remove" })
    .click();
  await expect(family(page, "manual").getByRole("list", { name: "Manual lines" })).toHaveCount(0);
  await expect(family(page, "manual").getByRole("list", { name: "Manual zones" })).toBeVisible();
});

test("a live Databento chart draws the CVD strip from its trades' sides", async ({ h, context, request }) => {
  await returning(context, { cvdOn: true, cvdPosColor: "#00ff00", cvdNegColor: "#ff00ff", cumOn: false });
  // The trades fall in a regular session whatever the hour the test runs: the page's
  // clock stands at 15:00 UTC of the latest weekday.
  const now = regularSessionTime(Date.now());
  await context.clock.setFixedTime(now);
  const { page, start } = await openDatabentoChart(h, request, now);
  // The stored day has no sides: no strip yet.
  await expect(page.locator(".vm-headline-value").first()).not.toHaveText("");
  assert.equal(await hueInk(page, [0, 255, 0]), 0);
  // Four minutes of trades, buyers ahead: the running delta climbs.
  const trades = Array.from({ length: 48 }, (_, i) =>
    trade(now - 4 * MIN + i * 5_000, 6810 + (i % 6) * 0.25, i % 3 === 2 ? -1 : 1),
  );
  await emit(page, "vm-db-trades", { storeKey: start.storeKey, generation: start.generation, trades });
  await expect(page.locator(".vm-headline-value").first()).toHaveText(trades[trades.length - 1]!.price.toFixed(2));
  await expect.poll(() => hueInk(page, [0, 255, 0]), { message: "the strip's rising colour" }).toBeGreaterThan(20);
  await h.shot(page, "references-cvd-live-1600x1000");
});
