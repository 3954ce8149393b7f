// The built program's own page, with and without a core behind it.
import assert from "node:assert/strict";
import { test } from "../support/fixtures";

test("outside the program the page runs as the main window without a Quit button", async ({ h }) => {
  const page = await h.open("/?view=grid", { fake: false });
  await page.getByText("Welcome aboard Vellamont").waitFor();
  await page.getByRole("button", { name: "Decline" }).click();
  await page.getByRole("button", { name: "Back to the terms" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Quit Vellamont" }).count(), 0);
  await page.getByRole("button", { name: "Back to the terms" }).click();
  await page.getByRole("checkbox", { name: "I have read and agree to these terms" }).check();
  await page.getByRole("button", { name: "I agree" }).click();
  // The grid query is for extra windows only: the main window opens its first chart.
  const chart = page.getByRole("region", { name: "TPO chart" });
  await chart.waitFor();
  assert.equal(await chart.getAttribute("data-chart-label"), "main");
  assert.equal(await chart.getAttribute("data-prefs-key"), "tp:prefs");
  assert.equal(await page.getByRole("tabpanel").getAttribute("aria-label"), "ES");
});

test("the program's scripts carry no fake core", async ({ h }) => {
  const scripts = h.programScripts();
  assert.ok(scripts.length > 0, "no built scripts found in dist/assets");
  for (const text of scripts) {
    assert.ok(!text.includes("A window labelled"), "the fake core was bundled into the program");
    assert.ok(!text.includes("__VM_FAKE_CONFIG__"), "the fake core init was bundled into the program");
  }
});
