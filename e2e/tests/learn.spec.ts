// Term links, the learn tab and the folded sections in a real layout engine.
import assert from "node:assert/strict";
import { test } from "../support/fixtures";

const learnPage = "/__fixtures/?case=learn";

test("a term link opens the learn tab scrolled to its card and outlined", async ({ h }) => {
  const page = await h.open(learnPage, { fake: false });
  const read = page.getByTestId("read");
  await read.waitFor();
  assert.equal(await read.locator("i").count(), 0, "read text is never parsed as markup");
  await h.shot(page, "learn-read-links");
  await read.locator('[data-term-link="looks"]').click();
  const card = page.locator('[data-term="looks"]');
  await card.waitFor();
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-term="looks"]');
    return el?.classList.contains("nest-learn-outlined") ?? false;
  });
  const outline = await card.evaluate((el) => getComputedStyle(el).outlineStyle);
  assert.equal(outline, "solid");
  const box = await card.boundingBox();
  const body = await page.getByTestId("body").boundingBox();
  assert.ok(box && body && box.y >= body.y && box.y + box.height <= body.y + body.height + 1, "card is in view");
  await h.shot(page, "learn-outlined");
  await page.waitForFunction(
    () => !document.querySelector('[data-term="looks"]')?.classList.contains("nest-learn-outlined"),
    null,
    { timeout: 5000 },
  );
});

test("folds answer Tab and Enter, survive a reload and are seen by a second page", async ({ h }) => {
  const page = await h.open(learnPage, { fake: false });
  const head = page.getByRole("button", { name: "Structures" });
  await head.waitFor();
  await page.getByRole("tab", { name: "Learn" }).focus();
  await page.keyboard.press("Tab");
  assert.equal(await head.evaluate((el) => el === document.activeElement), true);
  assert.equal(await head.getAttribute("aria-expanded"), "true");
  await page.keyboard.press("Enter");
  assert.equal(await head.getAttribute("aria-expanded"), "false");
  assert.equal(await page.getByTestId("read").count(), 0);
  await page.reload();
  await page.getByRole("button", { name: "Structures" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Structures" }).getAttribute("aria-expanded"), "false");
  const second = await h.open(learnPage, { fake: false });
  await second.getByRole("button", { name: "Structures" }).waitFor();
  assert.equal(await second.getByRole("button", { name: "Structures" }).getAttribute("aria-expanded"), "false");
  assert.equal(await second.getByRole("button", { name: "Value" }).getAttribute("aria-expanded"), "true");
  await h.shot(second, "learn-folded");
});
