// The shared crosshair between two windows of the program: the same symbol shows
// the hovered price, another symbol the same place in its own newest range (50 %
// midway, 120 % "above its range"), and the line goes 4 s after the last message.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

test.use({ viewport: { width: 1280, height: 800 } });

async function openChart(h: Helpers, label: string): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const rail = (page: Page) => page.getByRole("complementary", { name: "Chart controls" });

async function syncOn(page: Page) {
  await rail(page).getByRole("button", { name: "Chart", exact: true }).click();
  const title = rail(page).locator("[data-rail-column]").getByRole("button", { name: "Crosshair", exact: true });
  if ((await title.getAttribute("aria-expanded")) !== "true") await title.click();
  const sw = rail(page).getByRole("switch", { name: "Sync across windows" });
  if ((await sw.getAttribute("aria-checked")) !== "true") await sw.click();
  await expect(sw).toHaveAttribute("aria-checked", "true");
}

async function openData(page: Page) {
  await rail(page).getByRole("button", { name: "Data", exact: true }).click();
  const title = rail(page).locator("[data-rail-column]").getByRole("button", { name: "Data", exact: true });
  if ((await title.getAttribute("aria-expanded")) !== "true") await title.click();
}

const ghost = (page: Page) => page.getByTestId("tpo-sync-ghost");

/** Posts as a third chart would, on the page's own channel. */
const post = (page: Page, message: Record<string, unknown>) =>
  page.evaluate((m) => {
    const c = new BroadcastChannel("vm-crosshair");
    c.postMessage({ ...m, at: Date.now() });
    c.close();
  }, message);

/** Two NQ days: a wide one, then a narrow newest one, so that 120 % of the newest range stays on screen. */
function nqCsv(): string {
  const lines = ["time,open,high,low,close,volume"];
  for (const [day, swing] of [
    [16, 160],
    [17, 40],
  ] as const) {
    for (let m = 0; m < 390; m += 1) {
      const t = Date.UTC(2026, 5, day, 13, 30 + m) / 1000;
      const p = 21000 + Math.round(Math.sin(m / 40) * swing) * 0.25;
      lines.push(`${t},${p},${p + 1},${p - 1},${p},10`);
    }
  }
  return lines.join("\n");
}

test("two windows share the crosshair: the same price, the same place in another range, gone after 4 s", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const a = await openChart(h, "main");
  const b = await openChart(h, "chart-2");
  // Both on the same sample: B's first sample and A's next one are of one seed.
  await b.locator("[data-empty-chart]").getByRole("button", { name: "Load sample session" }).click();
  await openData(a);
  await rail(a).getByRole("button", { name: "New sample" }).click();
  await syncOn(a);
  await syncOn(b);

  // Hovering A: B draws the same price, labelled with the symbol.
  const canvas = a.getByTestId("tpo-canvas");
  const box = (await canvas.boundingBox())!;
  await a.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.45);
  const price = await a.getByTestId("tpo-crosshair").getAttribute("data-price");
  assert.ok(price !== null && /^\d+\.\d{2}$/.test(price), `A's crosshair price: ${price}`);
  await expect(ghost(b)).toContainText(`@ES# ${price}`);
  await h.shot(b, "crosshair-sync-same-symbol");

  // The pointer leaving A clears B's line.
  await a.mouse.move(2, 2);
  await expect(ghost(b)).toHaveCount(0);

  // B on another symbol: a message at half of A's range lands midway in B's newest range.
  const chooser = b.waitForEvent("filechooser");
  await openData(b);
  await rail(b).getByRole("combobox", { name: "Import instrument" }).selectOption({ label: "NQ · 0.25" });
  await rail(b).getByRole("button", { name: "Import CSV…" }).click();
  await (await chooser).setFiles({ name: "NQ.csv", mimeType: "text/csv", buffer: Buffer.from(nqCsv()) });
  await expect(b.getByRole("button", { name: "NQ.csv" })).toBeVisible();

  await post(a, { src: "itestchart", symbol: "@ES#", price: 5300, frac: 0.5 });
  await expect(ghost(b)).toContainText("@ES# at 50% of its range");
  const mid = await b.evaluate(() => {
    const g = document.querySelector('[data-testid="tpo-sync-ghost"] line')!;
    return Number(g.getAttribute("y1"));
  });
  await h.shot(b, "crosshair-sync-other-symbol");

  await post(a, { src: "itestchart", symbol: "@ES#", price: 5320, frac: 1.2 });
  await expect(ghost(b)).toContainText("@ES# above its range");
  const above = await b.evaluate(() =>
    Number(document.querySelector('[data-testid="tpo-sync-ghost"] line')!.getAttribute("y1")),
  );
  assert.ok(above < mid, `120 % lies above 50 %: ${above} < ${mid}`);

  // No further message: the line is gone 4 s after the last one (checked every second).
  const since = Date.now();
  await expect(ghost(b)).toHaveCount(0, { timeout: 15_000 });
  const gone = Date.now() - since;
  assert.ok(gone >= 3_000, `the line stayed about 4 s: ${gone} ms`);
});
