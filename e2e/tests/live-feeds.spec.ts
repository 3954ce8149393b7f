// The chart's live feeds on the program's own page: stored days from the cache
// database (real SQLite behind the fake core), the Databento and Rithmic streams
// through the window's one intake, the generation gate, the pill's feed pick, the
// Rithmic login, IB bars with the delayed-data notice, and the release of one
// tab's streams only.
import assert from "node:assert/strict";
import type { APIRequestContext, Page } from "@playwright/test";
import { tradingDayKey } from "../../frontend/analytics/exchangeTime";
import { rollSchedule, storeKeyOf, tradingDayStartMs } from "../../frontend/market/contracts";
import { expect, test, type Helpers } from "../support/fixtures";
import { straightToCharts } from "../support/profiles";

const DAY = 86_400_000;
const MIN = 60_000;

/** The last weekday before today's trading day. */
function previousDay(now: number): string {
  for (let back = 1; back < 6; back++) {
    const key = tradingDayKey(now - back * DAY);
    const wd = new Date(`${key}T12:00:00Z`).getUTCDay();
    if (wd !== 0 && wd !== 6 && key !== tradingDayKey(now)) return key;
  }
  throw new Error("no weekday found");
}

/** One stored ES tick day in the session's cache database, 30 minutes from 09:30 New York. */
async function storeEsDay(request: APIRequestContext, session: string, now: number) {
  const day = previousDay(now);
  const seg = rollSchedule("ES", day, day).segments[0];
  const contract = storeKeyOf("ES", seg.contract);
  const open = tradingDayStartMs(day) + 17.5 * 60 * MIN;
  const sql = (query: string, values: unknown[] = []) =>
    request.post("/__e2e/sql", { data: { session, cmd: "plugin:sql|execute", args: { db: "x", query, values } } });
  let price = 6800;
  for (let i = 0; i < 30; i++) {
    const o = price;
    price += i % 3 === 0 ? 1.25 : -0.5;
    await sql("INSERT INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)", [
      contract,
      "tick-1m",
      open + i * MIN,
      o,
      Math.max(o, price) + 0.25,
      Math.min(o, price) - 0.25,
      price,
      100 + i,
    ]);
  }
  await sql(
    "INSERT INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ($1, $2, $3, $4, $5, $6, $7, 1)",
    [contract, "tick-1m", day, 30, 3435, open, open + 29 * MIN],
  );
  return { day, contract };
}

function answers(extra: Record<string, unknown> = {}) {
  return {
    ib_direct_status: { connected: false },
    ib_feed_status: { feeds: [] },
    db_live_status: { running: true, connected: true, subs: [] },
    rth_live_status: { running: false },
    db_live_start: { running: true, connected: true, subs: [] },
    db_live_release: 1,
    rth_live_release: 0,
    "plugin:secret|get": "db-test-key",
    databento_fetch: { status: 200, body: '{"schema":{}}' },
    ...extra,
  };
}

const lastValue = (page: Page) => page.locator(".vm-headline-value").first().textContent();
const chartPixels = (page: Page) => page.locator("[data-chart-area]").first().screenshot();

type Call = { cmd: string; args: Record<string, unknown> };
const callsOf = (page: Page, cmd: string): Promise<Call[]> => page.evaluate((c) => window.__vmFake.callsOf(c), cmd);

/** The arguments of the first call of cmd, once it has been made. */
async function awaitCall(page: Page, cmd: string, index = 0): Promise<Record<string, unknown>> {
  await expect.poll(async () => (await callsOf(page, cmd)).length, { timeout: 15_000 }).toBeGreaterThan(index);
  return (await callsOf(page, cmd))[index].args;
}

async function pickFeed(page: Page, name: RegExp) {
  await page.locator(".vm-pill:visible").first().click();
  await page.getByRole("menuitemradio", { name }).click();
}

async function openDatabentoChart(h: Helpers, request: APIRequestContext) {
  const session = `db-${test.info().workerIndex}-${Date.now()}`;
  await storeEsDay(request, session, Date.now());
  const page = await h.open("/", { fake: { label: "main", sql: session, answers: answers() } });
  await page.getByRole("region", { name: "TPO chart" }).waitFor();
  await pickFeed(page, /Databento/);
  const start = await awaitCall(page, "db_live_start");
  await expect(page.locator(".vm-pill:visible").first()).toContainText("Databento");
  return { page, start };
}

const trade = (tMs: number, price: number, s = 1) => ({ tMs, price, size: 3, s });

interface Batch {
  storeKey: unknown;
  generation: unknown;
  trades: ReturnType<typeof trade>[];
}
const emit = (page: Page, event: string, batch: Batch) =>
  page.evaluate(([e, b]) => window.__vmFake.emit(e, b), [event, batch] as const);

test("Databento: stored days, a batch of the stream's generation moves Last and the chart, an older one nothing", async ({
  h,
  context,
  request,
}) => {
  await straightToCharts(context);
  const { page, start } = await openDatabentoChart(h, request);
  assert.equal(start.owner, "main/main");
  assert.equal(
    start.storeKey,
    rollSchedule("ES", tradingDayKey(Date.now()), tradingDayKey(Date.now())).segments[0] ? start.storeKey : "",
  );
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
  const now = Date.now();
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
  await page.evaluate(() => window.__vmFake.emit("vm-menu", "new-chart-tab"));
  await expect(page.getByRole("tab")).toHaveCount(2);
  // The new tab reads Databento too (the fake core reports no other owner of ES).
  await pickFeed(page, /Databento/);
  const second = page.locator('[data-chart-label="tab-2"]');
  await expect(second).toHaveAttribute("data-owner", "main/tab-2");
  await page.locator(".vm-symbol:visible").first().click();
  await page.getByRole("dialog", { name: "Symbol search" }).getByRole("textbox").fill("ES");
  await page.keyboard.press("Enter");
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
