// A chart's settings in the program's own page: the record written at start, a
// change kept across a reload, a new window starting with the main chart's look
// and keeping its own record, and a stored composite view drawn.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

// The agreement is accepted, the user is a returning one (the main window goes
// straight to its charts), and the page offers the self-check's hooks.
async function returning(context: BrowserContext, stored: Record<string, unknown> = {}) {
  await straightToCharts(context);
  await context.addInitScript((records: Record<string, unknown>) => {
    (window as unknown as { __VM_SELF_CHECK__: boolean }).__VM_SELF_CHECK__ = true;
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      for (const [k, v] of Object.entries(records)) localStorage.setItem(k, JSON.stringify({ v: 1, data: v }));
    }
  }, stored);
}

type Checks = { __vmChecks: { applyChartLook(look: Record<string, unknown>): boolean } };

async function openChart(h: Helpers, label = "main"): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await page.waitForFunction(() => !!(window as unknown as Partial<Checks>).__vmChecks);
  return page;
}

const chart = (page: Page) => page.getByRole("region", { name: "TPO chart" }).first();
const record = (page: Page, key: string) =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null")?.data ?? null, key);
const applyLook = (page: Page, look: Record<string, unknown>) =>
  page.evaluate((l) => (window as unknown as Checks).__vmChecks.applyChartLook(l), look);

/** Waits until the canvas has painted more than a sliver of itself. */
async function painted(page: Page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => {
    const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]");
    if (!c || c.width === 0) return false;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4 * 7) if (d[i] > 40 || d[i + 1] > 40 || d[i + 2] > 40) n++;
    return n > (c.width * c.height) / 7 / 100;
  });
}

test.use({ viewport: { width: 1280, height: 760 } });

test("the record is written at start, and a changed look is kept across a reload", async ({ h, context }) => {
  await returning(context, {
    "tp:prefs": { themeName: "dark", view: "multi", insightsW: 1000, replaySpeed: 2, oldField: 1 },
  });
  const page = await openChart(h);
  await painted(page);
  await expect(chart(page)).toHaveAttribute("data-view", "multi");
  const first = await record(page, "tp:prefs");
  // Normalised at once: clamped, legacy and unknown fields gone, missing fields filled.
  assert.equal(first.insightsW, 560);
  assert.equal(first.replaySpeed2, 4);
  assert.equal(first.timezone, "local");
  assert.ok(!("replaySpeed" in first) && !("oldField" in first));
  await h.shot(page, "prefs-main-before");

  assert.equal(await applyLook(page, { theme: "calm", view: "composite" }), true);
  await expect(chart(page)).toHaveAttribute("data-view", "composite");
  await expect.poll(async () => (await record(page, "tp:prefs")).themeName).toBe("calm");
  assert.equal((await record(page, "tp:prefs")).view, "composite");

  await page.reload();
  await chart(page).waitFor();
  await expect(chart(page)).toHaveAttribute("data-view", "composite");
  await expect(chart(page)).toHaveAttribute("data-theme", "calm");
  await painted(page);
  await h.shot(page, "prefs-main-after-reload");
});

test("a new window starts with the main chart's look and keeps its own record", async ({ h, context }) => {
  await returning(context, { "tp:prefs": { themeName: "calm", view: "multi", vaPercent: 60 } });
  // chart-2 opens with a boot record, so it shows the sample.
  await context.addInitScript(() => {
    if (!localStorage.getItem("tp:boot:chart-2"))
      localStorage.setItem("tp:boot:chart-2", JSON.stringify({ root: "ES", fillDays: null, at: Date.now() }));
  });
  const main = await openChart(h, "main");
  const extra = await openChart(h, "chart-2");
  await expect(chart(extra)).toHaveAttribute("data-prefs-key", "tp:prefs:chart-2");
  await expect(chart(extra)).toHaveAttribute("data-theme", "calm");
  await expect.poll(async () => (await record(extra, "tp:prefs:chart-2"))?.vaPercent).toBe(60);
  await painted(extra);
  await h.shot(extra, "prefs-new-window-main-look");

  // From now on each writes its own record.
  await applyLook(extra, { theme: "dark" });
  await expect(chart(extra)).toHaveAttribute("data-theme", "dark");
  await expect.poll(async () => (await record(extra, "tp:prefs:chart-2")).themeName).toBe("dark");
  assert.equal((await record(main, "tp:prefs")).themeName, "calm");
  await applyLook(main, { vaPercent: 80 });
  await expect.poll(async () => (await record(main, "tp:prefs")).vaPercent).toBe(80);
  assert.equal((await record(extra, "tp:prefs:chart-2")).vaPercent, 60);
});

test("a stored composite view draws its composites, sorted by their first day", async ({ h, context }) => {
  await returning(context, {
    "tp:prefs": {
      view: "composite",
      compositeRangeMode: "week",
      compositeStartDate: "",
      compositeEndDate: "",
      compositeExtras: [
        { mode: "custom", start: "", end: "" },
        { mode: "month", start: "", end: "" },
      ],
    },
  });
  const page = await openChart(h);
  await expect(chart(page)).toHaveAttribute("data-view", "composite");
  await expect(chart(page)).toHaveAttribute("data-groups", "3");
  await painted(page);
  await h.shot(page, "prefs-stored-composite");
});
