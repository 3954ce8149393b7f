// The debrief card over a fake replay: keyboard answers, the transport lock, the
// drag kept inside the chart area and remembered, and the drafted journal entry.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";

const quizPage = "/__fixtures/?case=moment-quiz";

async function openQuiz(h: { open(p: string, o?: { fake?: false }): Promise<Page> }): Promise<Page> {
  const page = await h.open(quizPage, { fake: false });
  await page.getByRole("dialog", { name: "Debrief" }).waitFor();
  return page;
}

const lock = (page: Page) => page.getByTestId("lock");
const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? "");

test("three passes by keyboard, the transport locked until each read", async ({ h }) => {
  const page = await openQuiz(h);
  const card = page.getByRole("dialog", { name: "Debrief" });
  await expect(card.getByText("moment 1/3")).toBeVisible();
  await expect(lock(page)).toHaveText("Transport locked");
  assert.equal(await page.getByRole("button", { name: "Play" }).isDisabled(), true);
  await expect(page.getByTestId("jumps")).toHaveText("jumps 1");

  for (let i = 0; i < 3; i++) {
    await expect(lock(page)).toHaveText("Transport locked");
    // The first answer has the focus: three tabs reach "No opinion".
    for (let t = 0; t < 3; t++) await page.keyboard.press("Tab");
    assert.equal(await focusedText(page), "No opinion");
    await page.keyboard.press("Enter");
    await expect(card.getByText("No call on this one.")).toBeVisible();
    await expect(lock(page)).toHaveText("Transport free");
    assert.equal(await page.getByRole("button", { name: /Play|Pause/ }).isDisabled(), false);
    assert.equal(await focusedText(page), i === 2 ? "Finish" : "Next moment");
    await page.keyboard.press("Enter");
  }

  await expect(card.getByText("summary")).toBeVisible();
  await expect(lock(page)).toHaveText("Transport free");
  await expect(page.getByTestId("reviews")).toHaveText("reviews 1");
  await expect(page.getByTestId("jumps")).toHaveText("jumps 3");
  const draft = await card.getByLabel("Drafted journal entry").inputValue();
  assert.ok(draft.split("\n").includes("Reads: 0 of 0 matched, 3 passed."), draft);
  assert.equal(
    await card
      .locator(".quiz-summary .quiz-mark")
      .allTextContents()
      .then((m) => m.join("")),
    "···",
  );
});

test("the card at the ask, the reveal and the summary", async ({ h }) => {
  const page = await openQuiz(h);
  const card = page.getByRole("dialog", { name: "Debrief" });
  await expect(card.locator(".quiz-answer")).toHaveCount(4);
  await h.shot(page, "moment-quiz-ask");
  // Higher, lower, two sided: Enter on the focused first answer, then one and two tabs on.
  for (let i = 0; i < 3; i++) {
    for (let t = 0; t < i; t++) await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect(card.locator(".quiz-score")).toBeVisible();
    if (i === 0) await h.shot(page, "moment-quiz-reveal");
    await page.keyboard.press("Enter");
  }
  await expect(card.getByText("summary")).toBeVisible();
  const draft = await card.getByLabel("Drafted journal entry").inputValue();
  assert.match(draft, /^Session Debrief, /);
  assert.match(draft, /Reads: \d of 3 matched\./);
  assert.ok(draft.includes("Plan 'Fade the VAH': achieved. Outcome: took it."), draft);
  assert.ok(draft.includes("Plan 'scenario': invalidated."), draft);
  await expect(card.locator(".quiz-plan")).toHaveText([
    "Plan Fade the VAH: achieved. Outcome: took it",
    "Plan scenario: invalidated. Outcome unanswered",
  ]);
  await h.shot(page, "moment-quiz-summary");
});

test("a drag stays inside the chart area and a card opened again sits where it was left", async ({ h }) => {
  const page = await openQuiz(h);
  const card = page.getByRole("dialog", { name: "Debrief" });
  const area = (await page.getByTestId("chart-area").boundingBox())!;
  // The border of the area is a pixel: the card moves inside its padding box.
  const inner = { x: area.x + 1, y: area.y + 1, width: area.width - 2, height: area.height - 2 };
  const drag = async (dx: number, dy: number) => {
    const handle = (await card.locator(".quiz-title").boundingBox())!;
    const x = handle.x + handle.width / 2;
    const y = handle.y + handle.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
    await page.mouse.move(x + dx, y + dy, { steps: 4 });
    await page.mouse.up();
    return (await card.boundingBox())!;
  };

  const start = (await card.boundingBox())!;
  assert.ok(Math.abs(start.x + start.width - (inner.x + inner.width - 8)) <= 1, "opens at the top right");
  let box = await drag(2000, 2000);
  assert.ok(Math.abs(box.x + box.width - (inner.x + inner.width)) <= 1, `right edge ${box.x + box.width}`);
  assert.ok(Math.abs(box.y + box.height - (inner.y + inner.height)) <= 1, `bottom edge ${box.y + box.height}`);
  box = await drag(-3000, -3000);
  assert.ok(Math.abs(box.x - inner.x) <= 1 && Math.abs(box.y - inner.y) <= 1, `top left ${box.x},${box.y}`);
  box = await drag(240, 120);
  const left = { x: box.x, y: box.y };

  // Another day: a new card, at the last place.
  const select = card.getByLabel("The day under review");
  const other = await select.locator("option").first().getAttribute("value");
  await select.selectOption(other!);
  await expect(card.getByText("moment 1/")).toBeVisible();
  box = (await card.boundingBox())!;
  assert.deepEqual({ x: box.x, y: box.y }, left);
  await expect(lock(page)).toHaveText("Transport locked");

  // Closed while asking: the transport is free; opened again, the card is where it was.
  await card.getByRole("button", { name: "Close debrief" }).click();
  await expect(lock(page)).toHaveText("Transport free");
  await page.getByRole("button", { name: "Open debrief" }).click();
  box = (await page.getByRole("dialog", { name: "Debrief" }).boundingBox())!;
  assert.deepEqual({ x: box.x, y: box.y }, left);
});

test("without a clipboard the draft is copied by the copy command, and added to the notes once", async ({
  h,
  context,
}) => {
  await context.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, "clipboard", { get: () => undefined, configurable: true });
    const w = window as unknown as { copies: string[] };
    w.copies = [];
    const original = document.execCommand.bind(document);
    document.execCommand = (command: string, ...rest: unknown[]) => {
      if (command === "copy") {
        w.copies.push(
          String(window.getSelection()?.toString() || (document.activeElement as HTMLTextAreaElement).value),
        );
        return true;
      }
      return original(command, ...(rest as [boolean, string]));
    };
  });
  const page = await openQuiz(h);
  const card = page.getByRole("dialog", { name: "Debrief" });
  for (let i = 0; i < 3; i++) {
    await card.getByRole("button", { name: "No opinion" }).click();
    await card.getByRole("button", { name: /Next moment|Finish/ }).click();
  }
  await card.getByRole("button", { name: "Copy as text" }).click();
  await expect(card.getByRole("button", { name: "Copied" })).toBeVisible();
  const copies = await page.evaluate(() => (window as unknown as { copies: string[] }).copies);
  assert.equal(copies.length, 1);
  assert.ok(copies[0].includes("Reads: 0 of 0 matched, 3 passed."), copies[0]);
  await expect(card.getByRole("button", { name: "Copy as text" })).toBeVisible({ timeout: 4000 });

  await card.getByRole("button", { name: "Add to Notes" }).click();
  const added = card.getByRole("button", { name: "Added to Notes" });
  await expect(added).toBeDisabled();
  await expect(page.getByTestId("notes").locator("li")).toHaveCount(1);
  await expect(page.getByTestId("notes").locator("li")).toHaveText(/^Session Debrief, /);
});
