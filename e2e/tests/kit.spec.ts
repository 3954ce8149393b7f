// The UI kit in a real layout engine: focus trap, tooltip clamping, toasts and core events.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { test, type Helpers } from "../support/fixtures";

const kitPage = "/__fixtures/?case=kit";

async function openKit(h: Helpers) {
  const page = await h.open(kitPage, { fake: { label: "main" } });
  await page.getByText("open dialog").waitFor();
  return page;
}

const focusedName = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el ? el.getAttribute("aria-label") || el.textContent || el.tagName : null;
  });

test("the dialog keeps Tab inside, closes on Escape and gives the focus back", async ({ h }) => {
  const page = await openKit(h);
  await page.getByText("open dialog").click();
  await page.getByRole("dialog", { name: "Settings" }).waitFor();
  assert.equal(await focusedName(page), "Close");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focusedName(page), "Save");
  await page.keyboard.press("Tab");
  assert.equal(await focusedName(page), "Close");
  await page.keyboard.press("Tab");
  assert.equal(await focusedName(page), "Name");
  await page.keyboard.press("Tab"); // the disabled button is passed over
  assert.equal(await focusedName(page), "Save");
  await page.keyboard.press("Tab");
  assert.equal(await focusedName(page), "Close");
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").waitFor({ state: "detached" });
  assert.equal(await focusedName(page), "open dialog");
});

test("a press on the dimmed page closes the dialog, a press inside does not", async ({ h }) => {
  const page = await openKit(h);
  await page.getByText("open dialog").click();
  const dialog = page.getByRole("dialog");
  await dialog.click({ position: { x: 20, y: 60 } });
  assert.equal(await dialog.count(), 1);
  await page.mouse.click(5, 700);
  await dialog.waitFor({ state: "detached" });
});

test("tooltips stay 8 px inside the window and flip below near the top", async ({ h }) => {
  const page = await openKit(h);
  const width = await page.evaluate(() => window.innerWidth);

  const corner = page.getByRole("button", { name: "corner" });
  await corner.hover();
  const tip = page.getByRole("tooltip");
  await tip.waitFor();
  await page.waitForFunction(
    () => document.querySelector<HTMLElement>("[role=tooltip]")?.style.visibility === "visible",
  );
  const cb = (await corner.boundingBox())!;
  const tb = (await tip.boundingBox())!;
  assert.ok(Math.abs(tb.x - 8) < 1, `left edge at ${tb.x}`);
  assert.ok(tb.y >= cb.y + cb.height + 7.5, "near the top the tip goes below");

  await page.mouse.move(600, 600);
  await tip.waitFor({ state: "detached" });

  const right = page.getByRole("button", { name: "right" });
  await right.hover();
  await page.waitForFunction(
    () => document.querySelector<HTMLElement>("[role=tooltip]")?.style.visibility === "visible",
  );
  const rb = (await right.boundingBox())!;
  const tb2 = (await page.getByRole("tooltip").boundingBox())!;
  assert.ok(Math.abs(tb2.x + tb2.width - (width - 8)) < 1, `right edge at ${tb2.x + tb2.width} of ${width}`);
  assert.ok(tb2.y + tb2.height <= rb.y - 7.5, "further down the tip goes above");
});

test("toasts leave after their time or when dismissed", async ({ h }) => {
  const page = await openKit(h);
  await page.getByText("toast short").click();
  const short = page.getByText("Levels saved.");
  await short.waitFor();
  await short.waitFor({ state: "detached", timeout: 3_000 });
  await page.getByText("toast persist").click();
  await page.getByText("The feed stopped.").waitFor();
  await page.waitForTimeout(400);
  await page.getByRole("button", { name: "Dismiss" }).click();
  await page.getByText("The feed stopped.").waitFor({ state: "detached" });
});

test("core events reach a listener until it unlistens", async ({ h }) => {
  const page = await openKit(h);
  await page.waitForFunction(() => window.__vmFake.listening.has("vm-menu"));
  assert.equal(await page.evaluate(() => window.__vmFake.emit("vm-menu", "about")), true);
  await page.getByTestId("menu").getByText("about").waitFor();
  await page.getByText("stop menu").click();
  await page.waitForFunction(() => !window.__vmFake.listening.has("vm-menu"));
  assert.equal(await page.evaluate(() => window.__vmFake.emit("vm-menu", "late")), false);
  assert.equal(await page.getByTestId("menu").textContent(), "about");
});
