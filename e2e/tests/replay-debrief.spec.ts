// Replay, debrief and the chart's reads in the program's own page: the Replay
// section starts a replay that the transport's buttons and slider drive; the
// tour's "Try a debrief" opens the quiz card, which holds the transport; a
// right-click adds a line; of two dropped CSV files the first imports; the dock's
// tabs with the reads filled in; a note with a snapshot and its PDF; the Morning
// Brief's Arm opening the plan editor prefilled.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { pdfText } from "../support/pdf";
import { straightToCharts } from "../support/profiles";

test.use({ viewport: { width: 1600, height: 900 } });

async function openChart(h: Helpers): Promise<Page> {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.locator(".vm-header").first().waitFor();
  await page.locator("[data-header-stats]").first().waitFor();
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

const rail = (page: Page) => page.getByRole("complementary", { name: "Chart controls" });
const transport = (page: Page) => page.getByRole("toolbar", { name: "Replay transport" });
const cursor = async (page: Page) => Number(await transport(page).getAttribute("data-cursor"));
const bars = async (page: Page) => Number(await transport(page).getAttribute("data-bars"));
const canvas = (page: Page) => page.locator("[data-chart-area] canvas").first();

async function unfold(page: Page, title: string) {
  const b = rail(page).getByRole("button", { name: title, exact: true });
  if ((await b.getAttribute("aria-expanded")) !== "true") await b.click();
}

test("the Replay section starts a replay that the transport's buttons and slider drive", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await unfold(page, "Replay");
  await rail(page).getByRole("button", { name: "Start replay" }).click();
  await expect(transport(page)).toBeVisible();
  await expect(rail(page).getByRole("button", { name: "Stop replay" })).toBeVisible();

  // Started at 09:30: the open's bars are shown, the rest hidden.
  const n = await bars(page);
  assert.ok(n > 100, `a whole session's bars: ${n}`);
  const atOpen = await cursor(page);
  assert.ok(atOpen >= 1 && atOpen < n, `at the open: ${atOpen} of ${n}`);
  await expect(transport(page).locator(".vm-transport-clock")).toHaveText(/^[A-Za-z] \d{1,2}:\d{2}$/);

  await transport(page).getByRole("button", { name: "Step forward a period" }).click();
  await expect.poll(() => cursor(page)).toBeGreaterThan(atOpen);
  const stepped = await cursor(page);
  await transport(page).getByRole("button", { name: "Step back a period" }).click();
  await expect.poll(() => cursor(page)).toBeLessThan(stepped);

  // The slider's arrows are the period steps; with Shift, one minute.
  const slider = transport(page).getByRole("slider", { name: "Replay position" });
  await slider.focus();
  const before = await cursor(page);
  await page.keyboard.press("Shift+ArrowRight");
  await expect.poll(() => cursor(page)).toBe(before + 1);
  await page.keyboard.press("ArrowRight");
  await expect.poll(() => cursor(page)).toBeGreaterThan(before + 1);
  await slider.fill(String(Math.floor(n / 2)));
  await expect.poll(() => cursor(page)).toBe(Math.floor(n / 2));
  await h.shot(page, "replay-mid-session-1600x900");

  // Play runs and pauses; "To end" shows the whole session, "Reset to open" the open again.
  await transport(page).getByRole("button", { name: "Play" }).click();
  await expect(transport(page)).toHaveAttribute("data-playing", "true");
  await transport(page).getByRole("button", { name: "Pause" }).click();
  await expect(transport(page)).toHaveAttribute("data-playing", "false");
  await transport(page).getByRole("button", { name: "To end" }).click();
  await expect.poll(() => cursor(page)).toBe(n);
  await transport(page).getByRole("button", { name: "Reset to open" }).click();
  await expect.poll(() => cursor(page)).toBe(atOpen);

  await rail(page).getByRole("button", { name: "Stop replay" }).click();
  await expect(transport(page)).toHaveCount(0);
});

test("the replay keys: R starts and stops, the arrows step a period, with Shift a minute, P plays and pauses", async ({
  h,
  context,
}) => {
  await straightToCharts(context);
  const page = await openChart(h);
  // The chart's keys, not a focused control's: nothing holds the focus.
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  await expect(transport(page)).toHaveCount(0);
  await page.keyboard.press("r");
  await expect(transport(page)).toBeVisible();
  const n = await bars(page);
  await expect.poll(() => cursor(page)).toBeGreaterThanOrEqual(1);
  const atOpen = await cursor(page);
  assert.ok(atOpen < n, `at the open: ${atOpen} of ${n}`);
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);

  await page.keyboard.press("ArrowRight");
  await expect.poll(() => cursor(page)).toBeGreaterThan(atOpen + 1);
  const stepped = await cursor(page);
  await page.keyboard.press("ArrowLeft");
  await expect.poll(() => cursor(page)).toBeLessThan(stepped - 1);
  const back = await cursor(page);
  await page.keyboard.press("Shift+ArrowRight");
  await expect.poll(() => cursor(page)).toBe(back + 1);
  await page.keyboard.press("Shift+ArrowRight");
  await expect.poll(() => cursor(page)).toBe(back + 2);
  await page.keyboard.press("Shift+ArrowLeft");
  await expect.poll(() => cursor(page)).toBe(back + 1);

  await expect(transport(page)).toHaveAttribute("data-playing", "false");
  await page.keyboard.press("p");
  await expect(transport(page)).toHaveAttribute("data-playing", "true");
  await page.keyboard.press("p");
  await expect(transport(page)).toHaveAttribute("data-playing", "false");

  await page.keyboard.press("r");
  await expect(transport(page)).toHaveCount(0);
});

test("the tour's Try a debrief opens the quiz card, which holds the transport", async ({ h, context }) => {
  await untoured(context);
  const page = await openChart(h);
  const card = page.locator(".vm-tour-card");
  for (let i = 0; i < 4; i++) await card.getByRole("button", { name: "Next" }).click();
  await expect(card).toContainText("Debrief a session");
  await card.getByRole("button", { name: "Try a debrief" }).click();
  await expect(page.locator(".vm-tour")).toHaveCount(0);
  assert.equal(await page.evaluate(() => localStorage.getItem("tp:toured")), "1");

  const quiz = page.getByRole("dialog", { name: "Debrief" });
  await expect(quiz).toBeVisible();
  // While the card waits for a read, the transport is faded and takes no pointer.
  await expect(transport(page)).toHaveClass(/vm-transport-locked/);
  await expect(transport(page)).toHaveAttribute("title", "The transport unlocks after your read");
  await h.shot(page, "debrief-quiz-1600x900");
  await quiz.getByRole("button", { name: "Close debrief" }).click();
  await expect(quiz).toHaveCount(0);
  await expect(transport(page)).toHaveCount(0);
});

test("a right-click over a price adds a line there", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  const box = (await canvas(page).boundingBox())!;
  await page.mouse.click(box.x + box.width * 0.6, box.y + box.height * 0.5, { button: "right" });
  const menu = page.getByRole("menu", { name: "Chart" });
  await expect(menu).toBeVisible();
  const add = menu.getByRole("menuitem", { name: /^Add line at \d+\.\d{2}$/ });
  const price = (await add.textContent())!.replace("Add line at ", "");
  await expect(menu.getByRole("menuitem", { name: `Add alert at ${price}` })).toBeVisible();
  await add.click();
  await expect(menu).toHaveCount(0);
  await expect(page.getByText(`Line added at ${price}`)).toBeVisible();
  const stored = await page.evaluate(() => {
    const key = Object.keys(localStorage).find((k) => k.startsWith("refs:"));
    return key ? localStorage.getItem(key) : null;
  });
  assert.ok(stored !== null && stored.includes(price), `the line is kept: ${stored}`);
});

/** One weekday of minute bars of the regular session, in the browser's zone. */
function minuteCsv(base: number): string {
  const lines = ["Date,Time,Open,High,Low,Close,Volume"];
  let price = base;
  for (let m = 0; m < 390; m++) {
    const hh = String(9 + Math.floor((30 + m) / 60)).padStart(2, "0");
    const mm = String((30 + m) % 60).padStart(2, "0");
    const open = price;
    price = Math.round((price + (((m * 7919) % 17) - 8) * 0.25) * 4) / 4;
    lines.push(
      `20260616,${hh}:${mm}:00,${open},${Math.max(open, price) + 1},${Math.min(open, price) - 1},${price},100`,
    );
  }
  return lines.join("\n");
}

test("of two CSV files dropped on the chart, the first becomes the chart", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  const texts = [minuteCsv(21000), minuteCsv(4000)];
  await page.evaluate((files) => {
    const area = document.querySelector(".vm-area")!;
    const dt = new DataTransfer();
    dt.items.add(new File([files[0]], "first.csv", { type: "text/csv" }));
    dt.items.add(new File([files[1]], "second.csv", { type: "text/csv" }));
    for (const type of ["dragenter", "dragover", "drop"])
      area.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, texts);
  await expect(page.getByRole("button", { name: "first.csv" })).toBeVisible();
  await expect(page.getByRole("button", { name: "second.csv" })).toHaveCount(0);
});

test("the dock shows the panel's tabs with the chart's reads", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  const tabs = page.getByRole("tablist", { name: "Zare’v Udiv" });
  await expect(tabs).toBeVisible();
  await expect(tabs.getByRole("tab")).toHaveText(["Read", "Stats", "Levels", "Plan", "Notes", "Learn"]);
  const body = page.locator(".nest-body");
  await expect(body).toHaveAttribute("data-tab", "read");
  await h.shot(page, "dock-read-1600x900");
  for (const [name, id] of [
    ["Stats", "stats"],
    ["Levels", "levels"],
    ["Plan", "plan"],
    ["Notes", "journal"],
    ["Learn", "learn"],
  ] as const) {
    await tabs.getByRole("tab", { name }).click();
    await expect(body).toHaveAttribute("data-tab", id);
  }
  await tabs.getByRole("tab", { name: "Stats" }).click();
  await h.shot(page, "dock-stats-1600x900");
  await tabs.getByRole("tab", { name: "Levels" }).click();
  await h.shot(page, "dock-levels-1600x900");
});

test("a note with a snapshot, and the notes' PDF", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.getByRole("tablist", { name: "Zare’v Udiv" }).getByRole("tab", { name: "Notes" }).click();
  await page.getByRole("heading", { name: /^Notes · / }).waitFor();
  await page.getByLabel("Snapshot chart").check();
  await page.getByPlaceholder("What did you see?").fill("Held the VAH into the close");
  await page.locator(".nest-body").getByRole("button", { name: "Add" }).click();
  const entry = page.locator(".journal-entry").first();
  await expect(entry).toContainText("Held the VAH into the close");
  await expect(entry.getByTitle("A chart snapshot is saved with this note")).toBeVisible();
  await h.shot(page, "dock-notes-1600x900");

  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Download PDF" }).click();
  const file = await download;
  assert.match(file.suggestedFilename(), /^Notes .+\.pdf$/);
  const text = pdfText(await file.path());
  assert.match(text, /Held the VAH into the close/);
  assert.ok(!/snapshot not available/.test(text), "the note's picture is in the PDF");
});

test("the Morning Brief's Arm opens the plan editor with the row's fields", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await page.getByRole("button", { name: "Morning Brief" }).click();
  const dialog = page.getByRole("dialog", { name: "Morning Brief" });
  await expect(dialog).toBeVisible();
  await dialog.getByRole("button", { name: "Arm" }).first().click();
  await expect(dialog).toBeHidden();
  const editor = page.getByRole("form", { name: "Scenario editor" });
  await expect(editor).toBeVisible();
  await expect(page.locator(".nest-body")).toHaveAttribute("data-tab", "plan");
  // The row's level waits in the draft's trigger.
  await expect(editor.getByRole("spinbutton", { name: "Price" }).first()).not.toHaveValue("");
  await h.shot(page, "dock-plan-from-brief-1600x900");
});

const storedPrefs = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("tp:prefs") ?? "null")?.data as Record<string, unknown>);
const storedList = (page: Page, key: string) =>
  page.evaluate((k) => {
    const v = JSON.parse(localStorage.getItem(k) ?? "[]");
    return Array.isArray(v) ? v : (v?.data ?? []);
  }, key) as Promise<{ tool: string; hidden?: boolean; points: { price: number }[] }[]>;

test("the Tools tab edits drawings, alerts, IB zones, VWAP, CVD and the balance map", async ({ h, context }) => {
  await straightToCharts(context);
  const page = await openChart(h);
  await rail(page).getByRole("button", { name: "Tools", exact: true }).click();
  await expect.poll(async () => (await storedPrefs(page)).railGroup).toBe("levels");

  // A level line drawn on the chart is a row: hidden from its switch, removed by its ×.
  await unfold(page, "Drawings");
  await expect(rail(page).getByText(/^Pick a tool from the chart toolbar/)).toBeVisible();
  const box = (await canvas(page).boundingBox())!;
  await page.getByRole("toolbar", { name: "Drawing tools" }).getByRole("button", { name: "Lines" }).click();
  await page.getByRole("menuitem", { name: "Horizontal line", exact: true }).click();
  await page.mouse.click(box.x + box.width * 0.5, box.y + box.height * 0.5);
  const row = rail(page).locator("[data-drawing-row]");
  await expect(row).toHaveCount(1);
  await expect(row).toContainText(/^Horizontal line \d+\.\d{2}/);
  await expect(rail(page).getByRole("button", { name: "Clear all drawings" })).toHaveCount(0);
  await row.getByRole("switch", { name: "Show or hide drawing" }).click();
  await expect.poll(async () => (await storedList(page, "draw:@ES#"))[0]?.hidden).toBe(true);
  await row.getByRole("button", { name: "Remove" }).click();
  await expect.poll(async () => (await storedList(page, "draw:@ES#")).length).toBe(0);

  // A price alert from the field, and the reference events' switch written into the chart's record.
  await unfold(page, "Alerts");
  await rail(page).getByRole("textbox", { name: "Alert price" }).fill("5250");
  await rail(page).getByRole("textbox", { name: "Alert price" }).press("Enter");
  await expect(rail(page).getByRole("switch", { name: "Alert at 5250.00" })).toBeVisible();
  await expect(rail(page).getByText("armed", { exact: true })).toBeVisible();
  await rail(page).getByRole("switch", { name: "Reference events" }).click();
  await expect
    .poll(async () => ((await storedPrefs(page)).refAlerts as { enabled?: boolean } | undefined)?.enabled)
    .toBe(true);
  await expect(rail(page).getByRole("switch", { name: "Naked VPOCs events" })).toBeVisible();
  await h.shot(page, "rail-tools-tab-1600x900");

  // IB zones read their statistics from the loaded history.
  await unfold(page, "IB extension zones");
  const zones = rail(page).getByRole("switch", { name: "Show zones" });
  if ((await zones.getAttribute("aria-checked")) !== "true") await zones.click();
  await expect.poll(async () => (await storedPrefs(page)).ibConeOn).toBe(true);
  await expect(rail(page).getByRole("checkbox", { name: "Theme" }).first()).toBeChecked();
  await expect(
    rail(page).getByText(/^Median \(solid\) and 80th percentile \(dashed\) of \d+ loaded days/),
  ).toBeVisible();
  await rail(page).getByRole("button", { name: "Program" }).click();
  const days = rail(page).getByRole("spinbutton", { name: "IB extension days" });
  await days.fill("3");
  await days.press("Enter");
  await expect.poll(async () => (await storedPrefs(page)).ibConeDays).toBe(8);
  await h.shot(page, "rail-tools-ib-zones-1600x900");

  // VWAP: unchecking one set from "every set" keeps the others.
  await unfold(page, "VWAP");
  const showVwap = rail(page).getByRole("switch", { name: "Show VWAP" });
  if ((await showVwap.getAttribute("aria-checked")) !== "true") await showVwap.click();
  const vwap = rail(page)
    .locator("section")
    .filter({ has: page.getByRole("button", { name: "VWAP", exact: true }) });
  const boxes = vwap.getByRole("checkbox");
  const n = await boxes.count();
  assert.ok(n >= 2, `one box per profile set: ${n}`);
  await boxes.first().uncheck();
  await expect.poll(async () => ((await storedPrefs(page)).vwapSets as string[]).length).toBe(n - 1);

  // The sample carries no aggressor sides: no CVD switch.
  await unfold(page, "CVD");
  await expect(rail(page).getByText(/^Tick data required/)).toBeVisible();
  await expect(rail(page).getByRole("switch", { name: "Show CVD strip" })).toHaveCount(0);

  // The balance map's look goes back to its defaults; its switches stay.
  await unfold(page, "Balance map");
  const brackets = rail(page).getByRole("switch", { name: "Show brackets on the chart" });
  if ((await brackets.getAttribute("aria-checked")) !== "true") await brackets.click();
  await rail(page).getByRole("combobox", { name: "Balance areas to show" }).selectOption({ label: "Current only" });
  await expect.poll(async () => (await storedPrefs(page)).bmShow).toBe("current");
  await rail(page).getByRole("button", { name: "Return to default" }).click();
  await expect.poll(async () => (await storedPrefs(page)).bmShow).toBe("all");
  const strip = rail(page).getByRole("switch", { name: "Show the balance strip" });
  if ((await strip.getAttribute("aria-checked")) !== "true") await strip.click();
  await expect(page.locator("[data-strip=balance]")).toContainText("Balance map");
  assert.equal((await storedPrefs(page)).balanceOverlayOn, true, "Return to default leaves the brackets on");
  await h.shot(page, "rail-tools-balance-map-1600x900");
});
