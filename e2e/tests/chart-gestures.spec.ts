// The TPO canvas's gestures in a real browser (e2e/fixtures/chart-gestures-case.tsx):
// the wheel zooms about the pointer without scrolling the page, a drag pans, Shift
// and a double click fit everything, a right click reports the column, the keep/undo
// bar keeps its clicks, pointer moves never repaint, and two charts of one dataset
// keep their own cameras through a remount.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { test } from "../support/fixtures";

interface Cam {
  scale: number;
  tx: number;
  ty: number;
}
type GestWindow = Window & {
  __gest: {
    paints: Record<string, number>;
    last: Record<
      string,
      { camera: Cam; result: { pricePx: number; plot: { left: number; right: number; top: number; bottom: number } } }
    >;
    events: { kind: string; args: unknown[] }[];
    fitAllScale(label: string): number;
    setHoverCards(on: boolean): void;
  };
};

test.use({ viewport: { width: 1300, height: 760 } });

async function ready(page: Page, label = "main") {
  await page.waitForFunction((l) => !!(window as unknown as GestWindow).__gest?.last[l]?.camera, label);
  await page.evaluate(() => document.fonts.ready);
}
const camera = (page: Page, label = "main") =>
  page.evaluate((l) => (window as unknown as GestWindow).__gest.last[l].camera, label);
const paints = (page: Page, label = "main") =>
  page.evaluate((l) => (window as unknown as GestWindow).__gest.paints[l] ?? 0, label);
const events = (page: Page, kind: string) =>
  page.evaluate((k) => (window as unknown as GestWindow).__gest.events.filter((e) => e.kind === k), kind);
/** Waits for the frame a gesture asked for. */
const frame = (page: Page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(null)))));
const priceAt = (c: Cam, y: number, pricePx: number) => -((y - c.ty) / c.scale) / pricePx;

test("the wheel zooms about the pointer and the page stays put; a drag pans", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=chart-gestures", { fake: {} });
  await ready(page);
  const box = (await page.getByTestId("tpo-canvas").boundingBox())!;
  const before = await camera(page);
  const pricePx = await page.evaluate(() => (window as unknown as GestWindow).__gest.last.main.result.pricePx);
  const px = box.x + 500;
  const py = box.y + 300;
  await page.mouse.move(px, py);
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -240);
  await frame(page);
  const zoomed = await camera(page);
  assert.ok(zoomed.scale > before.scale * 1.5, `scale ${before.scale} -> ${zoomed.scale}`);
  assert.ok(Math.abs(priceAt(zoomed, 300, pricePx) - priceAt(before, 300, pricePx)) < 1e-6, "price under the pointer");
  assert.ok(Math.abs((500 - zoomed.tx) / zoomed.scale - (500 - before.tx) / before.scale) < 1e-6, "world x under it");
  assert.equal(await page.evaluate(() => window.scrollY), 0, "the page did not scroll");
  await page.waitForSelector("[data-testid=tpo-crosshair]");
  await h.shot(page, "chart-gestures-zoomed-crosshair");

  await page.mouse.down();
  await page.mouse.move(px + 120, py + 40, { steps: 6 });
  await page.mouse.up();
  await frame(page);
  const panned = await camera(page);
  assert.ok(Math.abs(panned.tx - zoomed.tx - 120) < 0.5 && Math.abs(panned.ty - zoomed.ty - 40) < 0.5, "panned");
  assert.equal(panned.scale, zoomed.scale);
  await h.shot(page, "chart-gestures-panned");
});

test("Shift and a double click fit everything; a right click reports the day column", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=chart-gestures", { fake: {} });
  await ready(page);
  const box = (await page.getByTestId("tpo-canvas").boundingBox())!;
  await page.mouse.move(box.x + 600, box.y + 300);
  await page.mouse.wheel(0, -400);
  await frame(page);
  await page.keyboard.down("Shift");
  await page.mouse.dblclick(box.x + 600, box.y + 300);
  await page.keyboard.up("Shift");
  await frame(page);
  const all = await page.evaluate(() => (window as unknown as GestWindow).__gest.fitAllScale("main"));
  assert.ok(Math.abs((await camera(page)).scale - all) < 1e-9, "fit all");
  await h.shot(page, "chart-gestures-fit-all");

  // Back to the recent days, then a right click on the newest day's first column.
  await page.mouse.dblclick(box.x + 600, box.y + 300);
  await frame(page);
  const target = await page.evaluate(() => {
    const g = (window as unknown as GestWindow).__gest.last.main as unknown as {
      camera: Cam;
      result: { layout: { cols: { x: number; w: number; setId?: string; date?: string; composite: boolean }[] } };
    };
    const col = g.result.layout.cols.filter((c) => !c.composite).at(-1)!;
    return { x: (col.x + col.w / 2) * g.camera.scale + g.camera.tx, setId: col.setId, date: col.date };
  });
  await page.mouse.click(box.x + target.x, box.y + 200, { button: "right" });
  const ctx = await events(page, "context");
  assert.equal(ctx.length, 1);
  const at = ctx[0].args[0] as { x: number; y: number; price?: number; col?: { setId: string; date: string } };
  assert.deepEqual(at.col && { setId: at.col.setId, date: at.col.date }, { setId: target.setId, date: target.date });
  assert.equal(typeof at.price, "number");
  assert.equal(Math.round(at.x), Math.round(box.x + target.x));
});

test("the keep/undo bar keeps its clicks off the chart, and pointer moves never repaint", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=chart-gestures", { fake: {} });
  await ready(page);
  const bar = page.getByTestId("tpo-keep-bar");
  await bar.waitFor();
  const before = await camera(page);
  const paintsBefore = await paints(page);
  await bar.getByRole("button", { name: "Keep" }).click();
  await bar.getByRole("button", { name: "Undo" }).dblclick();
  await bar.getByRole("button", { name: "Undo" }).click({ button: "right" });
  await frame(page);
  assert.equal((await events(page, "keep")).length, 1);
  assert.ok((await events(page, "undo")).length >= 2);
  assert.equal((await events(page, "context")).length, 0, "no right click reached the chart");
  assert.deepEqual(await camera(page), before, "no double click reached the chart");
  assert.equal(await paints(page), paintsBefore);

  const box = (await page.getByTestId("tpo-canvas").boundingBox())!;
  // 60 moves across rows and columns (bench/tpo-paint/browser.mjs makes 200, with their timings).
  for (let i = 0; i < 60; i++) await page.mouse.move(box.x + 100 + i * 13, box.y + 150 + (i % 20) * 15);
  await frame(page);
  assert.equal(await paints(page), paintsBefore, "pointer moves painted the canvas");
  assert.ok((await events(page, "hover")).length > 10, "the hover price followed the pointer");
  await page.waitForSelector("[data-testid=tpo-crosshair]");
});

test("two charts of one dataset keep their own cameras through a remount", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=chart-gestures&two=1", { fake: {} });
  await ready(page, "left");
  await ready(page, "right");
  const boxes = await page.getByTestId("tpo-canvas").evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x, y: r.y };
    }),
  );
  await page.mouse.move(boxes[0].x + 200, boxes[0].y + 250);
  await page.mouse.wheel(0, -300);
  await page.mouse.move(boxes[1].x + 200, boxes[1].y + 250);
  await page.mouse.down();
  await page.mouse.move(boxes[1].x + 140, boxes[1].y + 330, { steps: 4 });
  await page.mouse.up();
  await frame(page);
  const left = await camera(page, "left");
  const right = await camera(page, "right");
  assert.notDeepEqual(left, right);
  await page.getByRole("button", { name: "Remount" }).click();
  await page.waitForFunction(() => ((window as unknown as GestWindow).__gest.paints.left ?? 0) > 1);
  await page.waitForFunction(
    ([l]) => JSON.stringify((window as unknown as GestWindow).__gest.last.left.camera) === l,
    [JSON.stringify(left)],
  );
  assert.deepEqual(await camera(page, "right"), right);
  await h.shot(page, "chart-gestures-two-charts");
});

test("the hover-card switch reaches every chart of this window and of another", async ({ h, context }) => {
  const one = await h.open("/__fixtures/?case=chart-gestures&two=1", { fake: {} });
  await ready(one, "left");
  const other = await h.open("/__fixtures/?case=chart-gestures", { fake: {} });
  await ready(other);
  const states = (p: Page) =>
    p.locator("[data-hover-cards]").evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.hoverCards));
  assert.deepEqual(await states(one), ["1", "1"]);
  await one.evaluate(() => (window as unknown as GestWindow).__gest.setHoverCards(false));
  await one.waitForFunction(() => [...document.querySelectorAll("[data-hover-cards='0']")].length === 2);
  await other.waitForFunction(() => document.querySelector("[data-hover-cards='0']") !== null);
  assert.equal(await one.evaluate(() => localStorage.getItem("tp:hover-cards")), "0");
  await other.evaluate(() => (window as unknown as GestWindow).__gest.setHoverCards(true));
  await one.waitForFunction(() => [...document.querySelectorAll("[data-hover-cards='1']")].length === 2);
  void context;
});

test("a reference line's card shows at once under the pointer; a level drag previews and moves the level", async ({
  h,
}) => {
  const page = await h.open("/__fixtures/?case=chart-gestures", { fake: {} });
  await ready(page);
  const box = (await page.getByTestId("tpo-canvas").boundingBox())!;
  const yAt = (price: number) =>
    page.evaluate((p) => {
      const l = (window as unknown as GestWindow).__gest.last.main;
      return -p * l.result.pricePx * l.camera.scale + l.camera.ty;
    }, price);
  // The fixture's reference line and level stand on the first column of the newest day.
  const { poc, vah } = await page.evaluate(() => {
    const l = (window as unknown as GestWindow).__gest.last.main as unknown as {
      result: { layout: { cols: { date?: string; profile: { poc: number; vah: number } }[] } };
    };
    const cols = l.result.layout.cols;
    const first = cols.find((c) => c.date === cols[cols.length - 1].date)!;
    return { poc: first.profile.poc, vah: first.profile.vah };
  });
  // Zoom about the newest day so that its value-area high and point of control stand apart.
  await page.mouse.move(box.x + 1000, box.y + (await yAt(poc)));
  await page.mouse.wheel(0, -400);
  await frame(page);
  const pocY = await yAt(poc);
  await page.mouse.move(box.x + 300, box.y + pocY + 2);
  const card = page.locator(".vm-hover-card");
  await card.waitFor();
  assert.match(await card.locator(".vm-hover-card-title").innerText(), /^POC · \d+\.\d\d$/);
  await h.shot(page, "chart-gestures-reference-card");

  // The level "My level" at the value-area high: a drag holds the camera and moves the level.
  const before = await camera(page);
  const levelY = await yAt(vah);
  await page.mouse.move(box.x + 300, box.y + levelY);
  await page.mouse.down();
  await page.mouse.move(box.x + 300, box.y + levelY + 60, { steps: 6 });
  await frame(page);
  await h.shot(page, "chart-gestures-level-preview");
  await page.mouse.up();
  await frame(page);
  assert.deepEqual(await camera(page), before, "a level drag does not pan");
  const updates = await events(page, "update");
  assert.equal(updates.length, 1);
  const [id, patch] = updates[0].args as [string, { points: { price: number }[] }];
  assert.equal(id, "d:1");
  assert.ok(patch.points[0].price < vah, `moved down from ${vah} to ${patch.points[0].price}`);
});
