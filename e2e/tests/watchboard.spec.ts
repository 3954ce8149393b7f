// The watchboard in a real layout engine, driven by the keyboard: the add field,
// the remove buttons, a full board, and a refused code.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";

const boardPage = "/__fixtures/?case=watchboard";

async function openBoard(h: Helpers) {
  const page = await h.open(boardPage, { fake: false });
  await page.getByRole("list").waitFor();
  return page;
}

const rowNames = (page: Page) =>
  page.getByRole("listitem").evaluateAll((rows) => rows.map((r) => r.getAttribute("aria-label")));

const focusedLabel = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el ? el.getAttribute("aria-label") || el.textContent : null;
  });

/** Opens the add field from its button with the keyboard and types a code. */
async function typeCode(page: Page, code: string) {
  await page.getByRole("button", { name: "Add symbol" }).focus();
  await page.keyboard.press("Enter");
  assert.equal(await focusedLabel(page), "Symbol to watch");
  await page.keyboard.type(code);
}

test("shows the chart's row and the watched symbols with their glances", async ({ h }) => {
  const page = await openBoard(h);
  assert.deepEqual(await rowNames(page), ["ES", "NQ", "CL", "GC", "RTY"]);
  const rows = page.getByRole("listitem");
  for (let i = 0; i < 4; i++) {
    assert.ok((await rows.nth(i).locator(".vm-watch-pill").count()) >= 3, `row ${i} has its pills`);
  }
  await expect(rows.nth(4)).toContainText("Loading…");
  await expect(page.getByText("Rows beyond the chart fill when the live feed is connected.")).toBeVisible();
  await page.setViewportSize({ width: 820, height: 330 });
  await h.shot(page, "watchboard");
});

test("watch symbols are added and removed by keyboard", async ({ h }) => {
  const page = await openBoard(h);
  await typeCode(page, "ym");
  await expect(page.getByRole("textbox", { name: "Symbol to watch" })).toHaveValue("YM");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("textbox")).toHaveCount(0);
  assert.deepEqual(await rowNames(page), ["ES", "NQ", "CL", "GC", "RTY", "YM"]);
  await expect(page.getByRole("listitem", { name: "YM" })).toContainText("Waiting for the feed");

  // Escape closes the field and forgets what was typed.
  await typeCode(page, "zn");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("textbox")).toHaveCount(0);
  await typeCode(page, "");
  await expect(page.getByRole("textbox")).toHaveValue("");
  await page.keyboard.press("Escape");

  // The remove button comes into view with the keyboard focus on its row.
  await page.getByRole("button", { name: "CL", exact: true }).focus();
  await page.keyboard.press("Tab");
  assert.equal(await focusedLabel(page), "Remove CL from the watchlist");
  await expect(page.getByRole("button", { name: "Remove CL from the watchlist" })).toBeVisible();
  await page.keyboard.press("Enter");
  assert.deepEqual(await rowNames(page), ["ES", "NQ", "GC", "RTY", "YM"]);

  // Enter on a watched symbol loads it on the chart; the chart's own row does nothing.
  await page.getByRole("button", { name: "NQ", exact: true }).focus();
  await page.keyboard.press("Enter");
  await expect(page.getByTestId("picked")).toHaveText("picked: NQ");
  await page.getByRole("button", { name: "ES", exact: true }).focus();
  await page.keyboard.press("Enter");
  await expect(page.getByTestId("picked")).toHaveText("picked: NQ");
});

test("a code with a hyphen is refused and a full board disables adding", async ({ h }) => {
  const page = await openBoard(h);
  await typeCode(page, "es-1");
  const field = page.getByRole("textbox", { name: "Symbol to watch" });
  await expect(field).toHaveValue("ES-1");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("status")).toHaveText("A code is 1 to 6 letters or digits.");
  await expect(field).toBeVisible();
  assert.equal((await rowNames(page)).length, 5);
  await page.keyboard.press("Escape");

  for (const code of ["ZN", "ZB", "6E", "M2K"]) {
    await typeCode(page, code);
    await page.keyboard.press("Enter");
  }
  assert.deepEqual(await rowNames(page), ["ES", "NQ", "CL", "GC", "RTY", "ZN", "ZB", "6E", "M2K"]);
  const full = page.getByRole("button", { name: "Board is full (8)" });
  await expect(full).toBeDisabled();
  await expect(page.getByRole("button", { name: "Add symbol" })).toHaveCount(0);
});
