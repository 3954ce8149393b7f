// The shortcuts sheet with real key presses in Chromium.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";

const keymap = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("tp:keymap") ?? "null")?.data ?? null);
const pageKeys = (page: Page) => page.getByTestId("page-keys");

test("rebinding: the first default drops the override, Alt combos are stored, Shift alone waits", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=shortcuts", { fake: false });
  await page.evaluate(() => localStorage.setItem("tp:keymap", JSON.stringify({ v: 1, data: { zoomIn: "i" } })));
  await page.reload();
  const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
  await sheet.waitFor();
  await expect(sheet.getByRole("button", { name: "Reset all to defaults" })).toBeVisible();

  await sheet.getByRole("button", { name: "Zoom in: I" }).click();
  await sheet.getByRole("button", { name: "Zoom in: press a key…" }).waitFor();
  await page.keyboard.press("Shift");
  await sheet.getByRole("button", { name: "Zoom in: press a key…" }).waitFor();
  await page.keyboard.press("+");
  await sheet.getByRole("button", { name: "Zoom in: + / =" }).waitFor();
  assert.deepEqual(await keymap(page), {});
  await expect(sheet.getByRole("button", { name: "Reset all to defaults" })).toHaveCount(0);

  const tool = sheet.getByRole("button", { name: /^Trend line: / });
  await tool.click();
  await page.keyboard.press("Alt+q");
  await sheet.getByRole("button", { name: "Trend line: Alt Q" }).waitFor();
  assert.deepEqual(await keymap(page), { "tool:trendline": "alt+q" });

  // Escape while capturing ends the capture and leaves the sheet open.
  await sheet.getByRole("button", { name: "Toggle VWAP: V" }).click();
  await page.keyboard.press("Escape");
  await sheet.getByRole("button", { name: "Toggle VWAP: V" }).waitFor();
  await expect(sheet).toBeVisible();
  await expect(pageKeys(page)).toHaveText("");

  // Backspace gives a tool back its "Not set".
  await sheet.getByRole("button", { name: "Trend line: Alt Q" }).click();
  await page.keyboard.press("Backspace");
  await sheet.getByRole("button", { name: "Trend line: Not set" }).waitFor();
  assert.deepEqual(await keymap(page), {});
  await expect(pageKeys(page)).toHaveText("");

  // Not capturing: keys reach the page, and Escape closes the sheet.
  await page.keyboard.press("g");
  await expect(pageKeys(page)).toHaveText("g");
  await page.keyboard.press("Escape");
  await expect(sheet).toHaveCount(0);
});

test("refusals: trading keys, the chart's own keys and Cmd/Ctrl combos", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=shortcuts", { fake: false });
  const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
  const ray = sheet.getByRole("button", { name: /^Horizontal ray: / });
  await ray.click();
  await page.keyboard.press("b");
  const alert = sheet.getByRole("alert");
  await expect(alert).toHaveText('"B" is a trading hotkey. Pick another key.');
  await page.keyboard.press("m");
  await expect(alert).toHaveText('"M" is the chart\'s own key for Toggle multi / composite view. Pick another key.');
  await ray.scrollIntoViewIfNeeded();
  await page.mouse.move(0, 0);
  await h.shot(page, "shortcuts-sheet-refusal");
  await page.keyboard.press("Control+k");
  await expect(alert).toHaveText("Cmd/Ctrl combos are reserved for system shortcuts.");
  await sheet.getByRole("button", { name: "Horizontal ray: press a key…" }).waitFor();
  assert.equal(await keymap(page), null);
  await expect(pageKeys(page)).toHaveText("");

  // Another row takes over the capture and the refusal goes.
  await sheet.getByRole("button", { name: "Toggle replay: R" }).click();
  await expect(sheet.getByRole("alert")).toHaveCount(0);
  await page.keyboard.press("m");
  await expect(sheet.getByRole("alert")).toHaveText(
    '"M" is already used by Toggle multi / composite view. Clear that one first, or pick another key.',
  );
  await page.keyboard.press("Escape");
  await sheet.getByRole("button", { name: "Toggle replay: R" }).waitFor();
  await sheet.evaluate((el) => el.querySelector(".vm-modal-body")?.scrollTo(0, 0));
  await page.mouse.move(0, 0);
  await h.shot(page, "shortcuts-sheet");
});
