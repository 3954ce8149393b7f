// The symbol picker driven by the keyboard in a real browser.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test, type Helpers } from "../support/fixtures";

async function openPicker(h: Helpers, listed = false) {
  const page = await h.open(`/__fixtures/?case=symbol-picker${listed ? "&listed=1" : ""}`, { fake: false });
  await page.getByRole("button", { name: "open picker" }).click();
  await page.getByRole("dialog", { name: "Symbol search" }).waitFor();
  return page;
}

const input = (page: Page) => page.getByRole("dialog", { name: "Symbol search" }).getByRole("textbox");
const highlighted = (page: Page) => page.locator('[role=option][aria-selected="true"] .vm-sym-code').allTextContents();
const picked = (page: Page) => page.getByTestId("picked");

test("focus on open, arrows stop at both ends, Enter picks the highlighted row", async ({ h }) => {
  const page = await openPicker(h);
  await expect(input(page)).toBeFocused();
  assert.deepEqual(await highlighted(page), []);
  await page.keyboard.type("gold");
  assert.deepEqual(await highlighted(page), ["GC"]);
  await page.keyboard.press("ArrowUp");
  assert.deepEqual(await highlighted(page), ["GC"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  assert.deepEqual(await highlighted(page), ["MGC"]);
  await h.shot(page, "symbol-picker");
  await page.keyboard.press("Enter");
  await expect(picked(page)).toHaveText("MGC");
  await expect(page.getByRole("dialog")).toHaveCount(0);
});

test("Enter on a tab without a match switches to All; Escape closes", async ({ h }) => {
  const page = await openPicker(h);
  await page.getByRole("tab", { name: "Rates" }).click();
  await input(page).fill("ES");
  await page.getByRole("button", { name: "No match in Rates. Search all" }).waitFor();
  await page.keyboard.press("ArrowDown"); // no rows on this tab: nothing happens
  assert.deepEqual(await highlighted(page), []);
  await page.keyboard.press("Enter");
  await expect(page.getByRole("tab", { name: "All" })).toHaveAttribute("aria-selected", "true");
  await expect(page.getByRole("dialog")).toHaveCount(1);
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await expect(picked(page)).toHaveText("none");
});

test("recents show only on All, and a typed contract is picked or refused", async ({ h }) => {
  const page = await openPicker(h);
  await input(page).fill("CL");
  await page.getByText("Recent").waitFor();
  assert.deepEqual(await highlighted(page), ["CLQ6"]);
  await page.getByRole("tab", { name: "Energy" }).click();
  await expect(page.getByText("Recent")).toHaveCount(0);
  await input(page).fill("ESZ9");
  await page.getByText("connect this contract").waitFor();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("alert")).toHaveText("ESZ9 expired in December 2019.");
  await input(page).fill("ESM6");
  await expect(page.getByRole("alert")).toHaveCount(0);
  await page.keyboard.press("Enter");
  await expect(picked(page)).toHaveText("ESM6");
});

test("listed only: ESM6 cannot be picked and no unlisted recent shows", async ({ h }) => {
  const page = await openPicker(h, true);
  await expect(input(page)).toHaveAttribute("placeholder", "Search futures");
  await input(page).fill("CL");
  await expect(page.getByText("Recent")).toHaveCount(0);
  await input(page).fill("ESM6");
  await page.getByText("Only the listed futures for now.").waitFor();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("dialog")).toHaveCount(1);
  await expect(picked(page)).toHaveText("none");
  await page.mouse.click(5, 5); // the backdrop
  await expect(page.getByRole("dialog")).toHaveCount(0);
});
