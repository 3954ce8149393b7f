// The chart-type menu driven by keyboard and mouse over a real layout, and every
// chart type painted on sample minutes (screenshots for people to look at).
import assert from "node:assert/strict";
import { test } from "../support/fixtures";

test("the chart-type menu opens under its button, Tab and Enter choose, Escape and outside presses close", async ({
  h,
}) => {
  const page = await h.open("/__fixtures/?case=grid-series", { fake: false });
  const button = page.getByRole("button", { name: "Chart type: Candles" });
  await button.waitFor();
  await button.click();
  const menu = page.getByRole("menu", { name: "Chart types" });
  await menu.waitFor();
  const [b, m] = [await button.boundingBox(), await menu.boundingBox()];
  assert.ok(b && m);
  assert.equal(Math.round(m.y - (b.y + b.height)), 4);
  assert.equal(Math.round(m.width), 224);
  await h.shot(page, "grid-chart-type-menu");

  // The current type has the focus; Tab moves to the next, Enter chooses it.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await menu.waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("kind").textContent(), "hollow");

  await page.getByRole("button", { name: "Chart type: Hollow candles" }).click();
  await menu.waitFor();
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Chart type: Hollow candles" }).click();
  await menu.waitFor();
  await page.mouse.click(700, 500);
  await menu.waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Chart type: Hollow candles" }).click();
  await page.getByRole("menuitemradio", { name: "Point & figure" }).click();
  assert.equal(await page.getByTestId("kind").textContent(), "pointFigure");
  await h.shot(page, "grid-point-figure");
});

test("every chart type paints the sample", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=grid-series&gallery", { fake: false });
  await page.setViewportSize({ width: 1240, height: 950 });
  await page.locator("canvas").nth(20).waitFor();
  // Each canvas holds more than its background: something was painted on it.
  const painted = await page.evaluate(() =>
    [...document.querySelectorAll("canvas")].map((c) => {
      const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) n++;
      return [c.dataset.type, n] as const;
    }),
  );
  assert.equal(painted.length, 21);
  for (const [type, n] of painted) assert.ok(n > 300, `${type} painted ${n} pixels`);
  await h.shot(page, "grid-chart-types");
});
