// The read panel on the sample sessions in a real layout engine: its tabs by
// keyboard, the chart's tab requests, the compass details and Copy read.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { test, type Helpers } from "../support/fixtures";

const nestPage = "/__fixtures/?case=crows-nest";

/** The page at the panel's size, for screenshots a trader would see. */
async function openNest(h: Helpers, query = "") {
  const page = await h.open(`${nestPage}${query}`, { fake: false });
  await page.setViewportSize({ width: 372, height: 900 });
  return page;
}

const selectedTab = (page: Page) => page.locator('[role="tab"][aria-selected="true"]').textContent();
interface NestLog {
  taken: [string, number][];
  copies: string[];
}
const nestLog = (page: Page) => page.evaluate(() => (window as unknown as { __nest: NestLog }).__nest);

test("Tab and Enter walk the tabs, and every tab shows on the sample sessions", async ({ h }) => {
  const page = await openNest(h);
  const tabs = page.getByRole("tab");
  await tabs.first().waitFor();
  assert.deepEqual(await tabs.allTextContents(), ["Read", "Stats", "Levels", "Plan", "Notes", "Learn"]);
  assert.equal(await selectedTab(page), "Read");
  await page.getByTestId("compass").waitFor();
  await h.shot(page, "nest-read");
  await page.getByRole("tabpanel").evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await h.shot(page, "nest-read-figures");

  await tabs.first().focus();
  const names = ["stats", "levels", "plan", "journal", "learn"];
  for (const [i, name] of names.entries()) {
    await page.keyboard.press("Tab");
    const focused = await page.evaluate(() => document.activeElement?.textContent);
    assert.equal(focused, await tabs.nth(i + 1).textContent());
    await page.keyboard.press("Enter");
    assert.equal(await tabs.nth(i + 1).getAttribute("aria-selected"), "true");
    assert.equal(await page.getByRole("tabpanel").getAttribute("data-tab"), name);
    await h.shot(page, `nest-${name}`);
  }
  await page.getByRole("tab", { name: "Notes" }).click();
  await page.getByRole("heading", { name: /^Notes · \d+\/\d+\/\d\d$/ }).waitFor();
});

test("the composite view shows the composite read and its figures", async ({ h }) => {
  const page = await openNest(h, "&composite=1");
  const text = page.getByText(/^Multi-session composite\. The composite POC at \d+\.\d\d is the multi-day/);
  await text.waitFor();
  assert.match(
    (await text.textContent()) ?? "",
    /value \d+\.\d\d–\d+\.\d\d frames balance across the period\. Switch to the Multi view for an actionable day read\.$/,
  );
  assert.equal(await page.getByRole("button", { name: "Balance" }).count(), 0);
  await h.shot(page, "nest-read-composite");
});

test("the read tab's folds answer Enter and its day type opens the glossary", async ({ h }) => {
  const page = await openNest(h);
  const head = page.getByRole("button", { name: "If / then, from the structure" });
  await head.waitFor();
  assert.equal(await head.getAttribute("aria-expanded"), "true");
  await head.focus();
  await page.keyboard.press("Enter");
  assert.equal(await head.getAttribute("aria-expanded"), "false");
  await page.keyboard.press("Enter");
  assert.equal(await head.getAttribute("aria-expanded"), "true");

  await page.getByTitle("What’s a day type?").click();
  assert.equal(await selectedTab(page), "Learn");
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".nest-learn-outlined")].some((el) =>
      /^(day-type|p-shape|b-shape)$/.test((el as HTMLElement).dataset.term ?? ""),
    ),
  );
});

test("requests of the chart open their tab once", async ({ h }) => {
  const page = await openNest(h);
  await page.getByRole("tab").first().waitFor();
  const ask = (name: string) => page.getByRole("button", { name }).click();

  await ask("Ask notes");
  assert.equal(await selectedTab(page), "Notes");
  // The request taken, the trader's own choice holds through later renders.
  await page.getByRole("tab", { name: "Stats" }).click();
  await ask("Ask glossary");
  assert.equal(await selectedTab(page), "Learn");
  await page.getByRole("tab", { name: "Levels" }).click();
  await ask("Ask compass");
  assert.equal(await selectedTab(page), "Read");
  await page.getByTestId("compass").waitFor();
  assert.deepEqual((await nestLog(page)).taken, [
    ["journal", 1],
    ["learn", 1],
    ["compass", 1],
  ]);
  await page.getByRole("tab", { name: "Levels" }).click();
  await ask("Ask notes");
  assert.equal(await selectedTab(page), "Notes");
  await ask("Ask plan");
  assert.equal(await selectedTab(page), "Plan");
  // The plan tab opens a draft and reports the request served, once.
  await page.waitForFunction(() =>
    (window as unknown as { __nest: NestLog }).__nest.taken.some(([k, v]) => k === "plan" && v === 1),
  );
  await page.getByRole("button", { name: "New scenario" }).waitFor({ state: "detached" });
  await h.shot(page, "nest-plan-draft");
  await page.getByRole("tab", { name: "Read" }).click();
  await page.getByRole("tab", { name: "Plan" }).click();
  assert.equal((await nestLog(page)).taken.filter(([k]) => k === "plan").length, 1);
});

test("a tab shows its help card after the pointer rests on it", async ({ h }) => {
  const page = await openNest(h);
  await page.getByRole("tab", { name: "Levels" }).hover();
  const card = page.locator(".vm-help-card");
  await card.waitFor();
  assert.match((await card.textContent()) ?? "", /^LevelsStacks of levels that line up/);
  await h.shot(page, "nest-help-card");
});

test("compass pills open the factors and Escape closes them", async ({ h }) => {
  const page = await openNest(h);
  const compass = page.getByTestId("compass");
  await compass.waitFor();
  const long = compass.getByRole("button", { name: /^Long · / });
  await long.hover();
  const tip = page.locator(".vm-tooltip");
  await tip.waitFor();
  assert.match((await tip.textContent()) ?? "", /^(Two-sided auction|A long entered here|One-timeframing)/);
  assert.equal(await page.getByTestId("compass-details").count(), 0);
  await long.click();
  const details = page.getByTestId("compass-details");
  await details.waitFor();
  assert.match((await details.textContent()) ?? "", /Long · \w+ \([+-]\d+\.\d\d\)/);
  assert.equal(await long.getAttribute("aria-expanded"), "true");
  await h.shot(page, "nest-compass-details");
  await page.keyboard.press("Escape");
  await details.waitFor({ state: "detached" });
  await compass.getByRole("button", { name: /^Short · / }).click();
  await details.waitFor();
  await compass.getByRole("button", { name: /^Short · / }).click();
  await details.waitFor({ state: "detached" });
});

test("Copy read puts the read on the clipboard", async ({ h, context }) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await openNest(h);
  await page.getByRole("button", { name: "Copy read" }).click();
  await page.getByText("Read copied to clipboard").waitFor();
  const text = await page.evaluate(() => navigator.clipboard.readText());
  const lines = text.split("\n");
  assert.match(lines[0]!, /^RTH: .+/);
  assert.match(lines[1]!, /^State: /);
  assert.ok(lines.some((l) => /^Levels: TPOC \d+\.\d\d · VPOC \d+\.\d\d · VA \d+\.\d\d–\d+\.\d\d$/.test(l)));
  assert.ok(lines.every((l) => l.trim() !== ""));
  await h.shot(page, "nest-copied");
});

test("Copy read works without a clipboard interface, through the copy command", async ({ h }) => {
  const page = await openNest(h, "&clipboard=none");
  await page.getByRole("button", { name: "Copy read" }).click();
  await page.getByText("Read copied to clipboard").waitFor();
  const { copies } = await nestLog(page);
  assert.equal(copies.length, 1);
  assert.match(copies[0]!, /^RTH: .+\nState: /);
  assert.equal(await page.locator("textarea").count(), 0, "the copy field is gone again");
});
