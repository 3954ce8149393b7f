// Two grid chart cells (ES and NQ in sync group 1) on the fake core: wheel, drag,
// the price-axis strip, pane dividers, the zoom bar, the remote crosshair line and
// its label, the chart-settings panel and the indicator menu by keyboard, and a
// screenshot of every chart type.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { chartTypes } from "../../frontend/grid/series/chartTypes";
import { expect, test } from "../support/fixtures";

async function openCells(h: { open(p: string): Promise<Page> }, query = "") {
  const page = await h.open(`/__fixtures/?case=grid-cell${query}`);
  await page.setViewportSize({ width: 1300, height: 520 });
  await page.getByTestId("grid-chart").nth(1).waitFor();
  const es = page.locator('[data-cell-id="cell-1"]');
  const nq = page.locator('[data-cell-id="cell-2"]');
  return { page, es, nq, box: (await es.boundingBox())! };
}

/** How many pixels of a colour the crosshair canvas of a cell holds. */
function crosshairPixels(page: Page, cellId: string, rgb: [number, number, number]) {
  return page.evaluate(
    ([id, [r, g, b]]) => {
      const c = document.querySelector<HTMLCanvasElement>(`[data-cell-id="${id}"] canvas[data-layer="crosshair"]`)!;
      const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (Math.abs(d[i] - r) < 8 && Math.abs(d[i + 1] - g) < 8 && Math.abs(d[i + 2] - b) < 8 && d[i + 3] > 200) n++;
      }
      return n;
    },
    [cellId, rgb] as const,
  );
}

test("two synced cells with panes: the remote line and its label follow the other cell's crosshair", async ({ h }) => {
  const { page, box } = await openCells(h);
  // The ES plot runs from x 6 to width - 56; its top 16 px down.
  await page.mouse.move(box.x + 200, box.y + 40);
  await expect.poll(() => crosshairPixels(page, "cell-2", [232, 176, 75])).toBeGreaterThan(300);
  await h.shot(page, "grid-cell-synced");
  await page.mouse.move(box.x + 200, box.y + box.height + 60);
  await expect.poll(() => crosshairPixels(page, "cell-2", [232, 176, 75])).toBe(0);
});

test("wheel, drag, the stretch strip, a pane divider and the zoom bar change the view", async ({ h }) => {
  const { page, es, box } = await openCells(h);
  const view = page.getByTestId("view-ES");
  const reset = es.getByRole("button", { name: "Reset view (fit all bars, auto price scale)" });
  await expect(reset).toBeDisabled();

  await page.mouse.move(box.x + 300, box.y + 120);
  await page.mouse.wheel(0, 200);
  await expect(view).not.toHaveText("home");
  await expect(reset).toBeEnabled();
  const zoomed = await view.textContent();

  await page.mouse.move(box.x + 300, box.y + 120);
  await page.mouse.down();
  await page.mouse.move(box.x + 360, box.y + 120, { steps: 4 });
  await page.mouse.up();
  await expect(view).not.toHaveText(zoomed!);
  const [first] = (await view.textContent())!.split("+").map(Number);
  assert.ok(first < Number(zoomed!.split("+")[0]), "dragging right shows earlier bars");

  // The strip over the price axis stretches the scale; a double-click resets it.
  const strip = es.locator(".vm-gcell-strip");
  const s = (await strip.boundingBox())!;
  await page.mouse.move(s.x + s.width / 2, s.y + 60);
  await page.mouse.down();
  await page.mouse.move(s.x + s.width / 2, s.y + 120, { steps: 3 });
  await page.mouse.up();
  // Down by 60 px: e^(60 / 180), about 1.40.
  await expect.poll(async () => Number((await view.textContent())!.split("×")[1])).toBeCloseTo(1.4, 1);
  await strip.dblclick();
  await expect(view).toHaveText(/×1\.00$/);

  // The divider above the RSI pane moves the border between volume and RSI.
  const divider = es.locator('.vm-gcell-divider[data-pane="rsi"]');
  const d = (await divider.boundingBox())!;
  await page.mouse.move(d.x + 40, d.y + 6);
  await page.mouse.down();
  await page.mouse.move(d.x + 40, d.y - 14, { steps: 3 });
  await page.mouse.up();
  await expect(page.getByTestId("panes-ES")).not.toHaveText("auto");

  await reset.click();
  await expect(view).toHaveText("home");
  await expect(reset).toBeDisabled();
  const zoomOut = es.getByRole("button", { name: "Zoom out" });
  for (let k = 0; k < 12 && (await zoomOut.isEnabled()); k++) await zoomOut.click();
  await expect(zoomOut).toBeDisabled();
  await h.shot(page, "grid-cell-zoomed-out");
});

test("the chart-settings panel and the indicator menu work by keyboard", async ({ h }) => {
  const { page, es } = await openCells(h);
  const head = page.locator('section[data-symbol="ES"] header');
  await head.getByRole("button", { name: "Chart settings" }).focus();
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name: "Chart settings: ES" });
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Calm" }).focus();
  await page.keyboard.press("Enter");
  await dialog.getByRole("checkbox", { name: "Symbol watermark" }).focus();
  await page.keyboard.press("Space");
  await expect(dialog.getByRole("checkbox", { name: "Symbol watermark" })).toHaveAttribute("aria-checked", "true");
  await dialog.getByRole("button", { name: "Left" }).focus();
  await page.keyboard.press("Enter");
  await h.shot(page, "grid-cell-settings");
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);

  const button = head.getByRole("button", { name: "Indicators, 6 on" });
  await button.focus();
  await page.keyboard.press("Enter");
  const panel = page.getByRole("dialog", { name: "Indicators" });
  await panel.waitFor();
  await panel.getByRole("button", { name: /Stochastic/ }).focus();
  await page.keyboard.press("Enter");
  await expect(panel.getByRole("button", { name: "Back" })).toBeVisible();
  await panel.getByLabel("%K length").fill("21");
  await h.shot(page, "grid-cell-indicator-settings");
  await page.keyboard.press("Escape");
  await expect(panel).toHaveCount(0);
  await expect(head.getByRole("button", { name: "Indicators, 7 on" })).toBeVisible();
  await expect(es.locator('.vm-gcell-divider[data-pane="stoch"]')).toHaveCount(1);
  await h.shot(page, "grid-cell-calm-left-stoch");
});

test("every chart type in the cell", async ({ h }) => {
  test.setTimeout(120_000);
  const page = await h.open("/__fixtures/?case=grid-cell&kind=candles");
  await page.setViewportSize({ width: 1300, height: 520 });
  for (const t of chartTypes) {
    await page.goto(`/__fixtures/?case=grid-cell&kind=${t.id}`);
    await page.getByTestId("grid-chart").nth(1).waitFor();
    await page.evaluate(() => document.fonts.ready);
    await h.shot(page, `grid-cell-type-${t.id}`);
  }
});
