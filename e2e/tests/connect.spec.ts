// The main window's connect gate in the program's own page: the first-run screen,
// the chart picker, and the Connections panel with an IB failure.
import assert from "node:assert/strict";
import type { BrowserContext } from "@playwright/test";
import { expect, test } from "../support/fixtures";

async function accepted(context: BrowserContext, feeds?: unknown) {
  await context.addInitScript((record) => {
    if (!localStorage.getItem("tp:eula2")) {
      localStorage.setItem("tp:eula2", JSON.stringify({ v: 1, data: { v: "1.0", at: 1 } }));
    }
    if (record && !localStorage.getItem("tp:feeds")) localStorage.setItem("tp:feeds", JSON.stringify(record));
  }, feeds ?? null);
}

const refusedEverywhere = { ports: [4002, 7497, 4001, 7496].map((port) => ({ port, tcp: "refused" })), os: "linux" };

test("first run: connect IB, Continue, pick ES, open the chart with main's boot record", async ({ h, context }) => {
  await accepted(context);
  const page = await h.open("/", {
    fake: {
      label: "main",
      answers: {
        ib_direct_status: { connected: false },
        db_live_status: { running: false },
        rth_live_status: { running: false },
      },
    },
  });
  await page.getByRole("heading", { name: "Connect your market data" }).waitFor();
  await expect(page.locator("[data-feed-row]")).toHaveCount(2);
  assert.equal(await page.getByRole("button", { name: "Continue" }).count(), 0);
  await page.getByRole("button", { name: "Skip, look around with sample data" }).waitFor();
  await h.shot(page, "connect-screen");

  await page.evaluate(() => {
    window.__vmFake.answer("ib_direct_connect", null);
    window.__vmFake.answer("ib_direct_status", { connected: true });
  });
  const ib = page.locator('[data-feed-row="ib"]');
  await ib.getByRole("button", { name: "Connect" }).click();
  await expect(ib).toHaveAttribute("data-phase", "on");
  await ib.getByText("Connected on port 4002").waitFor();
  await page.getByRole("button", { name: "Continue" }).click();

  const picker = page.getByTestId("chart-picker");
  await picker.waitFor();
  await expect(picker).toHaveAttribute("data-screen", "4");
  await page.getByRole("heading", { name: "Choose your first chart" }).waitFor();
  // Marked disabled for assistive technology only: the press says why.
  await page.getByRole("button", { name: "Open chart" }).click({ force: true });
  await page.getByText("Pick a ticker first.").waitFor();
  await page.getByRole("button", { name: "Type a ticker, like ES or NQ" }).click();
  await page.getByRole("dialog", { name: "Symbol search" }).getByRole("textbox").fill("ES");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await h.shot(page, "chart-picker");
  // The chart acts on its boot record as it starts and removes it: the record is read as it is written.
  await page.evaluate(() => {
    const w = window as unknown as { __boot: string | null };
    w.__boot = null;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === "tp:boot:main") w.__boot = value;
      setItem.call(this, key, value);
    };
  });
  await page.getByRole("button", { name: "Open chart" }).click();

  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  const stored = await page.evaluate(() => ({
    boot: JSON.parse((window as unknown as { __boot: string | null }).__boot ?? "null"),
    feeds: JSON.parse(localStorage.getItem("tp:feeds") ?? "null"),
  }));
  assert.equal(stored.boot.root, "ES");
  assert.equal(stored.boot.source, "ib");
  assert.equal(stored.boot.fillDays, null);
  assert.equal(typeof stored.boot.at, "number");
  assert.equal(stored.feeds.data.onboarded, true);
  assert.deepEqual(stored.feeds.data.order, ["ib"]);
  await expect.poll(() => page.evaluate(() => localStorage.getItem("tp:boot:main"))).toBeNull();
});

test("the Connections panel explains an IB failure and keeps retrying", async ({ h, context }) => {
  await accepted(context, { v: 1, data: { onboarded: true, auto: { databento: true } } });
  const page = await h.open("/", {
    fake: {
      label: "main",
      errors: { ib_direct_connect: "Could not connect to 127.0.0.1:4002: Connection refused" },
      answers: {
        ib_doctor_check: refusedEverywhere,
        ib_direct_status: { connected: false },
        db_live_status: { running: false },
        rth_live_status: { running: false },
      },
    },
  });
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  await page.evaluate(() => window.dispatchEvent(new Event("vm-open-connections")));
  const panel = page.getByRole("dialog", { name: "Connections" });
  await panel.waitFor();
  await panel.getByText("Disconnect turns a feed off for every chart and grid. Your saved history stays.").waitFor();
  const ib = panel.locator('[data-feed-row="ib"]');
  await ib.getByRole("button", { name: "Connect" }).click();
  await expect(ib).toHaveAttribute("data-phase", "failed");
  await ib.getByText("IB Gateway is not running or is not logged in.").waitFor();
  await ib.getByText("Trying again every 5 seconds.").waitFor();
  await expect(ib.getByRole("button", { name: "Check again" })).toBeEnabled();
  const mail = ib.getByRole("link", { name: "support@tolvanetraders.com" });
  const href = (await mail.getAttribute("href")) ?? "";
  assert.ok(href.startsWith("mailto:support@tolvanetraders.com?subject=Vellamont%20connection%20report&body="));
  assert.ok(decodeURIComponent(href).includes("Port 4002: nothing listening (connection refused)"));
  await h.shot(page, "connections-ib-failure");
  await ib.getByRole("button", { name: "Stop trying" }).click();
  await expect(ib).toHaveAttribute("data-phase", "off");
});
