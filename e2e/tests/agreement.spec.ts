// The agreement gate on a fresh computer, in the program.
import assert from "node:assert/strict";
import { expect, test } from "../support/fixtures";

test("a fresh start shows the agreement until it is ticked and accepted", async ({ h }) => {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.getByText("End User License Agreement and Terms of Service", { exact: true }).waitFor();
  await page.getByRole("heading", { name: /^1\. Definitions$/ }).waitFor();
  await h.shot(page, "agreement");
  // Marked disabled for assistive technology only: the press shows why it does nothing.
  await page.getByRole("button", { name: "I agree" }).click({ force: true });
  await expect(page.getByRole("status")).toHaveText("Tick the box above first.");
  await page.getByRole("checkbox").check();
  await expect(page.getByRole("status")).toHaveCount(0);
  await page.getByRole("button", { name: "I agree" }).click();
  // A fresh computer goes on to the connect screen.
  await page.getByRole("heading", { name: "Connect your market data" }).waitFor();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("tp:eula2") ?? "null"));
  assert.equal(stored.data.v, "1.0");
  assert.equal(typeof stored.data.at, "number");
  // Accepted once on this computer: a new window opens straight to its charts.
  const second = await h.open("/", { fake: { label: "chart-2" } });
  await second.getByRole("region", { name: "TPO chart" }).waitFor();
});

test("the third-party notices open from the agreement and lead back", async ({ h }) => {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.getByRole("button", { name: "Third-party notices" }).click();
  await page.getByText("Front-end packages").waitFor();
  await page.getByText("react-dom").first().waitFor();
  await page.getByRole("button", { name: "Back to the agreement" }).click();
  await page.getByRole("button", { name: "Third-party notices" }).waitFor();
});

test("Decline offers Quit inside the program, which exits with code 0", async ({ h }) => {
  const page = await h.open("/", { fake: { label: "main" } });
  await page.getByRole("button", { name: "Decline" }).click();
  await page.getByText("Close the app now, or go back if you would like to read the terms again.").waitFor();
  await page.getByRole("button", { name: "Quit Vellamont" }).click();
  await expect
    .poll(() =>
      page.evaluate(() => window.__vmFake.callsOf("plugin:process|exit").map((c: { args: unknown }) => c.args)),
    )
    .toEqual([{ code: 0 }]);
});
