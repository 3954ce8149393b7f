// The chart's live feeds on the program's own page: stored days from the cache
// database (real SQLite behind the fake core), the Databento and Rithmic streams
// through the window's one intake, the generation gate, the pill's feed pick, the
// Rithmic login, IB bars with the delayed-data notice, and the release of one
// tab's streams only.
import assert from "node:assert/strict";
import type { Page } from "@playwright/test";
import { liveContractFor } from "../../frontend/market/contracts";
import { expect, test } from "../support/fixtures";
import {
  answers,
  awaitCall,
  callsOf,
  emit,
  inRegularSession,
  MIN,
  openDatabentoChart,
  pickFeed,
  trade,
} from "../support/liveFeeds";
import { straightToCharts } from "../support/profiles";

const lastValue = (page: Page) => page.locator(".vm-headline-value").first().textContent();
// The loading banner's hourglass turns over the top of the chart: it is masked, so
// that the pixels compared are the chart's own.
const chartPixels = (page: Page) =>
  page
    .locator("[data-chart-area]")
    .first()
    .screenshot({ mask: [page.locator(".vm-loading-toast")] });

test("Databento: stored days, a batch of the stream's generation moves Last and the chart, an older one nothing", async ({
  h,
  context,
  request,
}) => {
  await straightToCharts(context);
  const { page, start } = await openDatabentoChart(h, request);
  assert.equal(start.owner, "main/main");
  // The stream is stored under the contract that today's roll segment names.
  assert.match(String(start.storeKey), /^ES:\d{6}$/);
  assert.equal(start.storeKey, liveContractFor("ES", Date.now())?.storeKey);
  // The stored day is on the chart before any trade.
  await expect(page.locator(".vm-headline-value").first()).not.toHaveText("");
  const storedLast = await lastValue(page);
  await h.shot(page, "live-databento-stored");

  const before = await chartPixels(page);
  const now = Date.now();
  await emit(page, "vm-db-trades", {
    storeKey: start.storeKey,
    generation: start.generation,
    trades: [trade(now - 2_000, 6811.75), trade(now - 1_000, 6812.25)],
  });
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6812.25");
  await expect.poll(async () => Buffer.compare(await chartPixels(page), before) !== 0).toBe(true);
  await h.shot(page, "live-databento-batch");

  // A batch of an earlier stream of this window is refused: neither Last nor the chart moves.
  await page.waitForTimeout(300);
  const settled = await chartPixels(page);
  await emit(page, "vm-db-trades", {
    storeKey: start.storeKey,
    generation: (start.generation as number) - 1,
    trades: [trade(now, 6700)],
  });
  await page.waitForTimeout(500);
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6812.25");
  assert.equal(Buffer.compare(await chartPixels(page), settled), 0);
  assert.notEqual(storedLast, "6812.25");
});

test("Rithmic: the pill asks for a login, the block starts the stream in place of Databento's", async ({
  h,
  context,
  request,
}) => {
  await straightToCharts(context);
  const { page, start } = await openDatabentoChart(h, request);
  await page.evaluate(() => {
    const fake = window.__vmFake;
    let key = "";
    fake.answer("rth_creds_status", { saved: false });
    fake.answer("rth_list_systems", { systems: ["Rithmic 01", "Rithmic Paper Trading"], aggregated: [] });
    fake.answer("rth_load_ticks", []);
    fake.answer("rth_live_start", (args: { storeKey: string }) => {
      key = args.storeKey;
      return { running: true, connected: true, loggedIn: true, systemName: "Rithmic 01", loginSaved: true, subs: [] };
    });
    fake.answer("rth_live_status", () => ({
      running: true,
      connected: true,
      loggedIn: true,
      systemName: "Rithmic 01",
      subs: key === "" ? [] : [{ symbol: "ES", storeKey: key, subscribed: true, lastTradeMs: 0 }],
    }));
  });
  await pickFeed(page, /Rithmic/);
  const dialog = page.getByRole("dialog", { name: "Rithmic login" });
  await dialog.waitFor();
  await dialog.getByLabel("System").fill("Rithmic 01");
  await dialog.getByLabel("User name").fill("trader7");
  await dialog.getByLabel("Password").fill("not-kept-1");
  await h.shot(page, "live-rithmic-block");
  await dialog.getByRole("button", { name: "Connect" }).click();
  await expect(dialog).toHaveCount(0);

  const rth = await awaitCall(page, "rth_live_start");
  assert.deepEqual(
    [rth.user, rth.password, rth.systemName, rth.remember, rth.owner],
    ["trader7", "not-kept-1", "Rithmic 01", true, "main/main"],
  );
  // The Databento stream of this chart was let go first.
  assert.deepEqual(
    (await callsOf(page, "db_live_release")).map((c) => c.args.owner),
    ["main/main"],
  );
  await expect(page.locator(".vm-pill:visible").first()).toContainText("Rithmic");

  const now = Date.now();
  await expect.poll(() => page.evaluate(() => window.__vmFake.listening.has("vm-rth-trades"))).toBe(true);
  // Wait for the catch-up to finish: live trades are held back until then.
  await expect.poll(async () => (await callsOf(page, "rth_load_ticks")).length, { timeout: 15_000 }).toBeGreaterThan(0);
  await page.waitForTimeout(500);
  await emit(page, "vm-rth-trades", {
    storeKey: rth.storeKey,
    generation: rth.generation,
    trades: [trade(now, 6820.5)],
  });
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6820.50");
  // The old Databento generation reaches nothing any more.
  await emit(page, "vm-db-trades", {
    storeKey: start.storeKey,
    generation: start.generation,
    trades: [trade(now + 10, 6600)],
  });
  await page.waitForTimeout(400);
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6820.50");
  const kept: string[] = await page.evaluate(() => Object.keys(localStorage).map((k) => localStorage.getItem(k) ?? ""));
  assert.ok(!kept.some((v) => v.includes("not-kept-1")), "the password is in local storage");
  await h.shot(page, "live-rithmic-batch");
});

test("IB: pushed bars reach the chart, and delayed data is told once", async ({ h, context }) => {
  await straightToCharts(context);
  const now = await inRegularSession(context);
  const minute = Math.floor(now / MIN) * MIN;
  const bars = [5, 4, 3, 2].map((back, i) => ({
    time: minute - back * MIN,
    open: 6790 + i,
    high: 6791 + i,
    low: 6789 + i,
    close: 6790.5 + i,
    volume: 50,
  }));
  const page = await h.open("/", {
    fake: {
      label: "main",
      answers: answers({
        ib_direct_status: { connected: true, port: 4002 },
        ib_direct_connect: null,
        ib_bars: { status: "ok", bars },
        ib_ticks: null,
      }),
    },
  });
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  await pickFeed(page, /IB Gateway/);
  const asked = await awaitCall(page, "ib_bars");
  await awaitCall(page, "ib_ticks");
  const key = `${asked.symbol}:${asked.contractMonth}`;
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6793.50");

  await page.evaluate(([k, bar]) => window.__vmFake.emit("vm-bar", { contract: k, bar }), [
    key,
    { time: minute - MIN, open: 6794, high: 6801, low: 6793.5, close: 6800.75, volume: 80 },
  ] as const);
  await expect(page.locator(".vm-headline-value").first()).toHaveText("6800.75");

  const notice =
    "IB is sending delayed data, about 15 minutes behind. Turn on a real-time CME data subscription in IB to go live.";
  for (const price of [6801, 6801.25]) {
    await page.evaluate(
      ([k, p]) => window.__vmFake.emit("vm-tick", { contract: k, price: p, size: 1, at: Date.now(), delayed: true }),
      [key, price] as const,
    );
  }
  await page.getByText(notice).waitFor();
  await page.waitForTimeout(600);
  await expect(page.getByText(notice)).toHaveCount(1);
  await h.shot(page, "live-ib-delayed");
});

test("closing one of two live tabs releases that tab's streams only", async ({ h, context, request }) => {
  await straightToCharts(context);
  const { page } = await openDatabentoChart(h, request);
  // With Databento up the new tab is picked in the chart picker; it reads Databento
  // too (the fake core reports no other owner of ES), and ES has a stored day.
  await page.evaluate(() => window.__vmFake.emit("vm-menu", "new-chart-tab"));
  const picker = page.getByRole("dialog", { name: "Choose your chart" });
  await picker.getByRole("button", { name: "ES", exact: true }).click();
  await picker.getByRole("button", { name: "Open chart" }).click();
  await expect(page.getByRole("tablist", { name: "Chart tabs" }).getByRole("tab")).toHaveCount(2);
  const second = page.locator('[data-chart-label="tab-2"]');
  await expect(second).toHaveAttribute("data-owner", "main/tab-2");
  const start = await awaitCall(page, "db_live_start", 1);
  assert.equal(start.owner, "main/tab-2");
  await h.shot(page, "live-two-tabs");

  await page.evaluate(() => window.__vmFake.clearCalls());
  await page
    .getByRole("button", { name: /^Close / })
    .last()
    .click();
  await expect(second).toHaveCount(0);
  await expect(page.locator('[data-chart-label="main"]')).toHaveCount(1);
  await expect.poll(async () => (await callsOf(page, "db_live_release")).length).toBeGreaterThan(0);
  const released = [...(await callsOf(page, "db_live_release")), ...(await callsOf(page, "rth_live_release"))].map(
    (c) => c.args.owner,
  );
  assert.ok(released.length > 0 && released.every((o) => o === "main/tab-2"), `released ${released.join(", ")}`);
});
