// The control rail in the program's own page.
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

async function returning(context: BrowserContext, stored: Record<string, unknown> = {}) {
  await straightToCharts(context);
  await context.addInitScript((records: Record<string, unknown>) => {
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      for (const [k, v] of Object.entries(records)) localStorage.setItem(k, JSON.stringify({ v: 1, data: v }));
    }
  }, stored);
}

async function openChart(h: Helpers, label = "main"): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

test.use({ viewport: { width: 1440, height: 900 } });

test("look", async ({ h, context }) => {
  await returning(context);
  const page = await openChart(h);
  await page.getByRole("complementary", { name: "Chart controls" }).waitFor();
  await h.shot(page, "rail-chart-tab");
  await page.getByRole("button", { name: "Profile sets" }).click();
  await h.shot(page, "rail-sets");
  await page.getByRole("button", { name: "Style", exact: true }).click();
  await h.shot(page, "rail-style-tab");
});
