// The TPO chart's drawings in the program's own page: every tool drawn from the
// toolbar, the gestures of the drawing layer, the level lines on the canvas, the
// drawing menu, the measure band, and the lists kept per root across a reload and
// between two pages.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

type Checks = { __vmChecks: { runChartAction(id: string): boolean } };

async function returning(context: BrowserContext, stored: Record<string, string> = {}) {
  await straightToCharts(context);
  await context.addInitScript((records: Record<string, string>) => {
    (window as unknown as { __VM_SELF_CHECK__: boolean }).__VM_SELF_CHECK__ = true;
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
    }
  }, stored);
}

async function openChart(h: Helpers): Promise<Page> {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.getByRole("toolbar", { name: "Drawing tools" }).waitFor();
  // The plot's fractions below are laid out for the whole chart area: fold the control rail away.
  // (A second page of the same chart reads the folded rail from the stored preferences.)
  const hide = page.getByRole("button", { name: "Hide controls ([)" });
  if ((await hide.count()) > 0) await hide.click();
  await expect(page.getByRole("button", { name: "Show controls ([)" })).toBeVisible();
  await page.getByTestId("tpo-drawing-layer").waitFor();
  await page.waitForFunction(() => !!(window as unknown as Partial<Checks>).__vmChecks);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const runAction = (page: Page, id: string) =>
  page.evaluate((a) => (window as unknown as Checks).__vmChecks.runChartAction(a), id);

/** A point of the plot by fractions of its width and height, in page pixels. */
async function at(page: Page, fx: number, fy: number): Promise<{ x: number; y: number }> {
  const r = await page.getByTestId("tpo-canvas").boundingBox();
  assert.ok(r);
  const left = r.x + 8;
  const right = r.x + r.width - 80;
  const top = r.y + 40;
  const bottom = r.y + r.height - 40;
  return { x: left + (right - left) * fx, y: top + (bottom - top) * fy };
}

async function pickTool(page: Page, group: string, tool: string) {
  await page.getByRole("toolbar", { name: "Drawing tools" }).getByRole("button", { name: group }).click();
  await page.getByRole("menuitem", { name: tool, exact: true }).click();
}

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

const drawn = (page: Page) => page.locator("[data-testid=tpo-drawing-layer] [data-drawing-id]:not([data-draft])");
/** A stored drawing list, read once the chart's writes waiting for a frame are made. */
const stored = (page: Page, key: string) =>
  page.evaluate(async (k) => {
    await Promise.race([
      new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      new Promise((done) => setTimeout(done, 150)),
    ]);
    return JSON.parse(localStorage.getItem(k) ?? "[]");
  }, key);

test.use({ viewport: { width: 1400, height: 860 } });

/** Where the tools of the toolbar's groups are drawn (fractions of the plot). */
const everyTool: [group: string, tool: string, how: "drag" | "click" | "twoPhase" | "text", x: number, y: number][] = [
  ["Lines", "Trend line", "drag", 0.05, 0.1],
  ["Lines", "Ray", "drag", 0.2, 0.1],
  ["Lines", "Horizontal ray", "click", 0.55, 0.08],
  ["Lines", "Horizontal line", "click", 0.5, 0.95],
  ["Arrows & marks", "Arrow", "drag", 0.05, 0.45],
  ["Arrows & marks", "Mark up", "click", 0.25, 0.4],
  ["Arrows & marks", "Mark down", "click", 0.3, 0.4],
  ["Shapes", "Rectangle", "drag", 0.4, 0.3],
  ["Shapes", "Rotated rectangle", "twoPhase", 0.6, 0.3],
  ["Positions", "Long position", "twoPhase", 0.05, 0.65],
  ["Positions", "Short position", "twoPhase", 0.3, 0.7],
  ["Freehand", "Quill (freehand)", "drag", 0.5, 0.65],
  ["Freehand", "Highlighter", "drag", 0.65, 0.6],
  ["Notes", "Text", "text", 0.8, 0.2],
  ["Notes", "Note", "text", 0.8, 0.32],
  ["Notes", "Price note", "text", 0.8, 0.44],
  ["Notes", "Comment", "text", 0.8, 0.56],
];

async function drawTool(page: Page, [group, tool, how, fx, fy]: (typeof everyTool)[number]) {
  await pickTool(page, group, tool);
  const p = await at(page, fx, fy);
  if (how === "click") {
    await page.mouse.click(p.x, p.y);
  } else if (how === "text") {
    await page.mouse.click(p.x, p.y);
    const field = page.getByRole("textbox", { name: "Drawing text" });
    await expect(field).toBeFocused();
    await field.press("Enter");
  } else {
    // A long's target lies above its entry and its stop below; a short's the other way.
    const up = tool === "Long position" ? -1 : 1;
    await drag(page, p, await at(page, fx + 0.1, fy + 0.08 * up), 10);
    if (how === "twoPhase") {
      const h = await at(page, fx + 0.04, fy - 0.06 * up);
      await page.mouse.move(h.x, h.y, { steps: 3 });
      await page.mouse.click(h.x, h.y);
    }
  }
  // Each tool pick makes one drawing, then the cursor is back.
  await expect(page.getByRole("button", { name: "Select / move" })).toHaveAttribute("aria-pressed", "true");
}

test("every tool draws once, and the drawings are kept for the root over a reload", async ({ h, context }) => {
  // Seventeen tools drawn one after another: a long walk, given room on a busy machine.
  test.slow();
  await returning(context);
  const page = await openChart(h);
  for (const t of everyTool) await drawTool(page, t);
  await expect(drawn(page)).toHaveCount(16);
  const chart: { tool: string }[] = await stored(page, "cdraw:@ES#");
  const level: { tool: string; points: { price: number }[] }[] = await stored(page, "draw:@ES#");
  assert.deepEqual(
    chart.map((d) => d.tool),
    [
      "trendline",
      "ray",
      "hray",
      "arrow",
      "arrowUp",
      "arrowDown",
      "rect",
      "rotrect",
      "long",
      "short",
      "pen",
      "highlighter",
      "text",
      "note",
      "priceNote",
      "comment",
    ],
  );
  assert.deepEqual(
    level.map((d) => d.tool),
    ["hline"],
  );
  assert.equal(level[0].points[0].price % 0.25, 0);
  await h.shot(page, "drawings-every-tool");

  await page.reload();
  await page.getByTestId("tpo-drawing-layer").waitFor();
  await expect(drawn(page)).toHaveCount(16);
  assert.deepEqual(await stored(page, "draw:@ES#"), level);
});

test("a short trend line makes nothing; a rotated rectangle takes its height on a second click", async ({
  h,
  context,
}) => {
  await returning(context);
  const page = await openChart(h);
  await pickTool(page, "Lines", "Trend line");
  const p = await at(page, 0.3, 0.3);
  await drag(page, p, { x: p.x + 2, y: p.y + 2 }, 2);
  await expect(page.getByRole("button", { name: "Select / move" })).toHaveAttribute("aria-pressed", "true");
  await expect(drawn(page)).toHaveCount(0);

  await pickTool(page, "Shapes", "Rotated rectangle");
  // A base shorter than 4 px ends the tool with nothing made.
  await drag(page, p, { x: p.x + 3, y: p.y }, 2);
  await expect(page.getByRole("button", { name: "Select / move" })).toHaveAttribute("aria-pressed", "true");
  await pickTool(page, "Shapes", "Rotated rectangle");
  await drag(page, p, { x: p.x + 160, y: p.y + 40 }, 6);
  // The base is set: nothing is made until the height click.
  await expect(drawn(page)).toHaveCount(0);
  await page.mouse.move(p.x + 60, p.y - 60, { steps: 4 });
  await page.mouse.click(p.x + 60, p.y - 60);
  await expect(drawn(page)).toHaveCount(1);
  const [rot] = await stored(page, "cdraw:@ES#");
  assert.equal(rot.tool, "rotrect");
  assert.equal(rot.points.length, 3);
  assert.ok(
    rot.points.every((q: { pin?: unknown }) => q.pin !== undefined),
    "every point is pinned",
  );
  await expect(page.locator("[data-tool=rotrect] polygon")).toHaveCount(1);
});

test("a note: a click opens its text, Escape keeps its default text, Enter on an emptied field removes it", async ({
  h,
  context,
}) => {
  await returning(context);
  const page = await openChart(h);
  const p = await at(page, 0.4, 0.4);
  await pickTool(page, "Notes", "Note");
  await page.mouse.click(p.x, p.y);
  const field = page.getByRole("textbox", { name: "Drawing text" });
  await expect(field).toBeFocused();
  await expect(field).toHaveValue("Note");
  await field.press("Escape");
  await expect(field).toHaveCount(0);
  const [note] = await stored(page, "cdraw:@ES#");
  assert.equal(note.text, "Note");

  // A click on the note (no travel) opens its text without moving it.
  const hit = page.locator("[data-tool=note] [data-hit]");
  const box = (await hit.boundingBox())!;
  await page.mouse.click(box.x + 20, box.y + 16);
  await expect(field).toBeFocused();
  assert.deepEqual((await stored(page, "cdraw:@ES#"))[0].points, note.points);
  await field.fill("Fade the high");
  await field.press("Enter");
  await expect(page.locator("[data-tool=note] text")).toHaveText("Fade the high");

  await page.locator("[data-tool=note] [data-hit]").dblclick();
  await expect(field).toHaveValue("Fade the high");
  await field.fill("   ");
  await field.press("Enter");
  await expect(drawn(page)).toHaveCount(0);
  assert.deepEqual(await stored(page, "cdraw:@ES#"), []);
});

test("a locked drawing stays put under the left button and opens its menu on a right click", async ({ h, context }) => {
  await returning(context);
  const page = await openChart(h);
  const p = await at(page, 0.3, 0.5);
  await pickTool(page, "Lines", "Horizontal ray");
  await page.mouse.click(p.x, p.y);
  const ray = page.locator("[data-tool=hray] [data-hit]");
  // The hit line is horizontal: the pointer goes to the middle of its box.
  const r = (await ray.boundingBox())!;
  const b = { x: r.x, y: r.y + r.height / 2 };
  await page.mouse.click(b.x + 30, b.y, { button: "right" });
  const menu = page.getByRole("menu", { name: "Horizontal ray drawing" });
  await expect(menu).toBeVisible();
  // A horizontal ray offers text, price, lock, placement, width and dash.
  for (const name of [
    "Line text",
    "Show price",
    "Lock",
    "Text side",
    "Above or below the line",
    "Width",
    "Dashed line",
  ])
    await expect(menu.getByLabel(name, { exact: true })).toHaveCount(1);
  await expect(menu.getByLabel("Fill opacity")).toHaveCount(0);
  await menu.getByRole("switch", { name: "Lock" }).click();
  await page.keyboard.press("Escape");
  await expect(menu).toHaveCount(0);
  const before = (await stored(page, "cdraw:@ES#"))[0];
  assert.equal(before.locked, true);

  await drag(page, { x: b.x + 40, y: b.y }, { x: b.x + 140, y: b.y + 80 }, 8);
  assert.deepEqual((await stored(page, "cdraw:@ES#"))[0].points, before.points);
  await page.mouse.click(b.x + 30, b.y, { button: "right" });
  await expect(menu).toBeVisible();
  await h.shot(page, "drawings-menu");
  await page.getByTestId("drawing-menu-backdrop").click({ position: { x: 5, y: 5 } });
  await expect(menu).toHaveCount(0);
});

test("Delete removes the selected drawing, except while typing in a field", async ({ h, context }) => {
  await returning(context);
  const page = await openChart(h);
  const p = await at(page, 0.3, 0.3);
  await pickTool(page, "Lines", "Trend line");
  await drag(page, p, { x: p.x + 150, y: p.y + 60 });
  await expect(page.locator("[data-selected=true]")).toHaveCount(1);
  // Typing into a field: the key is the field's.
  await page.locator("[data-tool=trendline] [data-hit]").click({ button: "right" });
  const text = page.getByRole("menu").getByRole("button", { name: "Choose color" });
  await expect(text).toBeVisible();
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "ES (sample)" }).focus();
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.id = "probe-field";
    document.body.append(input);
    input.focus();
  });
  await page.keyboard.press("Delete");
  await page.keyboard.press("Backspace");
  await expect(drawn(page)).toHaveCount(1);
  await page.evaluate(() => document.getElementById("probe-field")!.remove());
  // Changes less than 500 ms apart merge into one undo step: the delete is a step of
  // its own only when it comes later than that after the drawing was made.
  await page.waitForTimeout(600);
  await page.keyboard.press("Delete");
  await expect(drawn(page)).toHaveCount(0);
  assert.deepEqual(await stored(page, "cdraw:@ES#"), []);
  // And undo brings it back.
  assert.equal(await runAction(page, "undo"), true);
  await expect(drawn(page)).toHaveCount(1);
});

test("the measure band: under one tick it leaves nothing; a kept band goes with its close cross", async ({
  h,
  context,
}) => {
  await returning(context);
  const page = await openChart(h);
  const measure = page.getByRole("button", { name: "Measure (drag)" });
  const p = await at(page, 0.5, 0.5);
  await measure.click();
  await expect(measure).toHaveAttribute("aria-pressed", "true");
  await drag(page, p, { x: p.x + 40, y: p.y }, 3);
  await expect(page.getByTestId("measure-band")).toHaveCount(0);
  await expect(measure).toHaveAttribute("aria-pressed", "false");

  await measure.click();
  await drag(page, p, { x: p.x, y: p.y - 120 }, 6);
  const band = page.getByTestId("measure-band");
  await expect(band).toHaveCount(1);
  assert.ok(Number(await band.getAttribute("data-ticks")) > 1);
  await expect(band).toContainText("→");
  await expect(band).toContainText("%");
  await h.shot(page, "drawings-measure");
  await page.getByTestId("measure-close").click();
  await expect(band).toHaveCount(0);
});

test("a level line is placed on the canvas, dragged to a new price, and opens its menu", async ({ h, context }) => {
  await returning(context);
  const page = await openChart(h);
  const p = await at(page, 0.5, 0.5);
  await pickTool(page, "Lines", "Horizontal line");
  await page.mouse.click(p.x, p.y);
  const [placed] = await stored(page, "draw:@ES#");
  assert.equal(placed.tool, "hline");
  assert.equal(placed.labelSide, "right");
  await drag(page, { x: p.x + 100, y: p.y }, { x: p.x + 100, y: p.y - 80 }, 8);
  await expect
    .poll(async () => (await stored(page, "draw:@ES#"))[0].points[0].price)
    .toBeGreaterThan(placed.points[0].price);
  const moved = (await stored(page, "draw:@ES#"))[0].points[0].price;
  assert.equal(moved % 0.25, 0);
  await page.mouse.click(p.x + 100, p.y - 80, { button: "right" });
  await expect(page.getByRole("menu", { name: "Horizontal line drawing" })).toBeVisible();
  await page.getByRole("menu").getByRole("menuitem", { name: "Remove drawing" }).click();
  assert.deepEqual(await stored(page, "draw:@ES#"), []);
});

test("a drawing menu opened 10 px from the window's right edge fits inside it", async ({ h, context }) => {
  await returning(context);
  const page = await openChart(h);
  const p = await at(page, 0.3, 0.3);
  await pickTool(page, "Lines", "Trend line");
  await drag(page, p, { x: p.x + 150, y: p.y + 60 });
  const width = page.viewportSize()!.width;
  await page.locator("[data-tool=trendline] [data-hit]").evaluate((el, x) => {
    el.dispatchEvent(
      new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: 300 }),
    );
  }, width - 10);
  const menu = page.getByRole("menu", { name: "Trend line drawing" });
  const box = (await menu.boundingBox())!;
  assert.equal(Math.round(box.x), width - 232);
  assert.ok(box.x + box.width <= width - 4, `menu ends at ${box.x + box.width}`);
  // A trend line offers only the width and the dash.
  await expect(menu.getByRole("group", { name: "Width" })).toHaveCount(1);
  await expect(menu.getByRole("switch")).toHaveCount(1);
});

test("two pages on one root: a drawing added in one shows in the other, whose undo starts again", async ({
  h,
  context,
}) => {
  await returning(context);
  const a = await openChart(h);
  const b = await openChart(h);
  const pa = await at(a, 0.3, 0.3);
  await pickTool(a, "Lines", "Trend line");
  await drag(a, pa, { x: pa.x + 150, y: pa.y + 60 });
  await expect(drawn(b)).toHaveCount(1);
  const pb = await at(b, 0.5, 0.6);
  await pickTool(b, "Arrows & marks", "Mark up");
  await b.mouse.click(pb.x, pb.y);
  await expect(drawn(a)).toHaveCount(2);
  // The other page's history starts again from what it was shown: nothing to undo.
  assert.equal(await runAction(a, "undo"), true);
  await expect(drawn(a)).toHaveCount(2);
  assert.equal(await runAction(b, "undo"), true);
  await expect(drawn(b)).toHaveCount(1);
  await expect(drawn(a)).toHaveCount(1);
  assert.equal(await runAction(b, "redo"), true);
  await expect(drawn(a)).toHaveCount(2);
});
