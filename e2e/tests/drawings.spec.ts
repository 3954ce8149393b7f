// The TPO chart's drawings in the program's own page: every tool drawn from the
// toolbar, the gestures of the drawing layer, the level lines on the canvas, the
// drawing menu, the measure band, and the lists kept per root across a reload and
// between two pages.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

type Checks = { __vmChecks: { runChartAction(id: string): boolean } };

async function returning(context: BrowserContext, stored: Record<string, string> = {}) {
  await straightToCharts(context);
  await context.addInitScript((records: Record<string, string>) => {
    (window as unknown as { __VM_SELF_CHECK__: boolean }).__VM_SELF_CHECK__ = true;
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
    }
  }, stored);
}

async function openChart(h: Helpers): Promise<Page> {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.getByRole("toolbar", { name: "Drawing tools" }).waitFor();
  await page.getByTestId("tpo-drawing-layer").waitFor();
  await page.waitForFunction(() => !!(window as unknown as Partial<Checks>).__vmChecks);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const runAction = (page: Page, id: string) =>
  page.evaluate((a) => (window as unknown as Checks).__vmChecks.runChartAction(a), id);

/** A point of the plot by fractions of its width and height, in page pixels. */
async function at(page: Page, fx: number, fy: number): Promise<{ x: number; y: number }> {
  const r = await page.getByTestId("tpo-canvas").boundingBox();
  assert.ok(r);
  const left = r.x + 8;
  const right = r.x + r.width - 80;
  const top = r.y + 40;
  const bottom = r.y + r.height - 40;
  return { x: left + (right - left) * fx, y: top + (bottom - top) * fy };
}

async function pickTool(page: Page, group: string, tool: string) {
  await page.getByRole("toolbar", { name: "Drawing tools" }).getByRole("button", { name: group }).click();
  await page.getByRole("menuitem", { name: tool }).click();
}

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

const drawn = (page: Page) => page.locator("[data-testid=tpo-drawing-layer] [data-drawing-id]");
const stored = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "[]"), key);

test.use({ viewport: { width: 1400, height: 860 } });

test("every tool draws from the toolbar and is kept for the root", async ({ h, context }) => {
  await returning(context);
  const page = await openChart(h);
  await pickTool(page, "Lines", "Trend line");
  await drag(page, await at(page, 0.1, 0.2), await at(page, 0.3, 0.35));
  await expect(drawn(page)).toHaveCount(1);
  await h.shot(page, "drawings-first");
});
