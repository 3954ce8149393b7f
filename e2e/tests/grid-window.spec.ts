// The grid of time charts in the program's own page: a new grid tab and its board,
// the dividers, maximise and presets, undo of drawing changes, CSV cells, the feed
// menu by keys, storage that refuses writes, a reload, and feedback with a grid in front.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { answerIbBars } from "../support/ibBars";
import { straightToCharts } from "../support/profiles";

/** The self-check hooks of the page (see frontend/app/self-check.ts). */
type Checks = {
  __vmChecks: {
    gridLayout(): { label: string; layout: Layout } | null;
    gridDrawings(index: number, drawings: unknown[]): boolean;
  };
};
interface Layout {
  rows: number;
  cols: number;
  colFr: number[];
  rowFr: number[];
  cells: { feedId: string; symbol: string; timeframe: string; type: string; drawings?: unknown[] }[];
}

async function returning(context: BrowserContext) {
  await straightToCharts(context);
  await context.addInitScript(() => {
    (window as unknown as { __VM_SELF_CHECK__: boolean }).__VM_SELF_CHECK__ = true;
  });
}

test.beforeEach(async ({ context }) => returning(context));

const menu = (page: Page, id: string) => page.evaluate((i) => window.__vmFake.emit("vm-menu", i), id);

/** The main window with IB Gateway connected. */
async function openWithIb(h: Helpers): Promise<Page> {
  const page = await h.open("/", {
    fake: { label: "main", answers: { ib_direct_status: { connected: true }, ib_direct_connect: null } },
  });
  await page.locator(".vm-tabs-shell").waitFor();
  await answerIbBars(page);
  await page.waitForFunction(() => !!(window as unknown as Partial<Checks>).__vmChecks);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  return page;
}

/** A new grid tab whose four charts have bars. */
async function openGrid(h: Helpers): Promise<Page> {
  const page = await openWithIb(h);
  await menu(page, "new-grid-tab");
  await expect(charts(page)).toHaveCount(4, { timeout: 15_000 });
  return page;
}

const grid = (page: Page) => page.getByRole("region", { name: "Grid of time charts" });
const cells = (page: Page) => grid(page).locator(".vm-grid-cell");
const charts = (page: Page) => grid(page).locator('[data-testid="grid-chart"]');
const layout = (page: Page) =>
  page.evaluate(() => (window as unknown as Checks).__vmChecks.gridLayout()?.layout ?? null);
const stored = (page: Page, key: string): Promise<Layout | null> =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const line = (n: number) => ({
  id: `d${n}`,
  tool: "hline",
  points: [{ time: Date.UTC(2024, 0, 2, 15), price: 5000 + n }],
  style: { color: "#e8b04b", width: 1, dash: "solid" },
});
const drawings = (page: Page, index: number, count: number) =>
  page.evaluate(([i, list]) => (window as unknown as Checks).__vmChecks.gridDrawings(i as number, list as unknown[]), [
    index,
    Array.from({ length: count }, (_, n) => line(n + 1)),
  ] as const);
const shape = async (page: Page) => {
  const l = await layout(page);
  return l && { tf: l.cells[0].timeframe, drawings: l.cells[0].drawings?.length ?? 0 };
};

test("a new grid tab shows ES, NQ, YM and RTY 5-minute candles and stores them", async ({ h }) => {
  const page = await openGrid(h);
  await expect(cells(page)).toHaveCount(4);
  assert.deepEqual(await cells(page).evaluateAll((els) => els.map((e) => e.getAttribute("data-symbol"))), [
    "ES",
    "NQ",
    "YM",
    "RTY",
  ]);
  assert.deepEqual(
    await grid(page)
      .getByRole("combobox", { name: "Timeframe" })
      .evaluateAll((els) => els.map((e) => (e as HTMLSelectElement).value)),
    ["5m", "5m", "5m", "5m"],
  );
  await expect(grid(page).locator(".vm-grid-status").first()).toContainText("live");
  const key = (await grid(page).getAttribute("data-state-key"))!;
  await expect
    .poll(async () => (await stored(page, key))?.cells.map((c) => `${c.symbol} ${c.timeframe} ${c.type}`))
    .toEqual(["ES 5m candles", "NQ 5m candles", "YM 5m candles", "RTY 5m candles"]);
  // One cell: no "Match all".
  await expect(grid(page).getByRole("button", { name: "Match all charts to this one" })).toHaveCount(4);
  await page.getByRole("button", { name: "1×1" }).click();
  await expect(cells(page)).toHaveCount(1);
  await expect(grid(page).getByRole("button", { name: "Match all charts to this one" })).toHaveCount(0);
  await page.getByRole("button", { name: "2×2" }).click();
  await expect(charts(page)).toHaveCount(4);
  await h.shot(page, "grid-new-tab");
});

test("a divider stops at 1.8 and 0.2; maximise, then a preset shows its cells", async ({ h }) => {
  const page = await openGrid(h);
  const gutter = grid(page).getByRole("separator", { name: "Resize columns 1 and 2" });
  const box = (await gutter.boundingBox())!;
  // Above the row gutter that crosses it in the middle.
  const y = box.y + box.height / 4;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  await page.mouse.move(box.x + 300, y, { steps: 4 });
  await page.mouse.move(box.x + 3000, y, { steps: 4 });
  await page.mouse.up();
  const cols = (await layout(page))!.colFr;
  assert.deepEqual(
    cols.map((f) => Math.round(f * 1000) / 1000),
    [1.8, 0.2],
  );
  await h.shot(page, "grid-divider");

  await cells(page).nth(1).getByRole("button", { name: "Maximize" }).click();
  await expect(cells(page)).toHaveCount(1);
  await expect(cells(page).first()).toHaveAttribute("data-symbol", "NQ");
  await expect(cells(page).first()).toHaveAttribute("data-maximised", "true");
  // A double-click on the header's background restores.
  await cells(page).first().locator(".vm-grid-headspacer").dblclick();
  await expect(cells(page)).toHaveCount(4);
  await cells(page).nth(2).getByRole("button", { name: "Maximize" }).click();
  await expect(cells(page)).toHaveCount(1);
  await page.getByRole("button", { name: "1×2" }).click();
  await expect(cells(page)).toHaveCount(2);
  await expect(grid(page).locator('[data-maximised="true"]')).toHaveCount(0);
  assert.deepEqual((await layout(page))!.colFr, [1, 1]);
});

test("Ctrl+Z undoes the last drawing change with what came after it; Ctrl+Shift+Z brings both back", async ({ h }) => {
  const page = await openGrid(h);
  for (const n of [1, 2, 3]) assert.equal(await drawings(page, 0, n), true);
  await cells(page).first().getByRole("combobox", { name: "Timeframe" }).selectOption("15m");
  assert.deepEqual(await shape(page), { tf: "15m", drawings: 3 });

  // Typing in a field is left alone.
  await cells(page).first().getByRole("combobox", { name: "Timeframe" }).focus();
  await page.keyboard.press("Control+z");
  assert.deepEqual(await shape(page), { tf: "15m", drawings: 3 });

  await cells(page).first().getByRole("combobox", { name: "Timeframe" }).blur();
  await page.keyboard.press("Control+z");
  assert.deepEqual(await shape(page), { tf: "5m", drawings: 2 });
  await page.keyboard.press("Control+Shift+z");
  assert.deepEqual(await shape(page), { tf: "15m", drawings: 3 });
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Control+z");
  assert.deepEqual(await shape(page), { tf: "5m", drawings: 1 });
  await page.keyboard.press("Control+y");
  assert.deepEqual(await shape(page), { tf: "5m", drawings: 2 });

  // Removing every drawing asks first and is not undone by itself.
  await page.getByRole("button", { name: "Remove all drawings", exact: true }).click();
  const ask = page.getByRole("dialog", { name: "Remove all drawings" });
  await ask.getByText("Remove all drawings from every chart?").waitFor();
  await h.shot(page, "grid-remove-all");
  await ask.getByRole("button", { name: "Cancel" }).click();
  assert.deepEqual(await shape(page), { tf: "5m", drawings: 2 });
  await page.getByRole("button", { name: "Remove all drawings", exact: true }).click();
  await ask.getByRole("button", { name: "Remove" }).click();
  assert.deepEqual(await shape(page), { tf: "5m", drawings: 0 });
  await page.keyboard.press("Control+z");
  assert.deepEqual(await shape(page), { tf: "5m", drawings: 1 });
});

const csvText = (() => {
  const rows = ["time,open,high,low,close,volume"];
  const end = Math.floor(Date.now() / 60_000) * 60;
  for (let i = 600; i >= 0; i--) {
    const p = 100 + Math.sin(i / 30) * 2;
    rows.push(
      `${end - i * 60},${p.toFixed(2)},${(p + 0.3).toFixed(2)},${(p - 0.3).toFixed(2)},${(p + 0.1).toFixed(2)},10`,
    );
  }
  return rows.join("\n");
})();

/** Drags a file over a cell and drops it, as the file manager does. */
async function dropFile(page: Page, index: number, name: string, text: string, type = "text/csv") {
  await cells(page)
    .nth(index)
    .evaluate(
      (el, [n, t, ty]) => {
        const dt = new DataTransfer();
        dt.items.add(new File([t], n, { type: ty }));
        el.dispatchEvent(new DragEvent("dragenter", { dataTransfer: dt, bubbles: true }));
        el.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
        el.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
      },
      [name, text, type] as const,
    );
}

test("CSV cells: drop, pick, a refused file, and removing the CSV of cells 2 and 5 on a 2×3 board", async ({ h }) => {
  const page = await openGrid(h);
  await page.getByRole("button", { name: "2×3" }).click();
  await expect(cells(page)).toHaveCount(6);

  // The highlight while a file is over the cell (inner enter and leave do not flicker it).
  await cells(page)
    .nth(2)
    .evaluate((el) => {
      const dt = new DataTransfer();
      dt.items.add(new File(["x"], "a.csv", { type: "text/csv" }));
      const inner = el.querySelector("header")!;
      el.dispatchEvent(new DragEvent("dragenter", { dataTransfer: dt, bubbles: true }));
      inner.dispatchEvent(new DragEvent("dragenter", { dataTransfer: dt, bubbles: true }));
      el.dispatchEvent(new DragEvent("dragleave", { dataTransfer: dt, bubbles: true }));
    });
  await expect(cells(page).nth(2).getByText("Drop a CSV to chart it, or an image to place it")).toBeVisible();
  await h.shot(page, "grid-csv-drag");
  await cells(page)
    .nth(2)
    .evaluate((el) => {
      const dt = new DataTransfer();
      dt.items.add(new File(["x"], "a.csv", { type: "text/csv" }));
      el.querySelector("header")!.dispatchEvent(new DragEvent("dragleave", { dataTransfer: dt, bubbles: true }));
    });
  await expect(cells(page).nth(2).getByText("Drop a CSV to chart it, or an image to place it")).toHaveCount(0);

  await dropFile(page, 2, "walk.csv", csvText);
  await expect(cells(page).nth(2)).toHaveAttribute("data-symbol", "walk.csv");
  await expect(cells(page).nth(2).locator('[data-testid="grid-chart"]')).toHaveCount(1);

  // Cell 5 takes it from the symbol picker's CSV list.
  await cells(page).nth(5).getByTitle("Data source").click();
  await page.getByRole("dialog", { name: "Symbol search" }).getByRole("button", { name: "walk.csv" }).click();
  await expect(cells(page).nth(5)).toHaveAttribute("data-symbol", "walk.csv");

  // A file that is not a CSV of bars says so for a while.
  await dropFile(page, 0, "notes.csv", "hello\nworld");
  const error = cells(page).nth(0).getByRole("alert");
  await expect(error).toBeVisible();
  await h.shot(page, "grid-csv-error");
  await expect(error).toHaveCount(0, { timeout: 8_000 });
  await expect(cells(page).nth(0)).toHaveAttribute("data-symbol", "ES");

  await cells(page).nth(2).getByRole("button", { name: "Remove CSV walk.csv" }).click();
  assert.deepEqual(
    (await layout(page))!.cells.map((c) => `${c.feedId}:${c.symbol}`),
    ["ib:ES", "ib:NQ", "ib:YM", "ib:RTY", "ib:CL", "ib:GC"],
  );
  await expect(grid(page).getByRole("button", { name: /^Remove CSV/ })).toHaveCount(0);
});

test("the feed menu works by keys and offers IB Gateway and Databento only", async ({ h }) => {
  const page = await openGrid(h);
  const button = grid(page).getByRole("button", { name: "Feed: IB Gateway" });
  await button.focus();
  await page.keyboard.press("Enter");
  const group = page.getByRole("radiogroup", { name: "Read this grid from" });
  await group.waitFor();
  const radios = group.getByRole("radio");
  assert.deepEqual(await radios.allTextContents(), ["●IB Gatewaylive", "○Databentonot connected"]);
  await expect(radios.first()).toBeFocused();
  await expect(radios.first()).toHaveAttribute("aria-checked", "true");
  await h.shot(page, "grid-feed-menu");
  await page.keyboard.press("ArrowDown");
  await expect(radios.nth(1)).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await expect(page.getByRole("button", { name: "Connections..." })).toBeFocused();
  await page.keyboard.press("Home");
  await expect(radios.first()).toBeFocused();
  await page.keyboard.press("Escape");
  await expect(group).toHaveCount(0);
  await expect(button).toBeFocused();

  // Databento is not connected: choosing it opens Connections and changes nothing.
  await page.keyboard.press("Enter");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Connections" }).waitFor();
  assert.equal(
    await page.evaluate((k) => localStorage.getItem(k), (await grid(page).getAttribute("data-feed-key"))!),
    null,
  );
});

test("storage that refuses writes is told once until a write succeeds; a refused Save says so", async ({ h }) => {
  const page = await openGrid(h);
  // Toasts are counted as they appear: on a slow machine the first may be gone before the last.
  const told = () => page.evaluate(() => (window as unknown as { __told: number }).__told);
  await page.evaluate(() => {
    const w0 = window as unknown as { __told: number };
    w0.__told = 0;
    new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes)
          if (n instanceof HTMLElement) {
            const toasts = n.matches(".vm-toast") ? [n] : [...n.querySelectorAll(".vm-toast")];
            w0.__told += toasts.filter((t) => t.textContent?.includes("This grid's layout could not be stored")).length;
          }
    }).observe(document.body, { childList: true, subtree: true });
    const real = Storage.prototype.setItem;
    const w = window as unknown as { __full: boolean; __refused: number; __wrote: number };
    w.__full = true;
    w.__refused = 0;
    w.__wrote = 0;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key.startsWith("tp:grid")) {
        if (w.__full) {
          w.__refused += 1;
          throw new DOMException("full", "QuotaExceededError");
        }
        w.__wrote += 1;
      }
      return real.call(this, key, value);
    };
  });
  const refused = () => page.evaluate(() => (window as unknown as { __refused: number }).__refused);
  await page.getByRole("button", { name: "2×3" }).click();
  await expect.poll(refused).toBe(1);
  await page.getByRole("button", { name: "3×3" }).click();
  await expect.poll(refused).toBe(2);
  await expect.poll(told).toBe(1);
  await h.shot(page, "grid-storage-full");

  await page.getByRole("button", { name: "Saved layouts" }).click();
  await page.getByPlaceholder("name this layout").fill("  Open ");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.locator(".vm-toast", { hasText: 'The layout "Open" could not be saved' }).waitFor();
  await expect(page.getByPlaceholder("name this layout")).toHaveValue("  Open ");
  await page.keyboard.press("Escape");

  // A write that succeeds arms the message again.
  await page.evaluate(() => ((window as unknown as { __full: boolean }).__full = false));
  await page.getByRole("button", { name: "2×2" }).click();
  // The write is made a moment after the change: wait for it, not for a board that may already hold four cells.
  await expect.poll(() => page.evaluate(() => (window as unknown as { __wrote: number }).__wrote)).toBeGreaterThan(0);
  const key = (await grid(page).getAttribute("data-state-key"))!;
  await expect.poll(async () => (await stored(page, key))?.cells.length).toBe(4);
  await page.evaluate(() => ((window as unknown as { __full: boolean }).__full = true));
  await page.getByRole("button", { name: "1×2" }).click();
  await expect.poll(told).toBe(2);
});

test("a reload keeps the board, a change made just before it and the named layouts", async ({ h }) => {
  const page = await openGrid(h);
  await page.getByRole("button", { name: "2×3" }).click();
  await page.getByRole("button", { name: "Saved layouts" }).click();
  await page.getByPlaceholder("name this layout").fill("  Six ");
  await page.keyboard.press("Enter");
  await expect(page.getByPlaceholder("name this layout")).toHaveValue("");
  await expect(page.getByRole("button", { name: "Delete Six" })).toBeVisible();
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "1×2" }).click();
  await cells(page).nth(1).getByRole("combobox", { name: "Timeframe" }).selectOption("1h");
  await page.reload();
  await answerIbBars(page);
  await expect(cells(page)).toHaveCount(2);
  await expect(cells(page).nth(1).getByRole("combobox", { name: "Timeframe" })).toHaveValue("1h");

  await page.getByRole("button", { name: "Saved layouts" }).click();
  await page.getByTitle('Load "Six"').click();
  await expect(cells(page)).toHaveCount(6);
  await expect(charts(page)).toHaveCount(6, { timeout: 15_000 });
  await h.shot(page, "grid-reloaded-2x3");
});

test("Send feedback and the keyboard shortcuts open once with a grid in front", async ({ h }) => {
  const page = await openGrid(h);
  await menu(page, "feedback");
  const dialog = page.getByRole("dialog", { name: "Send feedback" });
  await dialog.waitFor();
  await expect(page.getByRole("dialog")).toHaveCount(1);
  const preview = page.getByAltText("Chart snapshot preview");
  await expect(preview).toBeVisible();
  assert.ok((await preview.evaluate((img: HTMLImageElement) => img.naturalWidth)) > 400);
  await h.shot(page, "grid-feedback");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await menu(page, "shortcuts");
  await page.getByRole("dialog", { name: "Keyboard shortcuts" }).waitFor();
  await expect(page.getByRole("dialog")).toHaveCount(1);
});

test("the grid takes the shell colours of the stored mode, read again each time it comes to the front", async ({
  h,
}) => {
  const page = await openGrid(h);
  const abyss = () =>
    page.evaluate(() => ({
      page: document.documentElement.style.getPropertyValue("--color-abyss"),
      grid: document
        .querySelector<HTMLElement>('[aria-label="Grid of time charts"]')!
        .style.getPropertyValue("--color-abyss"),
    }));
  const dark = await abyss();
  assert.equal(dark.page, dark.grid);
  // The mode changes while a chart is in front (as another window's settings would).
  await page.getByRole("tab", { name: "ES", exact: true }).click();
  await page.evaluate(() => {
    const record = JSON.parse(localStorage.getItem("tp:prefs") ?? '{"v":1,"data":{}}');
    localStorage.setItem("tp:prefs", JSON.stringify({ ...record, data: { ...record.data, shellMode: "light" } }));
  });
  await page.getByRole("tab", { name: "Grid 2" }).click();
  await expect.poll(async () => (await abyss()).grid).not.toBe(dark.grid);
  const light = await abyss();
  assert.equal(light.page, light.grid);
  await h.shot(page, "grid-light-shell");
});
