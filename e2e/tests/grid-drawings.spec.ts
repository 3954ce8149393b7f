// The grid's drawing tools in the program's own page: the rail and its flyouts,
// two-point drags and click-by-click placement, the magnet, body drags, the eraser,
// texts and tables, a dropped picture, the object tree, the style bar, keys, undo,
// and drawings kept over a reload; a screenshot with every tool family.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { answerIbBars } from "../support/ibBars";
import { straightToCharts } from "../support/profiles";

type Checks = {
  __vmChecks: {
    gridLayout(): { label: string; layout: { cells: { drawings?: Drawing[] }[] } } | null;
    gridDrawings(index: number, drawings: unknown[]): boolean;
  };
};
interface Drawing {
  id: string;
  tool: string;
  points: { time: number; price: number }[];
  style: { color: string; width: number; dash: string };
  text?: string;
  src?: string;
  table?: { rows: number; cols: number; cells: string[] };
  locked?: true;
}

async function returning(context: BrowserContext) {
  await straightToCharts(context);
  await context.addInitScript(() => {
    (window as unknown as { __VM_SELF_CHECK__: boolean }).__VM_SELF_CHECK__ = true;
  });
}

test.beforeEach(async ({ context }) => returning(context));

const menu = (page: Page, id: string) => page.evaluate((i) => window.__vmFake.emit("vm-menu", i), id);

/** A new grid tab whose four charts have bars. */
async function openGrid(h: Helpers): Promise<Page> {
  const page = await h.open("/", {
    fake: { label: "main", answers: { ib_direct_status: { connected: true }, ib_direct_connect: null } },
  });
  await page.locator(".vm-tabs-shell").waitFor();
  await answerIbBars(page);
  await page.waitForFunction(() => !!(window as unknown as Partial<Checks>).__vmChecks);
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
  await menu(page, "new-grid-tab");
  await expect(charts(page)).toHaveCount(4, { timeout: 15_000 });
  return page;
}

const grid = (page: Page) => page.getByRole("region", { name: "Grid of time charts" });
const charts = (page: Page) => grid(page).locator('[data-testid="grid-chart"]');
const rail = (page: Page) => page.getByRole("navigation", { name: "Drawing tools" });
const list = async (page: Page, index = 0): Promise<Drawing[]> =>
  page.evaluate((i) => (window as unknown as Checks).__vmChecks.gridLayout()?.layout.cells[i].drawings ?? [], index);

/** The plot of a chart in page coordinates (no panes: the default cells have none). */
async function plot(page: Page, index = 0) {
  const b = (await charts(page).nth(index).boundingBox())!;
  return { left: b.x + 6, right: b.x + b.width - 56, top: b.y + 16, bottom: b.y + b.height - 22 };
}

/** Chooses a tool from its category's flyout. */
async function pick(page: Page, category: string, tool: string) {
  await rail(page).getByRole("button", { name: category, exact: true }).click();
  await rail(page).locator(`[data-tool="${tool}"]`).click();
  await expect(rail(page).getByRole("menu")).toHaveCount(0);
}

const cursorActive = (page: Page) =>
  expect(rail(page).getByRole("button", { name: "Cursor" })).toHaveAttribute("aria-pressed", "true");

test("a two-point drag, a polyline ended by a double-click, Escape mid-placement and Ctrl+Z", async ({ h }) => {
  const page = await openGrid(h);
  const p = await plot(page);

  await pick(page, "Lines", "trendline");
  await expect(rail(page).getByRole("button", { name: "Lines" })).toHaveAttribute("aria-pressed", "true");
  // A press and release without moving stores nothing.
  await page.mouse.click(p.left + 80, p.top + 60);
  assert.equal((await list(page)).length, 0);
  await cursorActive(page);

  await pick(page, "Lines", "trendline");
  await page.mouse.move(p.left + 80, p.top + 60);
  await page.mouse.down();
  await page.mouse.move(p.left + 200, p.top + 120, { steps: 5 });
  await page.mouse.up();
  await expect.poll(async () => (await list(page)).map((d) => d.tool)).toEqual(["trendline"]);
  await cursorActive(page);
  const [line] = await list(page);
  assert.ok(line.points[1].time > line.points[0].time);
  assert.ok(line.points[1].price < line.points[0].price);

  await pick(page, "Shapes", "polyline");
  await page.mouse.click(p.left + 60, p.bottom - 40);
  await page.mouse.click(p.left + 140, p.bottom - 100);
  await page.mouse.dblclick(p.left + 220, p.bottom - 50);
  await expect.poll(async () => (await list(page)).map((d) => d.tool)).toEqual(["trendline", "polyline"]);
  assert.equal((await list(page))[1].points.length, 3);

  // Escape during a three-point placement drops it.
  await pick(page, "Lines", "pitchfork");
  await page.mouse.click(p.left + 300, p.top + 80);
  await page.mouse.move(p.left + 360, p.top + 40);
  await page.keyboard.press("Escape");
  await page.mouse.click(p.left + 360, p.top + 140);
  await page.mouse.click(p.left + 380, p.top + 150);
  assert.equal((await list(page)).length, 2);
  await h.shot(page, "grid-drawings-placed");

  // Each stored drawing is one undo step of the grid.
  await rail(page).getByRole("button", { name: "Cursor" }).click();
  await page.keyboard.press("Control+z");
  await expect.poll(async () => (await list(page)).map((d) => d.tool)).toEqual(["trendline"]);
  await page.keyboard.press("Control+Shift+z");
  await expect.poll(async () => (await list(page)).length).toBe(2);
});

test("the magnet: weak snaps 8 px from a bar's high but not 12 px, strong always snaps", async ({ h }) => {
  const page = await openGrid(h);
  const p = await plot(page);
  await rail(page).getByRole("button", { name: "Stay in drawing mode" }).click();
  await pick(page, "Lines", "hline");
  const priceAt = async (x: number, y: number) => {
    const before = (await list(page)).length;
    await page.mouse.click(x, y);
    await expect.poll(async () => (await list(page)).length).toBe(before + 1);
    return (await list(page)).at(-1)!.points[0].price;
  };
  const x = (p.left + p.right) / 2;
  // Two clicks without the magnet give the price scale.
  const y1 = p.top + 40;
  const y2 = p.bottom - 40;
  const p1 = await priceAt(x, y1);
  const p2 = await priceAt(x, y2);
  const yOf = (price: number) => y1 + ((price - p1) * (y2 - y1)) / (p2 - p1);
  const magnet = rail(page).getByRole("button", { name: "Magnet" });
  await magnet.click();
  await magnet.click();
  await expect(magnet).toHaveAttribute("title", "Magnet: strong (always snaps to OHLC)");
  // A bar whose high leaves room above it: strong snaps a click at the plot's top to that high.
  let high = NaN;
  let at = x;
  for (const dx of [0, -60, 60, -120, 120, -180]) {
    at = x + dx;
    high = await priceAt(at, p.top + 2);
    if (yOf(high) - 14 > p.top) break;
  }
  assert.ok(yOf(high) - 14 > p.top, "a bar with room above its high");
  await magnet.click();
  await magnet.click();
  await expect(magnet).toHaveAttribute("title", "Magnet: weak (snaps near a bar)");
  assert.equal(await priceAt(at, yOf(high) - 8), high);
  const free = await priceAt(at, yOf(high) - 12);
  assert.notEqual(free, high);
  assert.ok(Math.abs(yOf(free) - (yOf(high) - 12)) < 1.5);
});

test("body drag, style bar, eraser, a locked drawing kept from Delete, and the object tree's drag", async ({ h }) => {
  const page = await openGrid(h);
  const p = await plot(page);
  const y = p.top + 100;
  await pick(page, "Lines", "trendline");
  await page.mouse.move(p.left + 100, y);
  await page.mouse.down();
  await page.mouse.move(p.left + 260, y, { steps: 4 });
  await page.mouse.up();
  await expect.poll(async () => (await list(page)).length).toBe(1);
  const [before] = await list(page);

  // Drag the body: every point moves by the same whole number of slots.
  await page.mouse.move(p.left + 180, y);
  await page.mouse.down();
  await page.mouse.move(p.left + 240, y + 30, { steps: 6 });
  await page.mouse.up();
  await expect.poll(async () => (await list(page))[0].points[0].time).not.toBe(before.points[0].time);
  const [after] = await list(page);
  const dt0 = after.points[0].time - before.points[0].time;
  const dt1 = after.points[1].time - before.points[1].time;
  assert.equal(dt0, dt1);
  assert.ok(dt0 > 0 && dt0 % 300_000 === 0, `${dt0} ms is whole 5-minute slots`);
  assert.ok(after.points[0].price < before.points[0].price);

  // The style bar over the selected drawing.
  const bar = page.getByRole("toolbar", { name: "Drawing style" });
  await expect(bar).toBeVisible();
  await bar.getByRole("button", { name: "Width 2.5" }).click();
  await bar.getByRole("button", { name: "Color #f0556f" }).click();
  await bar.getByRole("button", { name: "dashed" }).click();
  await expect.poll(async () => (await list(page))[0].style).toEqual({ color: "#f0556f", width: 2.5, dash: "dashed" });
  await h.shot(page, "grid-drawings-stylebar");

  // Two more drawings, then the object tree.
  await rail(page).getByRole("button", { name: "Stay in drawing mode" }).click();
  await pick(page, "Lines", "hline");
  await page.mouse.click(p.left + 60, p.top + 30);
  await page.mouse.click(p.left + 60, p.bottom - 30);
  await rail(page).getByRole("button", { name: "Cursor" }).click();
  await expect.poll(async () => (await list(page)).length).toBe(3);
  const ids = (await list(page)).map((d) => d.id);
  await charts(page).first().getByRole("button", { name: "Drawings" }).click();
  const tree = page.getByRole("dialog", { name: "Drawings" });
  const rows = tree.getByRole("listitem");
  await expect(rows).toHaveCount(3);
  await expect(rows.first()).toContainText("Horizontal line");
  await expect(rows.last()).toContainText("Trendline");

  // Lock the trendline: Delete leaves it; unlocked, Delete removes it.
  await rows.last().getByRole("button", { name: "Lock" }).click();
  await expect.poll(async () => (await list(page))[0].locked).toBe(true);
  await rows.last().getByText("Trendline").click();
  await page.keyboard.press("Delete");
  assert.equal((await list(page)).length, 3);
  await rows.last().getByRole("button", { name: "Unlock" }).click();
  await expect(rows.last()).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Delete");
  await expect.poll(async () => (await list(page)).map((d) => d.id)).toEqual([ids[1], ids[2]]);

  // Drag the top row to the bottom: that drawing is painted first.
  await expect(rows).toHaveCount(2);
  const grip = rows.first().getByRole("button", { name: "Drag to reorder" });
  const g = (await grip.boundingBox())!;
  const last = (await rows.last().boundingBox())!;
  await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
  await page.mouse.down();
  await page.mouse.move(g.x + g.width / 2, last.y + last.height - 2, { steps: 5 });
  await h.shot(page, "grid-drawings-tree-drag");
  await page.mouse.up();
  await expect.poll(async () => (await list(page)).map((d) => d.id)).toEqual([ids[2], ids[1]]);
  await tree.getByRole("button", { name: "Close" }).click();

  // The eraser removes what it is clicked on.
  await rail(page).getByRole("button", { name: "Eraser" }).click();
  await page.mouse.click(p.left + 200, p.top + 30);
  await expect.poll(async () => (await list(page)).length).toBe(1);
});

test("a note typed in, a table with a row added, and a dropped picture", async ({ h }) => {
  const page = await openGrid(h);
  const p = await plot(page);
  await pick(page, "Text", "note");
  await page.mouse.click(p.left + 120, p.top + 120);
  const editor = page.getByPlaceholder("text…");
  await expect(editor).toBeFocused();
  await page.keyboard.type("Open drive");
  await page.keyboard.press("Enter");
  await expect.poll(async () => (await list(page)).map((d) => [d.tool, d.text])).toEqual([["note", "Open drive"]]);

  await pick(page, "Text", "table");
  const tx = p.left + 40;
  const ty = p.top + 20;
  await page.mouse.click(tx, ty);
  const cell = page.getByRole("textbox", { name: "Table cell" });
  await expect(cell).toBeFocused();
  await page.keyboard.type("Level");
  await page.keyboard.press("Enter");
  await expect.poll(async () => (await list(page))[1]?.table?.cells[0]).toBe("Level");
  // The selected table's add-row button: 5 px under it, left of its middle.
  await page.mouse.click(tx + 144 - 8, ty + 72 + 12);
  await expect.poll(async () => (await list(page))[1].table!.rows).toBe(4);
  // A double-click on a cell edits it.
  await page.mouse.dblclick(tx + 96 + 30, ty + 24 + 12);
  await expect(cell).toBeFocused();
  await page.keyboard.type("ES");
  await page.keyboard.press("Enter");
  await expect.poll(async () => (await list(page))[1].table!.cells[4]).toBe("ES");

  // A 4000 × 1000 picture dropped on the chart is stored within 512 × 128 and placed.
  const box = (await charts(page).first().boundingBox())!;
  await page.evaluate(
    async ([x, y]) => {
      const c = document.createElement("canvas");
      c.width = 4000;
      c.height = 1000;
      const ctx = c.getContext("2d")!;
      const g = ctx.createLinearGradient(0, 0, 4000, 1000);
      g.addColorStop(0, "#35c5d8");
      g.addColorStop(1, "#c77dff");
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, 4000, 1000);
      ctx.fillStyle = "#0a0e17";
      ctx.font = "bold 400px sans-serif";
      ctx.fillText("ES", 1400, 700);
      const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
      const dt = new DataTransfer();
      dt.items.add(new File([blob], "wide.png", { type: "image/png" }));
      const target = document.querySelectorAll('[data-testid="grid-chart"]')[0];
      for (const type of ["dragenter", "dragover", "drop"]) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX: x, clientY: y, bubbles: true }));
      }
    },
    [box.x + box.width / 2, box.y + box.height / 2 + 40],
  );
  await expect.poll(async () => (await list(page)).at(-1)?.tool, { timeout: 10_000 }).toBe("image");
  const pic = (await list(page)).at(-1)!;
  assert.match(pic.src!, /^data:image\/(png|jpeg);base64,/);
  assert.ok(pic.src!.length <= 524_288);
  const size = await page.evaluate(
    (src) =>
      new Promise<[number, number]>((r) => {
        const img = new Image();
        img.onload = () => r([img.naturalWidth, img.naturalHeight]);
        img.src = src;
      }),
    pic.src!,
  );
  assert.ok(size[0] <= 512 && size[1] <= 128, `${size} within 512 × 128`);
  await expect(grid(page).locator(".vm-grid-fileerror")).toHaveCount(0);
  await h.shot(page, "grid-drawings-text-table-picture");
});

test("every tool family draws on the chart and the drawings are kept over a reload", async ({ h }) => {
  // A drawing of every family, one after another: a long walk, given room on a busy machine.
  test.slow();
  const page = await openGrid(h);
  await page.getByRole("button", { name: "1×1" }).click();
  await expect(charts(page)).toHaveCount(1);
  // Drawings of every family, made with the rail's tools.
  const p = await plot(page);
  const w = p.right - p.left;
  const hgt = p.bottom - p.top;
  await rail(page).getByRole("button", { name: "Stay in drawing mode" }).click();
  const drag = async (cat: string, tool: string, a: [number, number], b: [number, number]) => {
    await pick(page, cat, tool);
    await page.mouse.move(p.left + a[0] * w, p.top + a[1] * hgt);
    await page.mouse.down();
    await page.mouse.move(p.left + b[0] * w, p.top + b[1] * hgt, { steps: 3 });
    await page.mouse.up();
  };
  const clicks = async (cat: string, tool: string, pts: [number, number][]) => {
    await pick(page, cat, tool);
    for (const [fx, fy] of pts) await page.mouse.click(p.left + fx * w, p.top + fy * hgt);
  };
  await drag("Lines", "trendline", [0.05, 0.3], [0.2, 0.15]);
  await clicks("Lines", "pitchfork", [
    [0.25, 0.5],
    [0.32, 0.3],
    [0.32, 0.65],
  ]);
  await drag("Fibonacci", "fibretr", [0.4, 0.1], [0.5, 0.35]);
  await drag("Shapes", "ellipse", [0.05, 0.6], [0.18, 0.8]);
  await drag("Shapes", "hband", [0.6, 0.86], [0.7, 0.92]);
  await clicks("Forecast", "longpos", [
    [0.55, 0.5],
    [0.62, 0.6],
    [0.62, 0.35],
  ]);
  await drag("Forecast", "frvp", [0.72, 0.5], [0.86, 0.5]);
  await clicks("Patterns", "abcd", [
    [0.2, 0.9],
    [0.25, 0.75],
    [0.3, 0.85],
    [0.36, 0.7],
  ]);
  await rail(page).getByRole("button", { name: "Stay in drawing mode" }).click();
  await pick(page, "Text", "callout");
  await page.mouse.click(p.left + 0.4 * w, p.top + 0.6 * hgt);
  await expect(page.getByPlaceholder("text…")).toBeFocused();
  await page.keyboard.type("Value area high");
  await page.keyboard.press("Enter");
  await rail(page).getByRole("button", { name: "Cursor" }).click();
  await expect
    .poll(async () => (await list(page)).map((d) => d.tool))
    .toEqual(["trendline", "pitchfork", "fibretr", "ellipse", "hband", "longpos", "frvp", "abcd", "callout"]);
  await h.shot(page, "grid-drawings-every-family");

  const stored = await list(page);
  // The layout is written 300 ms after its last change.
  await expect
    .poll(async () =>
      page.evaluate(() => {
        const key = Object.keys(localStorage).find((k) => k.startsWith("tp:grid:tab-"));
        const l = key ? JSON.parse(localStorage.getItem(key)!) : null;
        return l?.cells?.[0]?.drawings?.length ?? 0;
      }),
    )
    .toBe(stored.length);
  await page.reload();
  await answerIbBars(page);
  await expect(charts(page)).toHaveCount(1, { timeout: 15_000 });
  await expect
    .poll(async () => (await list(page)).map((d) => [d.tool, d.points, d.text]))
    .toEqual(stored.map((d) => [d.tool, d.points, d.text]));
  await h.shot(page, "grid-drawings-after-reload");
});
