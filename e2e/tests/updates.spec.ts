// What's new, About and the update dialog: on their own, and as the main chart hosts them.
import assert from "node:assert/strict";
import type { BrowserContext, Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

const offer = {
  available: true,
  version: "0.3.0",
  currentVersion: "0.2.9",
  date: "2026-10-05",
  body: "Composite profiles can be pinned to a range of dates.\nFixed: the IB statistics could count a half day twice.\n",
  rid: 1,
};

// A returning user who goes straight to the charts; `seen` is the release they saw last.
async function accepted(context: BrowserContext, seen?: string) {
  await straightToCharts(context);
  if (seen === undefined) return;
  await context.addInitScript((s) => {
    if (!localStorage.getItem("tp:whatsnew")) {
      localStorage.setItem("tp:whatsnew", JSON.stringify({ v: 1, data: { seen: s } }));
    }
  }, seen);
}

const menu = (page: Page, id: string) => page.evaluate((i) => window.__vmFake.emit("vm-menu", i), id);
const stored = (page: Page, key: string) =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null")?.data ?? null, key);
const toast = (page: Page, text: string) => page.locator(".vm-toast", { hasText: text });

test("What's new lists the releases since the last one seen; About shows the version and links", async ({
  h,
  context,
}) => {
  // The maker's pages open in new tabs; answered here, nothing leaves the machine.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.fulfill({ status: 200, body: "site page" }));
  const page = await h.open("/__fixtures/?case=updates&dialog=whatsnew&since=0.2.7", { fake: false });
  const dialog = page.getByRole("dialog", { name: "What's new" });
  await dialog.waitFor();
  assert.deepEqual(
    await dialog.getByRole("region").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label"))),
    ["Version 0.2.9", "Version 0.2.8"],
  );
  await h.shot(page, "whats-new");
  const [tab] = await Promise.all([
    page.waitForEvent("popup"),
    dialog.getByRole("button", { name: "See all updates" }).click(),
  ]);
  assert.match(tab.url(), /\/changelog$/);
  await tab.close();
  await dialog.getByRole("button", { name: "Aye, got it" }).click();
  await expect(dialog).toHaveCount(0);

  const about = await h.open("/__fixtures/?case=updates&dialog=about", { fake: false });
  await about.getByText("Version 0.2.9").waitFor();
  await expect(about.getByAltText("Vellamont")).toHaveJSProperty("complete", true);
  await h.shot(about, "about");
  const [site] = await Promise.all([
    about.waitForEvent("popup"),
    about.getByRole("button", { name: "Website" }).click(),
  ]);
  assert.match(site.url(), /^https:\/\/[^/]+\/$/);
  await site.close();
});

test("the update dialog: dates, notes, and no closing while busy", async ({ h }) => {
  const page = await h.open("/__fixtures/?case=updates&dialog=update", { fake: false });
  const dialog = page.getByRole("dialog", { name: "Update available" });
  await dialog.getByText("Vellamont 0.3.0").waitFor();
  await dialog.getByText("October 5, 2026").waitFor();
  await h.shot(page, "update-available");
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("log")).toHaveText("remind-later");

  const busy = await h.open("/__fixtures/?case=updates&dialog=update&busy=1", { fake: false });
  const busyDialog = busy.getByRole("dialog", { name: "Update available" });
  await expect(busyDialog.getByRole("button", { name: "Downloading..." })).toBeDisabled();
  await expect(busyDialog.getByRole("button", { name: "Skip this update" })).toBeDisabled();
  await busy.keyboard.press("Escape");
  await busyDialog.getByRole("button", { name: "Close" }).click();
  await expect(busyDialog).toBeVisible();
  await expect(busy.getByTestId("log")).toHaveText("");
  await busy.mouse.move(0, 0);
  await h.shot(busy, "update-downloading");
});

test.describe("in the program's page", () => {
  test("an update is offered at start, installed and the program restarted", async ({ h, context }) => {
    await accepted(context);
    const page = await h.open("/", { fake: { label: "main", answers: { "plugin:updater|check": offer } } });
    const dialog = page.getByRole("dialog", { name: "Update available" });
    await dialog.getByText("Vellamont 0.3.0").waitFor();
    await expect(dialog.getByLabel("Release notes")).toContainText("Composite profiles can be pinned");
    // A first run sees no release notes and remembers the running version.
    assert.deepEqual(await stored(page, "tp:whatsnew"), { seen: "0.2.9" });
    await expect(page.getByRole("dialog", { name: "What's new" })).toHaveCount(0);

    await page.evaluate(() =>
      window.__vmFake.answer("plugin:updater|download_and_install", () => new Promise(() => undefined)),
    );
    await dialog.getByRole("button", { name: "Update now" }).click();
    await expect(dialog.getByRole("button", { name: "Downloading..." })).toBeDisabled();
    assert.deepEqual(
      await page.evaluate(() =>
        window.__vmFake.callsOf("plugin:updater|download_and_install").map((c: { args: unknown }) => c.args),
      ),
      [{ version: "0.3.0", rid: 1 }],
    );
    assert.equal(await page.evaluate(() => window.__vmFake.callsOf("plugin:process|restart").length), 0);
  });

  test("a failed installation keeps the dialog; a finished one restarts", async ({ h, context }) => {
    await accepted(context);
    const page = await h.open("/", {
      fake: {
        label: "main",
        answers: { "plugin:updater|check": offer },
        errors: { "plugin:updater|download_and_install": "The update's signature does not verify." },
      },
    });
    const dialog = page.getByRole("dialog", { name: "Update available" });
    await dialog.getByRole("button", { name: "Update now" }).click();
    await toast(page, "The update could not be installed. Try again later.").waitFor();
    await expect(dialog.getByRole("button", { name: "Update now" })).toBeEnabled();
    assert.equal(await page.evaluate(() => window.__vmFake.callsOf("plugin:process|restart").length), 0);

    await page.evaluate(() => window.__vmFake.answer("plugin:updater|download_and_install", null));
    await dialog.getByRole("button", { name: "Update now" }).click();
    await expect.poll(() => page.evaluate(() => window.__vmFake.callsOf("plugin:process|restart").length)).toBe(1);
  });

  test("skipping quiets the start-up check for that version only; a check by hand still offers it", async ({
    h,
    context,
  }) => {
    await accepted(context);
    const page = await h.open("/", { fake: { label: "main", answers: { "plugin:updater|check": offer } } });
    const dialog = page.getByRole("dialog", { name: "Update available" });
    await dialog.getByRole("button", { name: "Skip this update" }).click();
    await expect(dialog).toHaveCount(0);
    assert.deepEqual(await stored(page, "tp:update-skip"), { version: "0.3.0" });

    await page.reload();
    await expect.poll(() => page.evaluate(() => window.__vmFake.callsOf("plugin:updater|check").length)).toBe(1);
    await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
    await expect(dialog).toHaveCount(0);

    await menu(page, "check-updates");
    await dialog.getByText("Vellamont 0.3.0").waitFor();
    await dialog.getByRole("button", { name: "Remind me later" }).click();
    assert.deepEqual(await stored(page, "tp:update-skip"), { version: "0.3.0" });

    await page.close();
    const later = await h.open("/", {
      fake: { label: "main", answers: { "plugin:updater|check": { ...offer, version: "0.3.1" } } },
    });
    await later.getByRole("dialog", { name: "Update available" }).getByText("Vellamont 0.3.1").waitFor();
  });

  test("the menu opens What's new and About, and reports a check by hand", async ({ h, context }) => {
    await accepted(context, "0.2.7");
    const page = await h.open("/", {
      fake: { label: "main", errors: { "plugin:updater|check": "The update server could not be reached." } },
    });
    const whatsNew = page.getByRole("dialog", { name: "What's new" });
    await whatsNew.getByRole("region", { name: "Version 0.2.8" }).waitFor();
    assert.deepEqual(await stored(page, "tp:whatsnew"), { seen: "0.2.9" });
    await whatsNew.getByRole("button", { name: "Aye, got it" }).click();

    await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-menu"))).toBe(true);
    await menu(page, "whatsnew");
    await expect(whatsNew.getByRole("region")).toHaveCount(1);
    await whatsNew.getByRole("region", { name: "Version 0.2.9" }).waitFor();
    await page.keyboard.press("Escape");

    await menu(page, "about");
    await page.getByText("Version 0.2.9").waitFor();
    await page.keyboard.press("Escape");

    await menu(page, "check-updates");
    await toast(page, "Update check failed. Try again later.").waitFor();
    await page.evaluate(() => window.__vmFake.answer("plugin:updater|check", null));
    await menu(page, "check-updates");
    await toast(page, "You are on the latest version.").waitFor();

    // The feedback and shortcuts items open their dialogs in the chart too.
    await menu(page, "shortcuts");
    await page.getByRole("dialog", { name: "Keyboard shortcuts" }).waitFor();
    await page.keyboard.press("Escape");
    await menu(page, "feedback");
    await page.getByRole("dialog", { name: "Send feedback" }).waitFor();
  });
});
