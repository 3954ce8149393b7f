// The rail's Data tab on the program's page: a CSV file from the tab and from the
// empty state becomes the chart, a file without readable rows leaves it and says
// why, and Export PNG downloads a stamped picture of the chart.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { screenshotDir } from "../support/env";
import { straightToCharts } from "../support/profiles";

test.use({ viewport: { width: 1440, height: 900 } });

async function openChart(h: Helpers, label = "main"): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const rail = (page: Page) => page.getByRole("complementary", { name: "Chart controls" });
const chart = (page: Page) => page.getByRole("region", { name: "TPO chart" });

/** Three weekdays of NQ minute bars around the regular session, in UTC. */
function nqCsv(): string {
  const lines = ["Date,Time,Open,High,Low,Close,Volume"];
  for (const day of ["20260615", "20260616", "20260617"]) {
    let price = 21000;
    for (let m = 0; m < 390; m += 1) {
      const hh = String(13 + Math.floor((30 + m) / 60)).padStart(2, "0");
      const mm = String((30 + m) % 60).padStart(2, "0");
      const step = ((m * 7919) % 17) - 8;
      const open = price;
      price = Math.round((price + step * 0.25) * 4) / 4;
      lines.push(
        `${day},${hh}:${mm}:00,${open},${Math.max(open, price) + 1},${Math.min(open, price) - 1},${price},${100 + (m % 40)}`,
      );
    }
  }
  return lines.join("\n");
}

async function unfold(page: Page, title: string) {
  const b = rail(page).locator("[data-rail-column]").getByRole("button", { name: title, exact: true });
  if ((await b.getAttribute("aria-expanded")) !== "true") await b.click();
  await expect(b).toHaveAttribute("aria-expanded", "true");
}

async function openDataTab(page: Page) {
  await rail(page).getByRole("button", { name: "Data", exact: true }).click();
  await expect(rail(page)).toHaveAttribute("data-rail-group", "data");
  await unfold(page, "Data");
}

test("a CSV picked in the Data tab becomes the chart, binned at the chosen instrument", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await openDataTab(page);
  await expect(rail(page).getByRole("button", { name: "Connections..." })).toBeVisible();
  await rail(page).getByRole("combobox", { name: "Import instrument" }).selectOption({ label: "NQ · 0.25" });
  await rail(page).getByRole("combobox", { name: "CSV timestamp zone" }).selectOption({ label: "UTC" });

  const chooser = page.waitForEvent("filechooser");
  await rail(page).getByRole("button", { name: "Import CSV…" }).click();
  await (await chooser).setFiles({ name: "NQ_june.csv", mimeType: "text/csv", buffer: Buffer.from(nqCsv()) });

  await expect(page.getByRole("button", { name: "NQ_june.csv" })).toBeVisible();
  await expect(chart(page)).toHaveAttribute("data-groups", "3");
  await expect(chart(page)).toHaveAttribute("data-view", "multi");
  await h.shot(page, "data-tab-csv-imported");

  // The same file again: the chooser was reset, so it imports again.
  const again = page.waitForEvent("filechooser");
  await rail(page).getByRole("button", { name: "Import CSV…" }).click();
  const bad = "time,open,high,low,close\nsoon,1,2,0,1\nlater,1,2,0,1\n";
  await (await again).setFiles({ name: "broken.csv", mimeType: "text/csv", buffer: Buffer.from(bad) });
  const box = rail(page).getByRole("status", { name: "Data warnings" });
  await expect(box).toContainText('No bars: the timestamps in column "time"');
  await expect(box).toContainText("Row 2 skipped (unreadable timestamp).");
  // The chart stays as it was.
  await expect(page.getByRole("button", { name: "NQ_june.csv" })).toBeVisible();
  await expect(chart(page)).toHaveAttribute("data-groups", "3");
  await h.shot(page, "data-tab-csv-warnings");
});

test("the empty state's Import CSV opens the chooser and the file becomes the chart", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h, "chart-2");
  const empty = page.locator("[data-empty-chart]");
  await expect(empty).toBeVisible();
  const chooser = page.waitForEvent("filechooser");
  await empty.getByRole("button", { name: "Import CSV" }).click();
  await (await chooser).setFiles({ name: "ES_2024.csv", mimeType: "text/csv", buffer: Buffer.from(nqCsv()) });
  await expect(empty).toHaveCount(0);
  await expect(page.getByRole("button", { name: "ES_2024.csv" })).toBeVisible();
  await expect(chart(page)).toHaveAttribute("data-groups", "3");
});

test("Export PNG downloads the chart stamped with the watermark; the ribbon's Connect opens the Data tab", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.getByRole("button", { name: "Connect your data" }).click();
  await expect(rail(page)).toHaveAttribute("data-rail-group", "data");
  await expect(page.getByRole("dialog", { name: "Connections" })).toHaveCount(0);
  await unfold(page, "Data");
  await unfold(page, "IB Gateway (bar data)");
  await unfold(page, "Tick history");
  await h.shot(page, "data-tab-sample");

  const downloading = page.waitForEvent("download");
  await rail(page).getByRole("button", { name: "Export PNG" }).click();
  const download = await downloading;
  assert.equal(download.suggestedFilename(), "vellamont-ES-sample-multi.png");
  await expect(page.getByText("Chart saved to Downloads")).toBeVisible();
  // The file is decoded by the browser's own PNG reader and laid against the chart's
  // canvas: the same size, the stamp's light text over the dark chart in the
  // bottom-right corner, and nothing else changed.
  const bytes = readFileSync((await download.path())!).toString("base64");
  mkdirSync(screenshotDir, { recursive: true });
  await download.saveAs(path.join(screenshotDir, "data-tab-exported-chart.png"));
  const cmp = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const chartCanvas = document.querySelector<HTMLCanvasElement>("[data-chart-area] canvas")!;
    const c = document.createElement("canvas");
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const ctx = c.getContext("2d")!;
    ctx.drawImage(img, 0, 0);
    const W = c.width;
    const H = c.height;
    const out = {
      width: W,
      height: H,
      chartWidth: chartCanvas.width,
      chartHeight: chartCanvas.height,
      inStamp: 0,
      elsewhere: 0,
    };
    if (W !== chartCanvas.width || H !== chartCanvas.height) return out;
    const a = ctx.getImageData(0, 0, W, H).data;
    const b = chartCanvas.getContext("2d")!.getImageData(0, 0, W, H).data;
    const f = Math.min(40, Math.max(11, Math.round(0.022 * Math.min(W, H))));
    const boxTop = H - Math.round(0.9 * f) - Math.round(1.6 * f);
    for (let y = 0; y < H; y += 1) {
      for (let x = 0; x < W; x += 1) {
        const i = (y * W + x) * 4;
        if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) < 40) continue;
        if (y >= boxTop - 2 && x >= W / 2) out.inStamp += 1;
        else out.elsewhere += 1;
      }
    }
    return out;
  }, bytes);
  assert.equal(cmp.width, cmp.chartWidth);
  assert.equal(cmp.height, cmp.chartHeight);
  const changedInStamp = cmp.inStamp;
  const changedElsewhere = cmp.elsewhere;
  assert.ok(changedInStamp > 50, `the stamp is drawn: ${changedInStamp} changed pixels`);
  assert.equal(changedElsewhere, 0, "the rest of the picture is the chart itself");
});
