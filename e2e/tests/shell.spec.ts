// The tabs shell in the program's own page: tab strip, restore, menu items, windows.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import type { FakeCoreConfig } from "../../frontend/core/testing/fakeCore";
import { straightToCharts } from "../support/profiles";

async function openShell(h: Helpers, path = "/", fake: FakeCoreConfig | false = { label: "main" }) {
  const page = await h.open(path, { fake });
  await page.locator(".vm-tabs-shell").waitFor();
  return page;
}

const menu = (page: Page, id: string) => page.evaluate((i) => window.__vmFake.emit("vm-menu", i), id);
const tabNames = (page: Page) =>
  page.getByRole("tab").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
const stored = (page: Page, key: string) =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null")?.data ?? null, key);

test.beforeEach(async ({ context }) => straightToCharts(context));

test("the tab strip: add, select, rename with Enter, Escape and blur, close", async ({ h }) => {
  const page = await openShell(h);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  assert.equal(await page.getByRole("tablist").count(), 0); // one tab: no strip
  await menu(page, "new-grid-tab");
  const strip = page.getByRole("tablist", { name: "Chart tabs" });
  await strip.waitFor();
  // The main chart's tab is titled with the ticker it reads; the chart tabs added
  // below start without one.
  assert.deepEqual(await tabNames(page), ["ES", "Grid 2"]);
  await expect(page.getByRole("tab", { name: "Grid 2" })).toHaveAttribute("aria-selected", "true");

  // "+" on a grid tab opens a chart tab at once; on a chart tab the chart starts its own flow.
  await page.getByRole("button", { name: "Add a chart tab" }).click();
  await expect(page.getByRole("tab")).toHaveCount(3);
  await page.getByRole("button", { name: "Add a chart tab" }).click();
  await expect(page.getByRole("tab")).toHaveCount(4);

  const first = page.getByRole("tab").first();
  await first.dblclick();
  const field = page.getByRole("textbox", { name: "Rename tab" });
  await expect(field).toBeFocused();
  await field.fill("Morning ES");
  await field.press("Enter");
  await expect(first).toHaveAttribute("aria-label", "Morning ES");
  await first.dblclick();
  await field.fill("not this");
  await field.press("Escape");
  await expect(first).toHaveAttribute("aria-label", "Morning ES");
  await first.dblclick();
  await field.fill("Open drive");
  await page.getByRole("tab", { name: "Grid 2" }).click({ position: { x: 30, y: 14 } }); // blur commits
  await expect(first).toHaveAttribute("aria-label", "Open drive");
  await h.shot(page, "tab-strip");

  await page.getByRole("tab", { name: "Grid 2" }).click();
  await page.getByRole("button", { name: "Close Grid 2" }).click();
  await expect(page.getByRole("tab")).toHaveCount(3);
  await expect(first).toHaveAttribute("aria-selected", "true"); // the tab to its left
  const record = await stored(page, "tp:tabs");
  assert.deepEqual(
    record.tabs.map((t: { id: string; label: string }) => [t.id, t.label]),
    [
      ["main", "Open drive"],
      ["tab-3", "Chart"],
      ["tab-4", "Chart"],
    ],
  );
  assert.equal(record.next, 5);
});

test("a reload restores the main window's tabs and the active one", async ({ h }) => {
  const page = await openShell(h);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  await menu(page, "new-grid-tab");
  await menu(page, "new-grid-tab");
  await page.getByRole("tab", { name: "Grid 2" }).click();
  await page.reload();
  await page.getByRole("tablist").waitFor();
  assert.deepEqual(await tabNames(page), ["ES", "Grid 2", "Grid 3"]);
  await expect(page.getByRole("tab", { name: "Grid 2" })).toHaveAttribute("aria-selected", "true");
  await menu(page, "new-grid-tab");
  await expect(page.getByRole("tab").last()).toHaveAttribute("aria-label", "Grid 4");
});

test("menu items: chart items go to the active chart, grid items to the shell", async ({ h }) => {
  const page = await openShell(h);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  await menu(page, "new-chart-tab"); // the chart answers it
  await expect(page.getByRole("tab")).toHaveCount(2);
  await menu(page, "new-grid-window");
  await menu(page, "new-grid-tab");
  await menu(page, "new-chart-window"); // answered by the shell now that a grid tab is active
  await menu(page, "about"); // nobody's: ignored
  await expect(page.getByRole("tab")).toHaveCount(3);
  const created = await page.evaluate(() =>
    window.__vmFake
      .callsOf("plugin:webview|create_webview_window")
      .map((c: { args: { options: unknown } }) => c.args.options),
  );
  assert.deepEqual(
    created.map((o: { label: string; url: string }) => [o.label, o.url]),
    [
      ["chart-2", "index.html?view=grid"],
      ["chart-3", "index.html"],
    ],
  );
});

test("tabs of the main window and of chart-2 keep separate keys", async ({ h }) => {
  const main = await openShell(h, "/", { label: "main" });
  const extra = await openShell(h, "/", { label: "chart-2" });
  for (const page of [main, extra]) {
    await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
    await menu(page, "new-chart-tab");
    await expect(page.getByRole("tab")).toHaveCount(2);
  }
  const keysOf = (page: Page) =>
    page
      .locator("[data-prefs-key]")
      .evaluateAll((els) => els.map((e) => [e.getAttribute("data-prefs-key"), e.getAttribute("data-owner")]));
  assert.deepEqual(await keysOf(main), [
    ["tp:prefs", "main/main"],
    ["tp:prefs:tab-2", "main/tab-2"],
  ]);
  assert.deepEqual(await keysOf(extra), [
    ["tp:prefs:chart-2", "chart-2/chart-2"],
    ["tp:prefs:chart-2:tab-2", "chart-2/chart-2:tab-2"],
  ]);
  // Closing chart-2's tab removes its own prefs only.
  await main.evaluate(() => {
    localStorage.setItem("tp:prefs:tab-2", '{"v":1,"data":{}}');
    localStorage.setItem("tp:prefs:chart-2:tab-2", '{"v":1,"data":{}}');
  });
  await extra.getByRole("button", { name: "Close Chart" }).last().click();
  await expect(extra.getByRole("tab")).toHaveCount(0);
  const left = await main.evaluate(() => [
    localStorage.getItem("tp:prefs:tab-2"),
    localStorage.getItem("tp:prefs:chart-2:tab-2"),
  ]);
  assert.deepEqual(left, ['{"v":1,"data":{}}', null]);
  // Only the main window keeps its tab list.
  const tabs = await stored(main, "tp:tabs");
  assert.deepEqual(
    tabs.tabs.map((t: { id: string }) => t.id),
    ["main", "tab-2"],
  );
});

test("an extra window opened with view=grid starts as Grid 1", async ({ h }) => {
  const page = await openShell(h, "/?view=grid", { label: "chart-3" });
  const grid = page.getByRole("region", { name: "Grid of time charts" });
  await grid.waitFor();
  assert.equal(await page.getByRole("tabpanel").getAttribute("aria-label"), "Grid 1");
  assert.equal(await grid.getAttribute("data-state-key"), "tp:grid:chart-3");
  assert.equal(await grid.getAttribute("data-feed-key"), "tp:grid-feed:chart-3");
  await h.shot(page, "grid-window");
});

test("Ctrl+A selects a field's text but never the page", async ({ h }) => {
  const page = await openShell(h);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  await menu(page, "new-grid-tab");
  const selected = () => page.evaluate(() => window.getSelection()?.toString() ?? "");
  await page.getByRole("button", { name: "Add a chart tab" }).focus();
  await page.keyboard.press("Control+a");
  assert.equal(await selected(), "");
  await page.getByRole("tab").first().dblclick();
  const field = page.getByRole("textbox", { name: "Rename tab" });
  await field.press("End");
  await field.press("Control+a");
  const range = await field.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd, el.value.length]);
  assert.deepEqual(range, [0, "ES".length, "ES".length]);
});
