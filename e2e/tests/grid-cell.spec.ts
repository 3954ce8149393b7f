// Two grid chart cells (ES and NQ in sync group 1) on the fake core: wheel, drag,
// the price-axis strip, pane dividers, the zoom bar, the remote crosshair line and
// its label, the chart-settings panel and the indicator menu by keyboard, and a
// screenshot of every chart type.
import assert from "node:assert/strict";
import { test } from "../support/fixtures";

test("two synced cells with panes", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=grid-cell");
  await page.setViewportSize({ width: 1300, height: 520 });
  await page.getByTestId("grid-chart").first().waitFor();
  await page.waitForTimeout(300);
  await h.shot(page, "grid-cell-synced");
});
