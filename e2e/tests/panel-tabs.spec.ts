// The stats, levels and plan tabs on records built from the sample sessions.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { test, type Helpers } from "../support/fixtures";

const tabsPage = "/__fixtures/?case=panel-tabs";

async function openTab(h: Helpers, name: "Stats" | "Levels" | "Plan" | "Figures"): Promise<Page> {
  const page = await h.open(tabsPage, { fake: false });
  await page.getByRole("tab", { name }).click();
  return page;
}

test("the stats tab shows base rates, analog days and the balance map", async ({ h }) => {
  const page = await openTab(h, "Stats");
  await page.getByRole("button", { name: "What happened next" }).waitFor();
  await page.getByRole("button", { name: /Analog days/ }).waitFor();
  assert.ok((await page.locator("[data-rate]").count()) > 0, "base-rate rows");
  await page.getByText("This session is still developing: matched on the profile so far.").waitFor();
  await h.shot(page, "panel-stats");
  await page.getByRole("button", { name: /Analog days/ }).evaluate((el) => el.scrollIntoView());
  await h.shot(page, "panel-stats-analogs");
  await page.getByRole("button", { name: "Balance map" }).evaluate((el) => el.scrollIntoView());
  await h.shot(page, "panel-stats-balance-map");
  await page.getByTitle("Replay this day on the chart from the 9:30 ET open").first().click();
  await page
    .getByTestId("lines")
    .getByText(/^replay \d+$/)
    .waitFor();
});

test("a level row click adds a level line", async ({ h }) => {
  const page = await openTab(h, "Levels");
  await page.getByRole("button", { name: /Key levels/ }).waitFor();
  await h.shot(page, "panel-levels");
  await page.getByRole("button", { name: /Magnet map/ }).evaluate((el) => el.scrollIntoView());
  await h.shot(page, "panel-levels-magnets");
  await page.getByRole("button", { name: /Key levels/ }).evaluate((el) => el.scrollIntoView());
  await h.shot(page, "panel-levels-key");
  const lines = page.getByTestId("lines");
  await page.locator("button.nest-key-level").first().click();
  await lines.locator("li").first().waitFor();
  assert.match((await lines.locator("li").first().textContent()) ?? "", /^\S.* @ \d+\.\d{2}$/, "key level, no flag");
  await page.locator("button.nest-magnet").first().click();
  await lines.locator("li").nth(1).waitFor();
  assert.match((await lines.locator("li").nth(1).textContent()) ?? "", / \(levels\)$/, "magnet row sets the flag");
});

test("Tab and Enter fold the levels sections, and the fold is kept after a reload", async ({ h }) => {
  const page = await openTab(h, "Levels");
  const heads = page.locator(".nest-fold-head");
  await heads.first().waitFor();
  await page.getByTestId("ask-plan").focus();
  await page.keyboard.press("Tab");
  const first = heads.first();
  assert.equal(await first.evaluate((el) => el === document.activeElement), true);
  const title = (await first.locator(".nest-fold-title").textContent()) ?? "";
  assert.equal(await first.getAttribute("aria-expanded"), "true");
  await page.keyboard.press("Enter");
  assert.equal(await first.getAttribute("aria-expanded"), "false");
  // Tab moves to the next section's header, not into the folded body.
  await page.keyboard.press("Tab");
  const next = heads.nth(1);
  assert.equal(await next.evaluate((el) => el === document.activeElement), true);
  await page.keyboard.press("Enter");
  assert.equal(await next.getAttribute("aria-expanded"), "false");
  await page.keyboard.press("Enter");
  assert.equal(await next.getAttribute("aria-expanded"), "true");
  await page.reload();
  await page.getByRole("tab", { name: "Levels" }).click();
  const again = page.locator(".nest-fold-head", { hasText: title });
  await again.waitFor();
  assert.equal(await again.getAttribute("aria-expanded"), "false");
  assert.equal(await page.locator(".nest-fold-head").nth(1).getAttribute("aria-expanded"), "true");
});

test("Enter arms and Escape cancels in the scenario editor; a failed arm names the missing handle", async ({ h }) => {
  const page = await openTab(h, "Plan");
  await page.getByText("Battle plan").waitFor();
  await h.shot(page, "panel-plan");
  const cards = page.locator("[data-plan]");
  const before = await cards.count();

  await page.getByRole("button", { name: "New scenario" }).click();
  const title = page.getByPlaceholder("Scenario title");
  await title.waitFor();
  assert.equal(await title.evaluate((el) => el === document.activeElement), true, "title focused on opening");
  await title.fill("Escaped idea");
  await page.keyboard.press("Escape");
  await page.getByRole("form", { name: "Scenario editor" }).waitFor({ state: "detached" });
  assert.equal(await cards.count(), before);

  await page.getByRole("button", { name: "New scenario" }).click();
  await page.getByPlaceholder("Scenario title").fill("Look above VAH and fail");
  await page.getByRole("button", { name: "+ target" }).click();
  await h.shot(page, "panel-plan-editor");
  await page.getByPlaceholder("Scenario title").press("Enter");
  await page.locator(".vm-toast", { hasText: "Armed: Look above VAH and fail" }).waitFor();
  const card = cards.filter({ hasText: "Look above VAH and fail" });
  await card.locator(".plan-chip", { hasText: "Armed" }).waitFor();
  assert.match((await card.textContent()) ?? "", /Targets: .*from here/);
  assert.equal(await card.getByRole("button", { name: "Delete" }).count(), 0);

  await page.getByRole("button", { name: "New scenario" }).click();
  await page.getByPlaceholder("Scenario title").fill("Overnight high break");
  await page.getByLabel("Level").first().selectOption("on-high");
  await page.getByRole("button", { name: "Save draft" }).click();
  const draft = cards.filter({ hasText: "Overnight high break" });
  await draft.getByRole("button", { name: "Arm" }).click();
  await page.locator(".vm-toast", { hasText: "Cannot arm yet: no value for on high" }).waitFor();
  assert.equal(await draft.locator(".plan-chip").textContent(), "Draft");
  await h.shot(page, "panel-plan-refused");
});

test("a plan request opens the editor once", async ({ h }) => {
  const page = await openTab(h, "Plan");
  await page.getByTestId("ask-plan").click();
  const form = page.getByRole("form", { name: "Scenario editor" });
  await form.waitFor();
  await page.getByRole("button", { name: "Cancel (Esc)" }).click();
  await form.waitFor({ state: "detached" });
  await page.getByRole("tab", { name: "Stats" }).click();
  await page.getByRole("tab", { name: "Plan" }).click();
  await page.getByText("Battle plan").waitFor();
  assert.equal(await form.count(), 0, "a served request does not open the editor again");
});

test("the session figures list value, balance and the periods", async ({ h }) => {
  const page = await openTab(h, "Figures");
  await page.getByText("Current session").waitFor();
  const spread = page.locator(".nest-kv", { hasText: "Std period" }).locator(".nest-kv-v");
  assert.match((await spread.textContent()) ?? "", /^\d+\.\d{2}$/);
  assert.ok((await page.locator(".nest-periods tbody tr").count()) > 0);
  await h.shot(page, "panel-session-figures");
});
