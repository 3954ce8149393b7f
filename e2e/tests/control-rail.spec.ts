// The control rail in the program's own page: its tabs beside the chart and the
// header's toggle, edits from the rail that repaint the chart and are kept in the
// stored record across a reload (folds too), the composite view's sections, the
// rail by keyboard, and the onboarding tour ending in every chart once finished.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

async function openChart(h: Helpers, label = "main"): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

/**
 * A returning user who has not taken the tour yet. Unlike the shared profile, no page
 * load writes the mark: a second window starting would otherwise end the first one's tour.
 */
async function untoured(context: BrowserContext) {
  await context.addInitScript(() => {
    if (!localStorage.getItem("tp:eula2")) {
      localStorage.setItem("tp:eula2", JSON.stringify({ v: 1, data: { v: "1.0", at: 1 } }));
    }
    if (!localStorage.getItem("tp:feeds")) {
      localStorage.setItem("tp:feeds", JSON.stringify({ v: 1, data: { onboarded: true, auto: { databento: true } } }));
    }
  });
}

const rail = (page: Page) => page.getByRole("complementary", { name: "Chart controls" });
const stored = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("tp:prefs") ?? "null")?.data as Record<string, unknown>);
const sectionTitle = (page: Page, title: string) => rail(page).getByRole("button", { name: title, exact: true });
const section = (page: Page, title: string) =>
  rail(page)
    .locator("section")
    .filter({ has: page.getByRole("button", { name: title, exact: true }) });

async function unfold(page: Page, title: string) {
  const b = sectionTitle(page, title);
  if ((await b.getAttribute("aria-expanded")) !== "true") await b.click();
  await expect(b).toHaveAttribute("aria-expanded", "true");
}

/** The canvas pixel at a point of the plot (CSS px from its top left), as [r, g, b]. */
const pixel = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([px, py]) => {
      const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!;
      const k = c.width / c.getBoundingClientRect().width;
      const d = c.getContext("2d")!.getImageData(Math.round(px * k), Math.round(py * k), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    [x, y],
  );

/** How many sampled canvas pixels differ from the top-left one (the plot's background). */
const ink = (page: Page) =>
  page.evaluate(() => {
    const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4 * 5) {
      if (Math.abs(d[i] - d[0]) + Math.abs(d[i + 1] - d[1]) + Math.abs(d[i + 2] - d[2]) > 60) n++;
    }
    return n;
  });

/** How many sampled canvas pixels are near the first set's own blue (#3a86ff). */
const blueInk = (page: Page) =>
  page.evaluate(() => {
    const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4 * 3) {
      if (Math.abs(d[i] - 0x3a) < 30 && Math.abs(d[i + 1] - 0x86) < 30 && d[i + 2] > 230) n++;
    }
    return n;
  });

const light = (rgb: number[]) => rgb.every((c) => c > 200);
const dark = (rgb: number[]) => rgb.every((c) => c < 60);

test.use({ viewport: { width: 1440, height: 900 } });

test("the rail stands left of the chart with its Chart, Style and Tools tabs; the header hides and shows it", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await expect(rail(page)).toBeVisible();
  const box = (await rail(page).boundingBox())!;
  assert.ok(Math.abs(box.width - 256) <= 1, `256 px wide at 100 %: ${box.width}`);
  const area = (await page.locator("[data-chart-area]").boundingBox())!;
  assert.ok(area.x >= box.x + box.width - 1, "the chart area starts right of the rail");
  const bar = rail(page).getByRole("group", { name: "Control groups" });
  await expect(bar).toHaveAttribute("data-tour", "rail");
  // Only the tabs that have sections today.
  await expect(bar.getByRole("button")).toHaveText(["Chart", "Style", "Tools", "Data"]);

  await unfold(page, "Profile sets");
  const firstSet = rail(page)
    .getByRole("group", { name: /^Profile set / })
    .first();
  await firstSet.getByRole("button", { name: /^Style: / }).click();
  await expect(firstSet.getByRole("button", { name: "Paint from set color" })).toBeVisible();
  await h.shot(page, "rail-chart-tab-1440x900");
  await rail(page).getByRole("button", { name: "Style", exact: true }).click();
  await expect(sectionTitle(page, "Theme")).toHaveAttribute("aria-expanded", "true");
  await h.shot(page, "rail-style-tab-1440x900");

  await page.getByRole("button", { name: "Hide controls ([)" }).click();
  await expect(rail(page)).toHaveCount(0);
  await expect.poll(async () => (await stored(page)).railCollapsed).toBe(true);
  const wide = (await page.locator("[data-chart-area]").boundingBox())!;
  assert.ok(wide.width >= area.width + 250, `the chart takes the rail's width: ${area.width} -> ${wide.width}`);
  await page.getByRole("button", { name: "Show controls ([)" }).click();
  await expect(rail(page)).toBeVisible();
  await expect(page.getByRole("button", { name: "Hide controls ([)" })).toHaveAttribute("aria-pressed", "true");
  await expect.poll(async () => (await stored(page)).railCollapsed).toBe(false);
  // The Style tab stays the open one.
  await expect(sectionTitle(page, "Theme")).toBeVisible();
});

test("edits from the rail repaint the chart at once and are kept across a reload, as folds are", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await expect.poll(() => ink(page)).toBeGreaterThan(500);
  assert.ok(dark(await pixel(page, 3, 3)), "a dark plot at first");

  // A set switched off takes its columns, drawn in its blue, off the chart.
  await unfold(page, "Profile sets");
  const before = await blueInk(page);
  assert.ok(before > 200, `the first set's blue is on the chart: ${before}`);
  const sets = rail(page).getByRole("group", { name: /^Profile set / });
  await sets.first().getByRole("switch", { name: "Enable set" }).click();
  await expect.poll(() => blueInk(page)).toBeLessThan(before * 0.3);
  await expect.poll(async () => ((await stored(page)).profileSets as { enabled: boolean }[])[0].enabled).toBe(false);

  // A fold of the Chart tab, then the chart mode from the Style tab.
  await sectionTitle(page, "Crosshair").click();
  await expect
    .poll(async () => ((await stored(page)).openSections as Record<string, boolean>)["Synced crosshair"])
    .toBe(true);
  await rail(page).getByRole("button", { name: "Style", exact: true }).click();
  await rail(page).getByRole("group", { name: "Chart mode" }).getByRole("button", { name: "Light" }).click();
  await expect.poll(async () => light(await pixel(page, 3, 3))).toBe(true);
  await expect.poll(async () => (await stored(page)).chartMode).toBe("light");
  await h.shot(page, "rail-chart-mode-light");

  await page.reload();
  await rail(page).waitFor();
  await expect.poll(async () => light(await pixel(page, 3, 3))).toBe(true);
  await expect(sectionTitle(page, "Theme")).toBeVisible();
  await rail(page).getByRole("button", { name: "Chart", exact: true }).click();
  await expect(sectionTitle(page, "Crosshair")).toHaveAttribute("aria-expanded", "true");
  await expect(sectionTitle(page, "Profile sets")).toHaveAttribute("aria-expanded", "true");
  await expect(
    rail(page)
      .getByRole("group", { name: /^Profile set / })
      .first()
      .getByRole("switch", { name: "Enable set" }),
  ).toHaveAttribute("aria-checked", "false");
});

test("the composite view has no Profile sets, Replay or Live tail, and its cumulative section edits only the ccum keys", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await unfold(page, "View");
  const titles = () => rail(page).locator(".vm-section-title").allTextContents();
  const multi = await titles();
  assert.ok(multi.includes("Profile sets"));
  assert.equal(multi.includes("Live tail"), await page.evaluate(() => "__vmFake" in window));

  await rail(page).getByRole("group", { name: "View" }).getByRole("button", { name: "Composite" }).click();
  await expect(page.getByRole("region", { name: "TPO chart" })).toHaveAttribute("data-view", "composite");
  const composite = await titles();
  for (const gone of ["Profile sets", "Replay", "Live tail"]) assert.ok(!composite.includes(gone), gone);
  assert.ok(composite.includes("Composite") && composite.includes("Cumulative volume"));

  const before = await stored(page);
  await unfold(page, "Cumulative volume");
  const cum = section(page, "Cumulative volume");
  await cum.getByRole("switch", { name: "Show cumulative profile" }).click();
  await cum.getByRole("switch", { name: "Add a second cumulative profile" }).click();
  await expect.poll(async () => (await stored(page)).ccumOn).toBe(!before.ccumOn);
  const after = await stored(page);
  assert.equal(after.ccum2On, !before.ccum2On);
  for (const k of ["cumOn", "cum2On", "cumDays", "cumDock"]) assert.deepEqual(after[k], before[k], k);
  await h.shot(page, "rail-composite-view");
});

test("the rail by keyboard: tabs, section folds and sliders", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  const chartTab = rail(page).getByRole("button", { name: "Chart", exact: true });
  await chartTab.focus();
  await page.keyboard.press("Tab");
  await expect(rail(page).getByRole("button", { name: "Style", exact: true })).toBeFocused();
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  await expect(rail(page).getByRole("button", { name: "Tools", exact: true })).toBeFocused();
  await page.keyboard.press("Tab");
  await expect(rail(page).getByRole("button", { name: "Data", exact: true })).toBeFocused();
  await page.keyboard.press("Tab");
  const theme = sectionTitle(page, "Theme");
  await expect(theme).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(theme).toHaveAttribute("aria-expanded", "false");
  await page.keyboard.press("Enter");
  await expect(theme).toHaveAttribute("aria-expanded", "true");

  const size = rail(page).getByRole("slider", { name: "Price axis number size" });
  for (let i = 0; i < 30 && !(await size.evaluate((e) => e === document.activeElement)); i++) {
    await page.keyboard.press("Tab");
  }
  await expect(size).toBeFocused();
  const start = ((await stored(page)).display as { priceAxisScale: number }).priceAxisScale;
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await expect
    .poll(async () => ((await stored(page)).display as { priceAxisScale: number }).priceAxisScale)
    .toBe(start + 0.5);
  await expect(rail(page).getByText(`${(start + 0.5).toFixed(2)}×`)).toBeVisible();
});

test("once the tour is finished no chart shows it: not a tab opened before, nor another window", async ({
  h,
  context,
}) => {
  await untoured(context);
  const page = await openChart(h);
  const other = await openChart(h, "chart-2");
  await expect(page.locator(".vm-tour-card")).toBeVisible();
  await expect(other.locator(".vm-tour-card")).toBeVisible();

  // A second tab of the main window, opened while the tour shows, has its own tour.
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  await page.evaluate(() => window.__vmFake.emit("vm-menu", "new-chart-tab"));
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab")).toHaveCount(2);
  await expect(page.locator(".vm-tour-card")).toHaveCount(1);
  await page.locator(".vm-tour-card").getByRole("button", { name: "Skip" }).click();
  await expect(page.locator(".vm-tour")).toHaveCount(0);
  assert.equal(await page.evaluate(() => localStorage.getItem("tp:toured")), "1");

  await page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab").first().click();
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab").first()).toHaveAttribute(
    "aria-selected",
    "true",
  );
  await expect(page.locator(".vm-tour")).toHaveCount(0);
  await expect(other.locator(".vm-tour")).toHaveCount(0);
  await h.shot(page, "rail-tour-off-first-tab");
});
