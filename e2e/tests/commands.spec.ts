// The chart window's commands on the program's own page: the native menu's items
// acting on the front tab, the View menu's marks following it, the keys, the
// command palette, the header's settings and feedback buttons and the settings
// dialog's file of every setting.
import assert from "node:assert/strict";
import type { Browser, BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

test.use({ viewport: { width: 1280, height: 800 } });

async function openChart(h: Helpers, label = "main"): Promise<Page> {
  const page = await h.open("/", { fake: { label } });
  await page.getByRole("region", { name: "TPO chart" }).first().waitFor();
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  return page;
}

const menu = (page: Page, id: string) => page.evaluate((i) => window.__vmFake.emit("vm-menu", i), id);
const syncs = (page: Page) =>
  page.evaluate(() => window.__vmFake.callsOf("sync_view_menu").map((c: { args: Record<string, unknown> }) => c.args));
const chartOf = (page: Page, label: string) => page.locator(`[aria-label="TPO chart"][data-chart-label="${label}"]`);
/** The chart of the visible tab. */
const front = (page: Page) => page.locator('[role=tabpanel]:not([hidden]) [aria-label="TPO chart"]');

test.beforeEach(async ({ context }) => straightToCharts(context));

test("menu items act on the front tab only, and a tab switch syncs the View menu's marks", async ({ h }) => {
  const page = await openChart(h);
  await expect.poll(() => syncs(page)).toEqual([{ view: "multi", railShown: true, insightsOpen: true }]);

  await menu(page, "new-chart-tab");
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab")).toHaveCount(2);
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab").last()).toHaveAttribute(
    "aria-selected",
    "true",
  );
  await menu(page, "view-composite");
  await menu(page, "toggle-rail");
  await expect(front(page)).toHaveAttribute("data-view", "composite");
  await expect(chartOf(page, "main")).toHaveAttribute("data-view", "multi");
  // One sync per change of a mark: the new tab's start, the view, the rail.
  await expect
    .poll(() => syncs(page))
    .toEqual([
      { view: "multi", railShown: true, insightsOpen: true },
      { view: "multi", railShown: true, insightsOpen: true },
      { view: "composite", railShown: true, insightsOpen: true },
      { view: "composite", railShown: false, insightsOpen: true },
    ]);

  // Back to the first tab: its own marks, once.
  await page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab").first().click();
  await expect.poll(async () => (await syncs(page)).length).toBe(5);
  assert.deepEqual((await syncs(page)).at(-1), { view: "multi", railShown: true, insightsOpen: true });
  await menu(page, "toggle-insights");
  await expect
    .poll(async () => (await syncs(page)).at(-1))
    .toEqual({
      view: "multi",
      railShown: true,
      insightsOpen: false,
    });
  // The tab behind kept what its menu items did.
  await expect(chartOf(page, "tab-2")).toHaveAttribute("data-view", "composite");
  await h.shot(page, "commands-menu-front-tab");
  // Mouse moves and repaints send nothing more.
  await page.mouse.move(600, 400);
  await page.mouse.move(700, 420);
  assert.equal((await syncs(page)).length, 6);
});

test("menu items open the settings, the terms and the maker's pages", async ({ h }) => {
  const page = await openChart(h);
  await menu(page, "settings");
  await expect(page.getByRole("dialog", { name: "Settings" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "Settings" })).toHaveCount(0);
  await menu(page, "terms");
  await expect(page.getByRole("dialog", { name: "End User License Agreement" })).toBeVisible();
  await page.keyboard.press("Escape");
  await menu(page, "help-support");
  await menu(page, "help-website");
  await expect
    .poll(() =>
      page.evaluate(() => window.__vmFake.callsOf("open_link").map((c: { args: { target: string } }) => c.args.target)),
    )
    .toEqual(["support", "website"]);

  // "Export PNG" saves the chart's image; "Import CSV..." opens the chart's CSV chooser.
  const download = page.waitForEvent("download");
  await menu(page, "export-png");
  assert.equal((await download).suggestedFilename(), "vellamont-ES-sample-multi.png");
  const chooser = page.waitForEvent("filechooser");
  await menu(page, "import-csv");
  assert.equal(await (await chooser).element().getAttribute("accept"), ".csv,text/csv");
});

test("an m typed in a field stays text, while Ctrl+K there opens and closes the palette", async ({ h }) => {
  const page = await openChart(h);
  await expect(front(page)).toHaveAttribute("data-view", "multi");
  await page.keyboard.press("Control+k");
  const palette = page.getByRole("dialog", { name: "Command palette" });
  const field = page.getByRole("combobox", { name: "Search commands" });
  await expect(field).toBeFocused();
  await page.keyboard.type("m");
  await expect(field).toHaveValue("m");
  await expect(front(page)).toHaveAttribute("data-view", "multi");
  await page.keyboard.press("Control+k");
  await expect(palette).toHaveCount(0);

  // Outside a field the same key switches the view; "[" folds the rail.
  await page.keyboard.press("m");
  await expect(front(page)).toHaveAttribute("data-view", "composite");
  await expect(page.locator(".vm-rail")).toHaveCount(1);
  await page.keyboard.press("[");
  await expect(page.locator(".vm-rail")).toHaveCount(0);
  await page.keyboard.press("[");
  await expect(page.locator(".vm-rail")).toHaveCount(1);
  // "?" opens the shortcuts sheet.
  await page.keyboard.press("?");
  await expect(page.getByRole("dialog", { name: "Keyboard shortcuts" })).toBeVisible();
});

test("the palette finds, moves and runs its entries", async ({ h }) => {
  const page = await openChart(h);
  await page.keyboard.press("Control+k");
  const field = page.getByRole("combobox", { name: "Search commands" });
  await expect(field).toBeFocused();
  const palette = page.getByRole("dialog", { name: "Command palette" });
  const rows = palette.getByRole("option");
  const activeRow = palette.locator('[role=option][aria-selected="true"]');
  await expect(activeRow).toHaveAttribute("data-command", "view-multi");
  await page.keyboard.press("ArrowUp");
  await expect(activeRow).toHaveAttribute("data-command", "view-multi");
  await h.shot(page, "commands-palette");

  await field.fill("ib conn");
  // Both words are in the IB entry's label, and in the Connections entry's keywords.
  await expect(rows).toHaveText([/^Connections\.\.\./, /^Connect IB feed/]);
  await field.fill("feeds");
  await expect(rows.first()).toContainText("Connections...");
  await field.fill("nothing at all here");
  await expect(page.getByText("No matching commands")).toBeVisible();
  await page.keyboard.press("Enter");
  await expect(field).toBeVisible();

  await field.fill("theme");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await expect(activeRow).toHaveAttribute("data-command", "theme-cb");
  await page.keyboard.press("Enter");
  await expect(palette).toHaveCount(0);
  await expect(front(page)).toHaveAttribute("data-theme", "cb");

  // "Add line at POC" and "Add value-area zone" go into the chart's stored levels.
  const storedLevels = () =>
    page.evaluate(() =>
      Object.keys(localStorage)
        .filter((k) => k.startsWith("refs:"))
        .map((k) => localStorage.getItem(k) ?? "")
        .join("\n"),
    );
  for (const [query, stored] of [
    ["line at poc", /"label":"Line"/],
    ["value-area zone", /"label":"VA zone"/],
  ] as const) {
    await page.keyboard.press("Control+k");
    await field.fill(query);
    await page.keyboard.press("Enter");
    await expect(palette).toHaveCount(0);
    await expect.poll(storedLevels).toMatch(stored);
  }

  // "Reset to defaults" opens the settings with the reset already asked.
  await page.keyboard.press("Control+k");
  await field.fill("reset");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("button", { name: "Confirm reset" })).toBeVisible();
});

test("the palette's panel entries open the panel on their own tab, and its Toggle replay starts a replay", async ({
  h,
}) => {
  const page = await openChart(h);
  const palette = page.getByRole("dialog", { name: "Command palette" });
  const field = page.getByRole("combobox", { name: "Search commands" });
  const activeRow = palette.locator('[role=option][aria-selected="true"]');
  const tabs = page.getByRole("tablist", { name: "Zare’v Udiv" });
  const body = page.locator(".nest-body");
  /** Ctrl+K, the query, Enter on the entry it finds first. */
  const run = async (query: string, id: string) => {
    await page.keyboard.press("Control+k");
    await expect(field).toBeFocused();
    await field.fill(query);
    await expect(activeRow).toHaveAttribute("data-command", id);
    await page.keyboard.press("Enter");
    await expect(palette).toHaveCount(0);
  };

  // The panel starts open on its Read tab: each entry moves it from another tab to its own.
  await expect(body).toHaveAttribute("data-tab", "read");
  for (const [query, id, tab] of [
    ["glossary", "glossary", "learn"],
    ["add note", "journal-note", "journal"],
    ["battle plan", "plan-new", "plan"],
    ["compass", "compass", "read"],
  ] as const) {
    await tabs.getByRole("tab", { name: tab === "read" ? "Stats" : "Levels" }).click();
    await expect(body).not.toHaveAttribute("data-tab", tab);
    await run(query, id);
    await expect(body).toHaveAttribute("data-tab", tab);
  }

  // A closed panel opens on the tab asked for.
  await menu(page, "toggle-insights");
  await expect(tabs).toHaveCount(0);
  await run("glossary", "glossary");
  await expect(body).toHaveAttribute("data-tab", "learn");

  // No replay runs: the palette still offers the toggle, which starts one and then stops it.
  const transport = page.getByRole("toolbar", { name: "Replay transport" });
  await expect(transport).toHaveCount(0);
  await run("toggle replay", "tg-replay");
  await expect(transport).toBeVisible();
  await run("toggle replay", "tg-replay");
  await expect(transport).toHaveCount(0);
});

test("the header's Settings and Send feedback buttons open their dialogs", async ({ h }) => {
  const page = await openChart(h);
  await page.locator(".vm-header").getByRole("button", { name: "Send feedback" }).click();
  await expect(page.getByRole("dialog", { name: "Send feedback" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "Send feedback" })).toHaveCount(0);

  await page.locator(".vm-header").getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByRole("region", { name: "Background & surface" }).locator(".vm-theme-row")).toHaveCount(7);
  await expect(dialog.getByRole("region", { name: "Chart colors" }).locator(".vm-theme-row")).toHaveCount(14);
  await expect(dialog.getByText("Automatic backups", { exact: true })).toBeVisible();
  await page.evaluate(() => document.fonts.ready);
  await h.shot(page, "commands-settings-dialog");
  await dialog.getByRole("region", { name: "Background & surface" }).evaluate((el) => el.scrollIntoView());
  await h.shot(page, "commands-settings-colors");
});

// A second browser context: another computer, with its own storage.
async function freshContext(browser: Browser, baseURL: string): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  const script = await (await fetch(new URL("/__e2e/fake-core.js", baseURL).href)).text();
  await context.addInitScript({
    content: `window.__VM_FAKE_CONFIG__ = ${JSON.stringify({ label: "main" })};\n${script}`,
  });
  await straightToCharts(context);
  return context;
}

const storageOf = (page: Page) =>
  page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));

test("settings exported on one computer and imported on another restore every key after the reload", async ({
  h,
  browser,
  baseURL,
}) => {
  const page = await openChart(h);
  await page.evaluate(() => {
    localStorage.setItem("tp:prefs:chart-2", JSON.stringify({ v: 1, data: { themeName: "calm", view: "composite" } }));
    localStorage.setItem("vm:alertTone", JSON.stringify({ v: 1, data: "bell" }));
    localStorage.setItem("tp:hover-cards", "0");
  });
  await page.locator(".vm-header").getByRole("button", { name: "Settings" }).click();
  const downloading = page.waitForEvent("download");
  await page.getByRole("button", { name: "Export settings" }).click();
  const download = await downloading;
  assert.match(download.suggestedFilename(), /^vellamont-settings-\d{4}-\d{2}-\d{2}\.json$/);
  await expect(
    page.getByText("Saved to Downloads. Import this file to move your settings to another machine."),
  ).toBeVisible();
  const text = await (await download.createReadStream()).toArray().then((parts) => Buffer.concat(parts).toString());
  const exported = JSON.parse(text) as Record<string, string>;
  assert.equal(exported["tp:prefs:chart-2"], JSON.stringify({ v: 1, data: { themeName: "calm", view: "composite" } }));

  const other = await freshContext(browser, baseURL!);
  try {
    const there = await other.newPage();
    await there.goto("/");
    await there.getByRole("region", { name: "TPO chart" }).first().waitFor();
    await there.locator(".vm-header").getByRole("button", { name: "Settings" }).click();

    // A list is not a settings file: refused, nothing written, no reload.
    await there.locator("input[data-chooser=settings]").setInputFiles({
      name: "list.json",
      mimeType: "application/json",
      buffer: Buffer.from('["a", "b"]'),
    });
    await expect(there.getByText("That file is not a Vellamont settings backup.")).toBeVisible();
    assert.equal(await there.evaluate(() => localStorage.getItem("0")), null);

    const reloaded = there.waitForEvent("load");
    await there.locator("input[data-chooser=settings]").setInputFiles({
      name: download.suggestedFilename(),
      mimeType: "application/json",
      buffer: Buffer.from(text),
    });
    await expect(there.getByText(`Imported ${Object.keys(exported).length} settings. Reloading...`)).toBeVisible();
    await reloaded;
    await there.getByRole("region", { name: "TPO chart" }).first().waitFor();
    const after = await storageOf(there);
    // The feeds record is written again by the connect gate at every start (its defaults filled in);
    // a symbol's events log gains the status chips of the first read, after what was imported.
    const rewrittenAtStart = new Set(["tp:feeds"]);
    const eventsOf = (v: string | null | undefined) =>
      (JSON.parse(v ?? "null") as { data: { id: string }[] } | null)?.data;
    for (const [k, v] of Object.entries(exported)) {
      if (rewrittenAtStart.has(k)) continue;
      if (!k.startsWith("events:")) {
        assert.equal(after[k], v, `key ${k} after the reload`);
        continue;
      }
      const before = eventsOf(v)!;
      const now = eventsOf(after[k]);
      assert.deepEqual(now?.slice(0, before.length), before, `key ${k} after the reload`);
      assert.equal(new Set(now!.map((e) => e.id)).size, now!.length, `the ids of ${k} after the reload are unique`);
    }
    await expect(there.getByRole("region", { name: "TPO chart" }).first()).toHaveAttribute("data-view", "multi");
  } finally {
    await other.close();
  }
});
