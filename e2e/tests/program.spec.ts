// The built program's own page, with and without a core behind it.
import assert from "node:assert/strict";
import { test, type Helpers } from "../support/fixtures";

test("outside the program the page says so and calls itself main", async ({ h }) => {
  const page = await h.open("/", { fake: false });
  await page.getByText("Running outside the program.").waitFor();
  assert.equal(await page.getByTestId("window-label").textContent(), "Window: main");
});

test("inside the program the page asks the core once and shows its label", async ({ h }) => {
  const page = await h.open("/", { fake: { label: "chart-3" } });
  await page.getByText("TolvaneProfile core online").waitFor();
  assert.equal(await page.getByTestId("window-label").textContent(), "Window: chart-3");
  const pings = await page.evaluate(() => window.__vmFake.callsOf("ping").length);
  assert.equal(pings, 1);
});

test("a failing core answer is shown as its sentence", async ({ h }) => {
  const page = await h.open("/", { fake: { errors: { ping: "The core is busy." } } });
  await page.getByText("Core did not answer: The core is busy.").waitFor();
});

test("the program's scripts carry no fake core", async ({ h }) => {
  const scripts = h.programScripts();
  assert.ok(scripts.length > 0, "no built scripts found in dist/assets");
  for (const text of scripts) {
    assert.ok(!text.includes("A window labelled"), "the fake core was bundled into the program");
    assert.ok(!text.includes("__VM_FAKE_CONFIG__"), "the fake core init was bundled into the program");
  }
});
