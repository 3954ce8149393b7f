// The chart window's frame in the program's page: the header at both sides of its
// wrap width, the insights dock's grip, the connect ribbon, the onboarding tour by
// keyboard, the empty state of a window without a ticker, the light shell mode; and
// the colour picker on its own page.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

async function openChart(h: Helpers, label = "main"): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.locator(".vm-header").first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

/** A returning user who has not taken the tour yet. */
async function untoured(context: BrowserContext) {
  await straightToCharts(context);
  await context.addInitScript(() => {
    if (!sessionStorage.getItem("untoured")) {
      sessionStorage.setItem("untoured", "1");
      localStorage.removeItem("tp:toured");
    }
  });
}

const header = (page: Page) => page.locator(".vm-header").first();
const statsTop = (page: Page) =>
  page
    .locator("[data-header-stats]")
    .first()
    .evaluate((e) => e.getBoundingClientRect().top);
const buttonsTop = (page: Page) =>
  page
    .locator(".vm-header-buttons")
    .first()
    .evaluate((e) => e.getBoundingClientRect().top);

test("the header keeps one line from 1536 px and puts the statistics under it at 1535", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.setViewportSize({ width: 1536, height: 900 });
  await expect(header(page)).toHaveAttribute("data-one-line", "true");
  const one = { stats: await statsTop(page), buttons: await buttonsTop(page) };
  assert.ok(Math.abs(one.stats - one.buttons) < 12, `one line: stats ${one.stats}, buttons ${one.buttons}`);
  const oneHeight = await header(page).evaluate((e) => e.getBoundingClientRect().height);

  await page.setViewportSize({ width: 1535, height: 900 });
  await expect(header(page)).toHaveAttribute("data-one-line", "false");
  const two = { stats: await statsTop(page), buttons: await buttonsTop(page) };
  assert.ok(two.stats > two.buttons + 20, `second line: stats ${two.stats}, buttons ${two.buttons}`);
  const twoHeight = await header(page).evaluate((e) => e.getBoundingClientRect().height);
  assert.ok(twoHeight > oneHeight + 15, `the header grows: ${oneHeight} -> ${twoHeight}`);

  // The word mark shows from 1280 px; the canvas follows the width of its area.
  await expect(page.locator(".vm-wordmark")).toBeVisible();
  await page.setViewportSize({ width: 1279, height: 800 });
  await expect(page.locator(".vm-wordmark")).toHaveCount(0);
  const canvasFits = () =>
    page.evaluate(() => {
      const area = document.querySelector("[data-chart-area]")!.getBoundingClientRect();
      const c = document.querySelector<HTMLCanvasElement>("[data-testid=tpo-canvas]")!.getBoundingClientRect();
      return Math.abs(area.width - c.width) <= 1 && Math.abs(area.height - c.height) <= 1;
    });
  await expect.poll(canvasFits).toBe(true);
  await page.locator("[data-header-stats]").first().waitFor();
  await expect(page.locator("[data-header-stats]").first()).toContainText("POC");
  await expect(page.locator("[data-header-stats]").first()).toContainText("Value");
});

test("header buttons: focus order, names, and the toggles they flip", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.setViewportSize({ width: 1600, height: 900 });
  const names = await header(page)
    .locator("button")
    .evaluateAll((bs) => bs.map((b) => b.getAttribute("aria-label") ?? b.textContent?.trim() ?? ""));
  assert.deepEqual(names.slice(0, 2), ["Hide controls ([)", "ES (sample)"]);
  assert.match(names[2], /^Feed: /);
  assert.deepEqual(names.slice(-6), [
    "Hide Zare’v Udiv (])",
    "Morning Brief",
    "Show watchlist board",
    "New chart window",
    "Send feedback",
    "Settings",
  ]);

  // Tab walks the header in the same order.
  await page.getByRole("button", { name: "Hide controls ([)" }).focus();
  const walked: string[] = [];
  for (let i = 0; i < names.length - 1; i++) {
    await page.keyboard.press("Tab");
    walked.push(
      await page.evaluate(
        () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent ?? "",
      ),
    );
  }
  assert.deepEqual(walked, names.slice(1));

  for (let i = 0; i < 3; i++) await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Enter"); // "Show watchlist board"
  await expect(page.locator(".vm-watch-strip")).toBeVisible();
  await expect(page.getByRole("button", { name: "Hide watchlist board" })).toHaveAttribute("aria-pressed", "true");
  await page.getByRole("button", { name: "Hide Zare’v Udiv (])" }).click();
  await expect(page.locator(".vm-dock")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Show Zare’v Udiv (])" })).toHaveAttribute("aria-pressed", "false");
  await page.getByRole("button", { name: "Show Zare’v Udiv (])" }).click();
  await expect(page.locator(".vm-dock")).toBeVisible();
});

test("the dock grip widens to 560, a double-click resets 288, and selection returns however a drag ends", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.setViewportSize({ width: 1600, height: 900 });
  const dock = page.locator(".vm-dock");
  const grip = page.locator(".vm-dock-grip");
  await expect(dock).toHaveAttribute("data-dock-width", "288");
  const box = (await grip.boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + 200;
  const selection = () => page.evaluate(() => document.body.style.userSelect);

  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x - 200, y, { steps: 4 });
  assert.equal(await selection(), "none", "no text selection while dragging");
  await page.mouse.move(x - 400 * 1.25, y, { steps: 4 });
  await expect(dock).toHaveAttribute("data-dock-width", "560");
  // Released outside the window: the capture still ends the drag.
  await page.mouse.move(-50, y);
  await page.mouse.up();
  assert.equal(await selection(), "", "selection back after the release");
  await expect(dock).toHaveAttribute("data-dock-width", "560");
  await expect
    .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("tp:prefs") ?? "null")?.data?.insightsW ?? null))
    .toBe(560);

  await grip.dblclick();
  await expect(dock).toHaveAttribute("data-dock-width", "288");

  // A drag cut off by the window losing focus gives the selection back too.
  const b2 = (await grip.boundingBox())!;
  await page.mouse.move(b2.x + 4, y);
  await page.mouse.down();
  await page.mouse.move(b2.x - 60, y, { steps: 3 });
  assert.equal(await selection(), "none");
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  assert.equal(await selection(), "");
  await page.mouse.up();
});

test("the connect ribbon stays dismissed until a reload", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  const ribbon = page.locator("[data-ribbon=connect]");
  await expect(ribbon).toContainText("You are viewing generated sample data.");
  await expect(ribbon).toContainText("Connect IB Gateway or Databento, or import a CSV, to chart your market.");
  await ribbon.getByRole("button", { name: "Dismiss" }).click();
  await expect(ribbon).toHaveCount(0);
  await page.setViewportSize({ width: 1300, height: 800 });
  await expect(ribbon).toHaveCount(0);
  await page.reload();
  await page.locator(".vm-header").first().waitFor();
  await expect(page.locator("[data-ribbon=connect]")).toBeVisible();
});

test("the tour walks by keyboard, highlights its anchors, and ends for good", async ({ h, context }) => {
  await untoured(context);
  const page = await openChart(h);
  await page.setViewportSize({ width: 1600, height: 900 });
  const card = page.locator(".vm-tour-card");
  await expect(card).toContainText("Welcome to Vellamont");
  await expect(page.locator(".vm-tour-ring")).toHaveCount(0);
  await h.shot(page, "chart-tour-welcome-1600x900");
  const seen: string[] = [];
  for (let i = 0; i < 7; i++) {
    seen.push((await card.locator(".vm-tour-title").textContent()) ?? "");
    if (i === 3) {
      // The insights step rings the Zare'v Udiv button and sits below it.
      await expect(page.locator(".vm-tour-ring")).toHaveCount(1);
      const ring = (await page.locator(".vm-tour-ring").boundingBox())!;
      const c = (await card.boundingBox())!;
      assert.ok(c.y >= ring.y + ring.height, "the card sits below the ring");
      await h.shot(page, "chart-tour-insights-1600x900");
    }
    if (i === 4) {
      await expect(card).toContainText("It runs on the sample day right now.");
      // The chart has a debrief to start: the step offers it.
      await expect(card.getByRole("button", { name: "Try a debrief" })).toHaveCount(1);
    }
    await expect(card.getByRole("button", { name: i === 6 ? "Got it" : "Next" })).toBeFocused();
    await page.keyboard.press("Enter");
  }
  assert.deepEqual(seen, [
    "Welcome to Vellamont",
    "Controls, grouped",
    "Draw on the chart",
    "The Zare’v Udiv reads the day",
    "Debrief a session",
    "Connect your data",
    "Move fast",
  ]);
  await expect(page.locator(".vm-tour")).toHaveCount(0);
  assert.equal(await page.evaluate(() => localStorage.getItem("tp:toured")), "1");
  await page.reload();
  await page.locator(".vm-header").first().waitFor();
  await expect(page.locator(".vm-tour")).toHaveCount(0);
});

test("a window without a ticker shows the empty state, and its sample button loads a session", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h, "chart-2");
  await page.setViewportSize({ width: 1280, height: 800 });
  const empty = page.locator("[data-empty-chart]");
  await expect(empty).toContainText("Type a ticker to start");
  await expect(empty).toContainText("Use the symbol button at the top.");
  await expect(page.getByRole("button", { name: "Pick a ticker" })).toBeVisible();
  await expect(page.locator("[data-ribbon=connect]")).toHaveCount(0);
  await expect(page.locator("[data-header-stats]")).toHaveCount(0);
  await h.shot(page, "chart-empty-1280x800");
  await empty.getByRole("button", { name: "Load sample session" }).click();
  await expect(empty).toHaveCount(0);
  await expect(page.getByRole("button", { name: "ES (sample)" })).toBeVisible();
  await expect(page.locator("[data-header-stats]").first()).toBeVisible();
});

test("screenshots: 1600x900, 1280x800 and the light shell mode", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.locator("[data-header-stats]").first().waitFor();
  await h.shot(page, "chart-frame-1600x900");
  await page.setViewportSize({ width: 1280, height: 800 });
  await h.shot(page, "chart-frame-1280x800");
  await page.evaluate(() => {
    const key = "tp:prefs";
    const rec = JSON.parse(localStorage.getItem(key)!);
    rec.data.shellMode = "light";
    rec.data.watchboardOn = true;
    localStorage.setItem(key, JSON.stringify(rec));
  });
  await page.reload();
  await page.locator("[data-header-stats]").first().waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.shellMode)).toBe("light");
  await expect(page.locator(".vm-logo img")).toHaveAttribute("src", "/vm-logo-mark-black.png");
  await h.shot(page, "chart-frame-light-1280x800");
});

test.describe("colour picker", () => {
  const picks = (page: Page) => page.evaluate(() => (window as unknown as { __picks?: string[] }).__picks ?? []);
  const recents = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("tp:recent-colors") ?? "[]"));

  test("codes, swatches, recents, placement and Escape", async ({ h }) => {
    const page = await h.open("/__fixtures/?case=color-picker");
    await page.setViewportSize({ width: 1024, height: 768 });
    const box = page.getByRole("button", { name: "Choose line colour" });
    await expect(box).toHaveAttribute("aria-haspopup", "dialog");
    await box.click();
    const panel = page.getByRole("dialog", { name: "Colors" });
    await expect(panel).toBeVisible();
    await expect(box).toHaveAttribute("aria-expanded", "true");
    await h.shot(page, "color-picker-open");
    const code = panel.getByRole("textbox", { name: "Color code" });

    // The sixth digit picks at once.
    await code.fill("");
    await code.pressSequentially("#12345");
    assert.deepEqual(await picks(page), []);
    await code.press("6");
    assert.deepEqual(await picks(page), ["#123456"]);

    // Three digits pick on Enter, doubled.
    await code.fill("");
    await code.pressSequentially("f03");
    assert.deepEqual(await picks(page), ["#123456"]);
    await code.press("Enter");
    assert.deepEqual(await picks(page), ["#123456", "#ff0033"]);
    await expect(code).toHaveValue("#ff0033");

    // Five digits and Enter: the count is named; a "g" and leaving the field: the digits are.
    await code.fill("ff003");
    await code.press("Enter");
    await expect(panel.getByRole("alert")).toHaveText(
      "A color code has 6 digits after the #, for example #FF0035. This one has 5.",
    );
    await code.fill("ff00g3");
    await panel.getByText("Basics").click();
    await expect(panel.getByRole("alert")).toHaveText("A color code uses only 0-9 and A-F, for example #FF0035.");

    // Five swatches in one opening add only the last one to the recents.
    for (const c of ["#ffffff", "#c0c0c0", "#808080", "#000000", "#ff0000"])
      await panel.getByRole("button", { name: c, exact: true }).first().click();
    await expect(panel.getByRole("button", { name: "#ff0000" }).first()).toHaveAttribute("aria-pressed", "true");
    await page.keyboard.press("Escape");
    await expect(panel).toHaveCount(0);
    await expect(box).toBeFocused();
    assert.deepEqual(await recents(page), ["#ff0000"]);
    await expect(page.locator("[data-value='Line colour']")).toHaveText("#ff0000");

    // Reopened: the recent row; closing on the colour it opened with adds nothing.
    await box.click();
    await expect(panel.getByText("Recent")).toBeVisible();
    await panel.getByRole("button", { name: "#2f6fdf" }).click();
    await panel.getByRole("button", { name: "#ff0000" }).first().click();
    await page.mouse.click(900, 400);
    await expect(panel).toHaveCount(0);
    assert.deepEqual(await recents(page), ["#ff0000"]);

    // Near the bottom the panel opens above its box.
    const fill = page.getByRole("button", { name: "Choose fill" });
    await fill.click();
    const fb = (await fill.boundingBox())!;
    const pb = (await panel.boundingBox())!;
    assert.ok(pb.y + pb.height <= fb.y, `panel ${pb.y}+${pb.height} above box ${fb.y}`);
    await h.shot(page, "color-picker-above");
    await page.keyboard.press("Escape");
    await expect(fill).toBeFocused();
  });
});
